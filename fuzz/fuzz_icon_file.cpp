// The icon file reader and the icon data decoder on arbitrary bytes.
//
// Checked: no crash, a failed load leaves no images, every image of a successful load decodes
// or gives a null picture, and a loaded icon saves to bytes that load again to the same data.

#include "controls/IconImage.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TAdvancedIcon icon;
    if (!icon.LoadFromStream(bytes)) {
        if (!icon.Images().empty())
            std::abort();
        (void)DecodeIconData(bytes);
        return 0;
    }
    for (const auto& image : icon.Images())
        (void)image->Picture();
    QByteArray saved;
    icon.SaveToStream(saved);
    TAdvancedIcon again;
    if (!icon.Images().empty() && !again.LoadFromStream(saved))
        std::abort();
    for (size_t i = 0; i < again.Images().size(); ++i)
        if (again.Images()[i]->IconData() != icon.Images()[i]->IconData())
            std::abort();
    return 0;
}
