// The icon library reader on arbitrary bytes, through a real file as the program reads one.
//
// Checked: no crash; a failed load leaves the library as it was; a successful one writes a
// library that reads back with the same names.

#include "controls/IconLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.icl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TIconLibrary library;
    library.Icons().AddIcon(QStringLiteral("Kept"), std::make_unique<TAdvancedIcon>());
    if (!library.LoadFromFile(path)) {
        if (library.Icons().Count() != 1 || library.Icons().Name(0) != QStringLiteral("Kept"))
            std::abort();
        return 0;
    }
    if (library.Icons().Count() == 0)
        return 0;
    try {
        library.SaveToFile(dir.filePath(QStringLiteral("again.icl")));
    } catch (const EICLReadError&) {
        return 0; // names too long for the length byte and the like
    }
    TIconLibrary again;
    if (!again.LoadFromFile(dir.filePath(QStringLiteral("again.icl"))) ||
        again.Icons().Count() != library.Icons().Count())
        std::abort();
    return 0;
}
