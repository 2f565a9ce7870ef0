#pragma once

#include "controls/IconLibrary.h"
#include "platform/Color.h"
#include "platform/ImageList.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>

class QPainter;

enum TIconListSize : uint8_t
{
    ic16,
    ic24,
    ic32,
    ic48,
    icUser
};

// The icon library of the process: the icon library file beside the program, its named icons
// turned on request into entries of three image lists (16, 24 and 32 pixels) that share one
// index, each entry with a twin for dense screens from the icon's 32- or 48-pixel image. Main
// thread only.
class TIconListLibrary : public TIconLibrary
{
public:
    TIconListLibrary();

    const TImageList& SmallImageList() const { return fSmallImageList; }
    const TImageList& MediumImageList() const { return fMediumImageList; }
    const TImageList& LargeImageList() const { return fLargeImageList; }
    int OpenImageIndex() const { return fOpenImageIndex; }
    int CloseImageIndex() const { return fCloseImageIndex; }
    int CloseWindowImageIndex() const { return fCloseWindowImageIndex; }

    // The image of the named icon at the wanted width (16, 24, 32, 48 or userSize) with the
    // most bits per pixel, else the icon's first image; null when there is no such icon.
    const TIconImage* GetIcon(const QString& name, TIconListSize size, int userSize = 0) const;
    // The icon's index in the image lists, added on first request; -1 for an unknown name.
    int GetImageListIndex(const QString& name);
    QString GetImageName(int index) const;
    void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size,
              int imageIndex) const;
    void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size,
              const QString& name);
    // The icon at its real size on a background of transparentColor, the top-left pixel set to
    // that colour; null when there is no such icon.
    QImage CreateGlyph(const QString& name, TIconListSize size, int userSize,
                       TColor transparentColor) const;

    // Called once the file is read: looks up the three grey arrows.
    void InitIndexes();

private:
    TImageList fSmallImageList{16, 16};
    TImageList fMediumImageList{24, 24};
    TImageList fLargeImageList{32, 32};
    QHash<QString, int> fImageListNames; // lower-case name → index
    QHash<int, QString> fIndexNames;
    int fOpenImageIndex = -1;
    int fCloseImageIndex = -1;
    int fCloseWindowImageIndex = -1;
};

// The process library, made on first use from the file named like the program with ".icl"
// (or the one SetIconLibraryFile named). A missing or unreadable file leaves it empty.
TIconListLibrary& GetIconLibrary();
// Names the file the library loads; only before the first GetIconLibrary. For tests and tools.
void SetIconLibraryFile(const QString& fileName);
// Frees the process library (at the end of a test, say); the next GetIconLibrary reloads.
void FreeIconLibrary();
