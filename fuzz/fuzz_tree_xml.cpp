// Feeds arbitrary bytes to the XML reader of the tree document. Beyond not crashing, whatever
// loads must save, and the saved text must load again into the same text.
#include "core/storage/TreeFiler.h"
#include "core/storage/TreeFilerXML.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TreeFilerUTF8Mode = true;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TXMLNode element;
    bool utf8 = false;
    QByteArray elementBytes;
    if (element.LoadFromBytes(bytes, utf8) && !element.SaveToBytes(elementBytes, utf8))
        std::abort();

    for (const bool strict : {false, true}) {
        TTreeFilerNode tree;
        if (!tree.LoadFromXMLBytes(bytes, strict))
            continue;
        QByteArray saved;
        if (!tree.SaveToXMLBytes(saved))
            std::abort();
        TTreeFilerNode again;
        if (!again.LoadFromXMLBytes(saved, false))
            std::abort();
        QByteArray savedAgain;
        if (!again.SaveToXMLBytes(savedAgain) || savedAgain != saved)
            std::abort();
    }
    return 0;
}
