#pragma once

// What the icon fuzz programs check of one input, shared with the test that replays the kept
// seeds and crash inputs. Each returns null when the input passed, else what went wrong.

#include "controls/IconImage.h"
#include "controls/IconLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace hvfuzz {

// The icon file reader and the icon data decoder: a failed load leaves no images, every image
// of a successful load decodes or gives a null picture, and a loaded icon saves to bytes that
// load again to the same data.
inline const char* CheckIconFile(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TAdvancedIcon icon;
    if (!icon.LoadFromStream(bytes)) {
        if (!icon.Images().empty())
            return "a failed load left images";
        (void)DecodeIconData(bytes);
        return nullptr;
    }
    for (const auto& image : icon.Images())
        (void)image->Picture();
    QByteArray saved;
    icon.SaveToStream(saved);
    TAdvancedIcon again;
    if (!icon.Images().empty() && !again.LoadFromStream(saved))
        return "a saved icon does not load again";
    if (again.Images().size() != icon.Images().size())
        return "a saved icon loads with another number of images";
    for (size_t i = 0; i < again.Images().size(); ++i)
        if (again.Images()[i]->IconData() != icon.Images()[i]->IconData())
            return "a saved icon loads with other data";
    return nullptr;
}

// The icon library reader, through a real file as the program reads one: a failed load leaves
// the library as it was; a successful one writes a library that reads back with as many icons.
inline const char* CheckIconLibrary(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.icl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return "the input file cannot be written";
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TIconLibrary library;
    library.Icons().AddIcon(QStringLiteral("Kept"), std::make_unique<TAdvancedIcon>());
    if (!library.LoadFromFile(path)) {
        if (library.Icons().Count() != 1 || library.Icons().Name(0) != QStringLiteral("Kept"))
            return "a failed load changed the library";
        return nullptr;
    }
    if (library.Icons().Count() == 0)
        return nullptr;
    try {
        library.SaveToFile(dir.filePath(QStringLiteral("again.icl")));
    } catch (const EICLReadError&) {
        return nullptr; // names too long for the length byte and the like
    }
    TIconLibrary again;
    if (!again.LoadFromFile(dir.filePath(QStringLiteral("again.icl"))))
        return "a written library does not read back";
    if (again.Icons().Count() != library.Icons().Count())
        return "a written library reads back with another number of icons";
    return nullptr;
}

} // namespace hvfuzz
