#include "controls/BevelCombo.h"

#include "controls/AeroPaint.h"
#include "controls/EdgePaint.h"
#include "controls/KitThread.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

uint32_t InnerEdge(TBevelCut cut)
{
    switch (cut) {
    case bvLowered:
        return BDR_SUNKENINNER;
    case bvRaised:
        return BDR_RAISEDINNER;
    default:
        return 0;
    }
}

uint32_t OuterEdge(TBevelCut cut)
{
    switch (cut) {
    case bvLowered:
        return BDR_SUNKENOUTER;
    case bvRaised:
        return BDR_RAISEDOUTER;
    default:
        return 0;
    }
}

uint32_t KindFlag(TBevelKind kind)
{
    switch (kind) {
    case bkSoft:
        return BF_SOFT;
    case bkFlat:
        return BF_FLAT;
    default:
        return 0;
    }
}

} // namespace

TSComboBox::TSComboBox(QWidget* parent) : QComboBox(parent)
{
    AssertKitThread();
}

TSComboBox::~TSComboBox() = default;

void TSComboBox::SetButtonWidth(int value)
{
    fButtonWidth = value;
    update();
}

void TSComboBox::SetColor(TColor value)
{
    fColor = value;
    update();
}

void TSComboBox::SetBevelKind(TBevelKind value)
{
    fBevelKind = value;
    update();
}

void TSComboBox::SetBevelInner(TBevelCut value)
{
    fBevelInner = value;
    update();
}

void TSComboBox::SetBevelOuter(TBevelCut value)
{
    fBevelOuter = value;
    update();
}

void TSComboBox::SetBevelEdges(TBevelEdges value)
{
    fBevelEdges = value;
    update();
}

void TSComboBox::SetCtl3D(bool value)
{
    fCtl3D = value;
    update();
}

void TSComboBox::paintEvent(QPaintEvent* event)
{
    if (fBevelKind == bkNone) {
        if (isEditable()) {
            QComboBox::paintEvent(event);
            return;
        }
        PaintPlatform();
        return;
    }
    QPainter canvas(this);
    PaintBevelled(canvas);
}

// The platform's box, with a text too long for the field cut short with an ellipsis: the
// platform's own label is clipped at the field, which cuts a letter in half under the arrow.
void TSComboBox::PaintPlatform()
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    // The label's room as the common style lays it out: the field less a pixel a side, less
    // the icon and its gap.
    int room =
        style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
            .width() -
        2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    option.currentText =
        option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, std::max(0, room));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TSComboBox::PaintBevelled(QPainter& canvas)
{
    const TColor color = ColorToRGB(fColor);
    const QRect client = rect();
    FillSolidRect(canvas, client, color);

    // The current item, left of where the square will go (the widest it can be: no bevel).
    const int square = fButtonWidth > 0 ? fButtonWidth : client.height();
    const QRect itemRect = client.adjusted(3, 1, -square - 1, -1);
    const int index = currentIndex();
    if (index >= 0) {
        canvas.save();
        canvas.setClipRect(itemRect);
        if (OnDrawItem) {
            OnDrawItem(canvas, itemRect, index);
        } else {
            QRect textRect = itemRect;
            const QIcon icon = itemIcon(index);
            if (!icon.isNull()) {
                const QSize size = iconSize();
                const QRect iconRect(textRect.left(),
                                     textRect.top() + (textRect.height() - size.height()) / 2,
                                     size.width(), size.height());
                icon.paint(&canvas, iconRect, Qt::AlignCenter,
                           isEnabled() ? QIcon::Normal : QIcon::Disabled);
                textRect.setLeft(iconRect.right() + 5);
            }
            canvas.setFont(font());
            canvas.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::Text));
            canvas.drawText(
                textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                fontMetrics().elidedText(itemText(index), Qt::ElideRight, textRect.width()));
        }
        canvas.restore();
    }

    // Two rings in the control's colour where the platform would draw its border. Without a
    // bevel the platform paints them a second time over the same pixels; once is the same
    // picture.
    FrameRect(canvas, client, color);
    FrameRect(canvas, client.adjusted(1, 1, -1, -1), color);

    QRect r = client;
    uint32_t flags = BF_ADJUST | KindFlag(fBevelKind);
    if (fBevelEdges & beLeft)
        flags |= BF_LEFT;
    if (fBevelEdges & beTop)
        flags |= BF_TOP;
    if (fBevelEdges & beRight)
        flags |= BF_RIGHT;
    if (fBevelEdges & beBottom)
        flags |= BF_BOTTOM;
    if (!fCtl3D)
        flags |= BF_MONO;
    DrawEdge(canvas, r, InnerEdge(fBevelInner) | OuterEdge(fBevelOuter), flags);

    QRect button = r;
    button.setLeft(r.left() + r.width() - (fButtonWidth > 0 ? fButtonWidth : r.height()));
    fButtonRect = button;
    FillSolidRect(canvas, button, color);
    const QPoint centre(button.left() + button.width() / 2, button.top() + button.height() / 2);
    const QPoint triangle[3] = {centre + QPoint(-3, -1), centre + QPoint(3, -1),
                                centre + QPoint(0, 2)};
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(Qt::black, 0));
    canvas.setBrush(ToQColor(0x808080));
    canvas.drawPolygon(triangle, 3);
    canvas.restore();
    // The platform box shows its focus; this one, painted by hand, shows it around the item.
    if (hasFocus())
        DrawFocusRect(canvas, itemRect.adjusted(-2, 0, 0, 0), 0xFF000008); // clWindowText
}
