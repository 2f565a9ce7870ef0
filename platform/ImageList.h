#pragma once

#include <QImage>
#include <vector>

class QPainter;

// A list of equally sized images drawn by index, as the old toolkit's image lists were used:
// premultiplied ARGB drawn with its alpha (no colour key), and a disabled or half-blended
// entry drawn at 50 % opacity. An entry may carry a twice-as-large twin that a painter on a
// high-density device draws instead, so symbols stay sharp at 200 %.
class TImageList
{
public:
    TImageList(int width, int height);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return static_cast<int>(fImages.size()); }

    // Appends an image (scaled to the list's size when it differs) and returns its index.
    int Add(const QImage& image, const QImage& image2x = QImage());
    // The entry at its stored resolution; a null image for a bad index.
    QImage Image(int index) const;
    void Clear();

    // Draws entry index with its top-left corner at (x, y); a bad index draws nothing.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

private:
    struct TEntry
    {
        QImage Normal;
        QImage Double; // null when the entry has no twin
    };

    int fWidth;
    int fHeight;
    std::vector<TEntry> fImages;
};
