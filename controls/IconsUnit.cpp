/*
 * Keeps one icon library per process and turns its named icons into entries of three image lists.
 * GetIconLibrary creates the library on first use, loads the file and then resolves the fixed
 * indexes, in that order. A lookup by name goes through GetImageListIndex, which adds the icon to
 * the three lists together, so that one index serves 16, 24 and 32 pixels. Drawing by name ends in
 * drawing by index, while CreateGlyph bypasses the lists and copies an icon image directly.
 */
#include "controls/IconsUnit.h"

#include "controls/KitThread.h"
#include "platform/AppFolders.h"

#include <QPainter>

namespace {

// Owns the library. FreeIconLibrary empties the pointer, so a reference obtained from
// GetIconLibrary must not be kept across that call.
std::unique_ptr<TIconListLibrary>& ProcessLibrary()
{
    static std::unique_ptr<TIconListLibrary> library;
    return library;
}

// An empty name selects the default file. The name outlives FreeIconLibrary, so the next load uses
// it again.
QString& LibraryFile()
{
    static QString file;
    return file;
}

// Only icUser reads userSize. Left at 0 it matches no image, because ImageWidth turns 0 into 256,
// and GetIcon then falls back to the icon's first image.
int PixelSize(TIconListSize size, int userSize)
{
    switch (size) {
    case ic16:
        return 16;
    case ic24:
        return 24;
    case ic32:
        return 32;
    case ic48:
        return 48;
    case icUser:
        break;
    }
    return userSize;
}

// An image's width as its directory entry gives it: 0 stands for 256.
int ImageWidth(const TIconImage& image)
{
    return image.Size() == 0 ? 256 : image.Size();
}

} // namespace

TIconListLibrary::TIconListLibrary()
{
    AssertKitThread();
}

// The names resolve only after the file is loaded; before that each lookup gives -1. Each name
// found is also added to the image lists here.
void TIconListLibrary::InitIndexes()
{
    fCloseImageIndex = GetImageListIndex(QStringLiteral("GrayArrowDown"));
    fOpenImageIndex = GetImageListIndex(QStringLiteral("GrayArrowRight"));
    fCloseWindowImageIndex = GetImageListIndex(QStringLiteral("GrayClose"));
}

const TIconImage* TIconListLibrary::GetIcon(const QString& name, TIconListSize size,
                                            int userSize) const
{
    const int index = Icons().IndexOf(name);
    if (index < 0)
        return nullptr;
    const TIconImageList& images = Icons().GetIcon(index)->Images();
    if (images.empty())
        return nullptr;
    const int wanted = PixelSize(size, userSize);
    const TIconImage* best = nullptr;
    for (const auto& image : images) {
        if (ImageWidth(*image) != wanted)
            continue;
        // The strict comparison keeps the earlier of two images with equal depth. With 8-bit and
        // 32-bit images of the wanted width, the 32-bit one wins.
        if (!best || image->Info().BitCount > best->Info().BitCount)
            best = image.get();
    }
    // The fallback may have another width, so a caller that needs an exact size has to check the
    // picture itself. The icon keeps ownership of the image.
    return best ? best : images.front().get();
}

int TIconListLibrary::GetImageListIndex(const QString& name)
{
    AssertKitThread();
    // Spellings that differ only in case share one entry.
    const QString key = name.toLower();
    if (const auto known = fImageListNames.constFind(key); known != fImageListNames.constEnd())
        return known.value();
    // A failed lookup is not remembered, so an unknown name is searched for again on each call.
    if (Icons().IndexOf(name) < 0)
        return -1;
    // The icon's image of exactly that side, or a null image.
    const auto exact = [&](TIconListSize size, int side) {
        const TIconImage* image = GetIcon(name, size);
        // GetIcon may have returned its fallback, hence the check of the real width.
        if (image && !image->Picture().isNull() && image->Picture().width() == side)
            return image->Picture();
        return QImage();
    };
    const auto picture = [&](TIconListSize size, int side) {
        QImage image = exact(size, side);
        if (image.isNull()) {
            // A missing size becomes a blank entry, since skipping it would shift the later
            // indexes of that list against the other two.
            image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        return image;
    };
    // On a high-density screen each entry is drawn from the largest image the icon holds up to
    // twice its side: the 32-pixel image for a 16-pixel entry, the 48-pixel one for 24 and 32
    // (no image of 64 exists; 48 scaled up is still far sharper than 32 doubled). Without such
    // an image the entry's own image is scaled, never a blank twin.
    const QImage large = exact(ic32, 32);
    const QImage huge = exact(ic48, 48);
    // The three lists must grow together: only the large list's index is kept, and it is used for
    // all of them.
    fSmallImageList.Add(picture(ic16, 16), large);
    fMediumImageList.Add(picture(ic24, 24), huge);
    const int index = fLargeImageList.Add(picture(ic32, 32), huge);
    fImageListNames.insert(key, index);
    fIndexNames.insert(index, name);
    return index;
}

QString TIconListLibrary::GetImageName(int index) const
{
    return fIndexNames.value(index);
}

void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size,
                            int imageIndex) const
{
    switch (size) {
    case ic16:
        fSmallImageList.Draw(canvas, x, y, imageIndex, enabled);
        break;
    case ic24:
        fMediumImageList.Draw(canvas, x, y, imageIndex, enabled);
        break;
    case ic32:
        fLargeImageList.Draw(canvas, x, y, imageIndex, enabled);
        break;
    case ic48:
    case icUser:
        break;
    }
}

// Not const, because the first use of a name may add it to the lists.
void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size,
                            const QString& name)
{
    Draw(canvas, x, y, enabled, size, GetImageListIndex(name));
}

QImage TIconListLibrary::CreateGlyph(const QString& name, TIconListSize size, int userSize,
                                     TColor transparentColor) const
{
    const TIconImage* image = GetIcon(name, size, userSize);
    if (!image || image->Picture().isNull())
        return QImage();
    const QImage& picture = image->Picture();
    QImage glyph(picture.size(), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(ToQColor(transparentColor));
    {
        // The painter has to end before the image is changed directly below.
        QPainter painter(&glyph);
        painter.drawImage(0, 0, picture);
    }
    glyph.setPixelColor(0, 0, ToQColor(transparentColor));
    return glyph;
}

// The file name is read only while the library is being created; a name set later takes effect
// after FreeIconLibrary.
TIconListLibrary& GetIconLibrary()
{
    AssertKitThread();
    std::unique_ptr<TIconListLibrary>& library = ProcessLibrary();
    if (!library) {
        library = std::make_unique<TIconListLibrary>();
        QString file = LibraryFile();
        if (file.isEmpty())
            file =
                ExecutableFolder() + QLatin1Char('/') + ExecutableName() + QStringLiteral(".icl");
        library->LoadFromFile(file);
        library->InitIndexes();
    }
    return *library;
}

void SetIconLibraryFile(const QString& fileName)
{
    AssertKitThread();
    LibraryFile() = fileName;
}

void FreeIconLibrary()
{
    AssertKitThread();
    ProcessLibrary().reset();
}
