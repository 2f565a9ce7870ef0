#pragma once

#include "platform/Color.h"

#include <QComboBox>
#include <cstdint>
#include <functional>

enum TBevelKind : uint8_t
{
    bkNone,
    bkTile,
    bkSoft,
    bkFlat
};

enum TBevelCut : uint8_t
{
    bvNone,
    bvLowered,
    bvRaised,
    bvSpace
};

enum TBevelEdge : uint8_t
{
    beLeft = 0x01,
    beTop = 0x02,
    beRight = 0x04,
    beBottom = 0x08
};
using TBevelEdges = uint8_t;

// A combo box that, given a bevel kind, paints itself whole as a plain field in Color with its
// own bevel and a flat drop-down square holding a small grey triangle; the forms use it with a
// flat bevel and no edges, so it shows as a borderless field with a small arrow. Without a
// bevel kind it is the platform's combo box. Main thread only.
class TSComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TSComboBox(QWidget* parent = nullptr);
    ~TSComboBox() override;

    // Width of the drop-down square; 0 makes it as wide as the inner height.
    int ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(int value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TBevelKind BevelKind() const { return fBevelKind; }
    void SetBevelKind(TBevelKind value);
    TBevelCut BevelInner() const { return fBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelEdges BevelEdges() const { return fBevelEdges; }
    void SetBevelEdges(TBevelEdges value);
    bool Ctl3D() const { return fCtl3D; }
    void SetCtl3D(bool value);

    // The drop-down square as last painted.
    QRect ButtonRect() const { return fButtonRect; }

    // Paints the current item into rect; without it, the item's icon and text.
    std::function<void(QPainter& canvas, const QRect& rect, int index)> OnDrawItem;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintBevelled(QPainter& canvas);
    void PaintPlatform();

    int fButtonWidth = 0;
    TColor fColor = 0xFF000005; // clWindow
    TBevelKind fBevelKind = bkNone;
    TBevelCut fBevelInner = bvRaised;
    TBevelCut fBevelOuter = bvLowered;
    TBevelEdges fBevelEdges = beLeft | beTop | beRight | beBottom;
    bool fCtl3D = true;
    QRect fButtonRect;
};
