/*
 * Implements a clickable caption that hands its link to BrowseURL. A left press sets the pressed
 * mark, and a release inside the label turns the link to its visited colour, raises OnLinkClick
 * and then opens the address if IsLink is set. Painting and measuring both use LinkFont, so the
 * fitted bounds match the drawn text. Changes to the caption, the fixed-width setting or the
 * widget's font pass through FitBounds.
 */
#include "controls/InternetLab.h"

#include "controls/KitThread.h"
#include "core/services/MervoBrowseURL.h"
#include "platform/Color.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// TColor holds red in its lowest byte, so 0x800000 is a dark blue and 0x000080 a dark red.
constexpr TColor clNavy = 0x800000;
constexpr TColor clMaroon = 0x000080;

} // namespace

TinternetLink::TinternetLink(QWidget* parent)
    : QWidget(parent), fInternetLink(QStringLiteral("https://www.hourvane.com/"))
{
    AssertKitThread();
    // The hand, as for any link, from the start; UseHandCursor only switches it later.
    setCursor(Qt::PointingHandCursor);
    resize(65, 13);
}

TinternetLink::~TinternetLink() = default;

void TinternetLink::SetCaption(const QString& value)
{
    fCaption = value;
    FitBounds();
    repaint();
}

void TinternetLink::SetClicked(bool value)
{
    fClicked = value;
    update();
}

// Switching it off fits the bounds to the caption again; switching it on leaves them as they are.
void TinternetLink::SetFixedWidth(bool value)
{
    fFixedWidth = value;
    FitBounds();
    update();
}

void TinternetLink::SetUseHandCursor(bool value)
{
    fUseHandCursor = value;
    if (value)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Starts from the widget's own font and overrides only underline and size, so a change of family
// still shows.
QFont TinternetLink::LinkFont() const
{
    QFont result = font();
    result.setUnderline(true);
    result.setPointSize(8);
    return result;
}

QSize TinternetLink::sizeHint() const
{
    // With no text to measure, the current size is the hint, which keeps an empty label from
    // collapsing.
    if (fCaption.isEmpty())
        return size();
    const QFontMetrics metrics(LinkFont());
    return QSize(metrics.horizontalAdvance(fCaption), metrics.height());
}

void TinternetLink::FitBounds()
{
    if (fFixedWidth || fCaption.isEmpty())
        return;
    resize(sizeHint());
    // Tells a surrounding layout to ask for the new size hint.
    updateGeometry();
}

// For mail, Link must be the bare address, as the scheme is put in front of it unchanged. Only a
// web address is trimmed.
bool TinternetLink::DoLinkClick()
{
    const QString address =
        fIsEmail ? QStringLiteral("mailto:") + fInternetLink : fInternetLink.trimmed();
    // BrowseURL hands on web and mail addresses only; a file or program path opens nothing.
    return BrowseURL(address, false);
}

void TinternetLink::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    const QFont linkFont = LinkFont();
    canvas.setFont(linkFont);
    canvas.setPen(ToQColor(fClicked ? clMaroon : clNavy));
    if (!fCaption.isEmpty()) {
        if (fFixedWidth) {
            const QString shown =
                QFontMetrics(linkFont).elidedText(fCaption, Qt::ElideMiddle, width());
            canvas.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        } else {
            canvas.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, fCaption);
        }
    }
    if (fPressed) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &canvas, this);
    }
}

void TinternetLink::mousePressEvent(QMouseEvent* event)
{
    // The press only marks the label; the click happens on release.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    fPressed = true;
    repaint();
}

void TinternetLink::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press on this label.
    if (event->button() != Qt::LeftButton || !fPressed)
        return;
    fPressed = false;
    const QPoint p = event->position().toPoint();
    // Released off the label: a change of mind.
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) {
        update();
        return;
    }
    fClicked = true;
    // Painted at once, so the visited colour shows before the handler or the browser call takes
    // any time.
    repaint();
    // The handler may delete the label, so the pointer is tested before any member is read. It
    // runs before the link opens and can therefore still change Link or IsLink.
    QPointer<TinternetLink> self(this);
    if (OnLinkClick)
        OnLinkClick(this);
    if (self && fIsLink)
        DoLinkClick();
}

void TinternetLink::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // LinkFont derives from the widget's font, so the caption's measured size may have changed.
    if (event->type() == QEvent::FontChange) {
        FitBounds();
        update();
    }
}
