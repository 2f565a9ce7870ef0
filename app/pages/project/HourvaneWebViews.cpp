/*
 * Turns a text of bracketed link lines into two views of the same links, a list and a bar of
 * buttons, and opens the chosen one in the browser. Interpret parses the text with ParseLinks and
 * rebuilds fLinks, fButtons and the list rows together, so one index names the same link in all
 * three. Clicks and context menus from either view arrive at LinkClicked and ShowLinkMenu with
 * that index. PlaceButtons lays out the bar by hand after a rebuild and on a resize.
 */
#include "app/pages/project/HourvaneWebViews.h"

#include "controls/CaptionText.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr TColor BarColor = 0x3D3D4D;
// Sizes before scaling: each use passes them through ScaleSizeToDPI.
constexpr int BarHeight = 54;
constexpr int LinkWidth = 120;
constexpr int EdgeGap = 5;

// A hovered link takes the highlight, lightened where it would not read on the dark bar (the
// pen past 4.5:1: the light face's thin strokes are paler than their pen).
QString ButtonStyle(const QString& color)
{
    const QString hot = ToQColor(ReadableTextColor(ColorToRGB(0xFF00000D), BarColor, 7.0)).name();
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                          "font-family: 'Segoe UI Light'; padding: 0 4px; }"
                          "QPushButton:hover { color: %2; }")
        .arg(color, hot);
}

} // namespace

TWebViewFrame::TWebViewFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fWebView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lvLinks = new QListWidget(this);
    lvLinks->setObjectName(QStringLiteral("lvLinks"));
    lvLinks->setFrameShape(QFrame::NoFrame);
    lvLinks->setSpacing(ScaleSizeToDPI(3));
    // The stretch of 1 gives the list the spare height; the bar below keeps its fixed one.
    layout->addWidget(lvLinks, 1);
    connect(lvLinks, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const bool popout = QApplication::keyboardModifiers() & Qt::ControlModifier;
        LinkClicked(lvLinks->row(item), popout);
    });
    lvLinks->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point comes in viewport coordinates, which itemAt expects and which the viewport, not
    // the list, must map to the screen. Over empty space itemAt gives null and no menu opens.
    connect(lvLinks, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = lvLinks->itemAt(at))
            ShowLinkMenu(lvLinks->row(item), lvLinks->viewport()->mapToGlobal(at));
    });

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    // A plain child widget does not paint its palette's Window color unless this is set.
    pnlBottom->setAutoFillBackground(true);
    QPalette dark = pnlBottom->palette();
    dark.setColor(QPalette::Window, ToQColor(BarColor));
    pnlBottom->setPalette(dark);
    pnlBottom->setFixedHeight(ScaleSizeToDPI(BarHeight));
    layout->addWidget(pnlBottom);
    btnCloseWebLinks = new QPushButton(QStringLiteral("Close"), pnlBottom);
    btnCloseWebLinks->setObjectName(QStringLiteral("btnCloseWebLinks"));
    btnCloseWebLinks->setStyleSheet(ButtonStyle(QStringLiteral("white")));
    btnCloseWebLinks->setCursor(Qt::PointingHandCursor);
    // Interpret copies this enlarged font to the link buttons, so the factor is applied once and
    // the captions match "Close".
    QFont font = btnCloseWebLinks->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    btnCloseWebLinks->setFont(font);
    connect(btnCloseWebLinks, &QPushButton::clicked, this, [this] {
        // Hidden first, so receivers of Closed find the frame already gone from view.
        hide();
        Q_EMIT Closed();
    });
    PlaceButtons();
}

// A missing registry value counts as off.
bool TWebViewFrame::Enabled()
{
    return TRegistry(QStringLiteral("\\Software\\Mervo"))
        .ReadBool(QStringLiteral("HourvaneWebView"))
        .value_or(false);
}

// Reads one link per line and skips lines that do not fit. "[Wiki = host/a|ann:x:y]" gives Caption
// "Wiki", Address "host/a", User "ann" and Password "x:y"; "[Note]" has no equals sign and gives
// nothing.
QList<TWebLink> TWebViewFrame::ParseLinks(const QString& info)
{
    QList<TWebLink> links;
    QString text = info;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        line.remove(0, 1);
        // The closing bracket is optional, and one at most is removed.
        if (line.endsWith(QLatin1Char(']')))
            line.chop(1);
        // The first equals sign splits the line, so an address may hold more of them, as in a
        // query string.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        TWebLink link;
        link.Caption = line.left(equals).trimmed();
        QString address = line.mid(equals + 1).trimmed();
        const qsizetype bar = address.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            const QString credentials = address.mid(bar + 1);
            address.truncate(bar);
            // Without a colon the whole rest is the user name; with one, the first colon splits,
            // so a password may contain colons but a user name may not.
            const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
            link.User = colon < 0 ? credentials : credentials.left(colon);
            link.Password = colon < 0 ? QString() : credentials.mid(colon + 1);
        }
        link.Address = address;
        links.append(link);
    }
    return links;
}

void TWebViewFrame::Interpret(const QString& info)
{
    // fInterpreted tells "not run yet" from "last text was empty": without it a first call with an
    // empty text would equal the empty fLastInfo and return early.
    if (fInterpreted && info == fLastInfo)
        return;
    fInterpreted = true;
    fLastInfo = info;
    ++fRebuilds;
    // The buttons capture their index into fLinks, so they are deleted before the links are
    // replaced.
    qDeleteAll(fButtons);
    fButtons.clear();
    lvLinks->clear();
    fLinks = ParseLinks(info);
    for (int i = 0; i < fLinks.size(); ++i) {
        const TWebLink& link = fLinks[i];
        auto* button = new QPushButton(CaptionText(link.Caption), pnlBottom);
        button->setObjectName(QStringLiteral("btnLink%1").arg(i));
        button->setStyleSheet(ButtonStyle(QStringLiteral("white")));
        button->setFont(btnCloseWebLinks->font());
        button->setCursor(Qt::PointingHandCursor);
        // The hint names the page, never who signs in there.
        button->setToolTip(link.Address);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QPushButton::clicked, this, [this, i] {
            LinkClicked(i, QApplication::keyboardModifiers() & Qt::ControlModifier);
        });
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, i, button](const QPoint& at) { ShowLinkMenu(i, button->mapToGlobal(at)); });
        button->show();
        fButtons.append(button);
        // Constructing the item with lvLinks appends it, and the list was cleared above, so its
        // row equals i. The arg overload with several strings fills the places in one pass, so a
        // "%2" inside a caption stays as it is.
        auto* item = new QListWidgetItem(
            link.HasCredentials() ? QStringLiteral("%1  —  %2  (signs in as %3)")
                                        .arg(link.Caption, link.Address, link.User)
                                  : QStringLiteral("%1  —  %2").arg(link.Caption, link.Address),
            lvLinks);
        item->setToolTip(link.Address);
    }
    PlaceButtons();
}

bool TWebViewFrame::Browse(const TWebLink& link, bool popout)
{
    // The site asks for the user name and password itself (the link's menu copies them):
    // placed into an address they would stand in the browser's command line, readable by every
    // local user, and in its history.
    return BrowseURL(link.Address, popout);
}

void TWebViewFrame::LinkClicked(int index, bool popout)
{
    // Also catches the -1 that QListWidget::row gives for an item it does not hold.
    if (index < 0 || index >= fLinks.size())
        return;
    // All buttons are restyled, so one at most is yellow, and a link opened from the list marks
    // its button too.
    for (int i = 0; i < fButtons.size(); ++i)
        fButtons[i]->setStyleSheet(
            ButtonStyle(i == index ? QStringLiteral("yellow") : QStringLiteral("white")));
    Browse(fLinks[index], popout);
}

void TWebViewFrame::ShowLinkMenu(int index, const QPoint& at)
{
    if (index < 0 || index >= fLinks.size())
        return;
    // A copy, because exec below runs a nested event loop in which Interpret may replace fLinks;
    // the copy actions then still use the link the menu was opened on.
    const TWebLink link = fLinks[index];
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, [this, index] { LinkClicked(index, false); });
    menu.addAction(QStringLiteral("Open in a new window"), this,
                   [this, index] { LinkClicked(index, true); });
    menu.addAction(QStringLiteral("Copy address"), this,
                   [link] { QApplication::clipboard()->setText(link.Address); });
    if (link.HasCredentials()) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Copy user name"), this,
                       [link] { QApplication::clipboard()->setText(link.User); });
        menu.addAction(QStringLiteral("Copy password"), this,
                       [link] { QApplication::clipboard()->setText(link.Password); });
    }
    menu.exec(at);
}

void TWebViewFrame::PlaceButtons()
{
    const int height = pnlBottom->height();
    // Unscaled, a bar of 54 less two gaps of 5 leaves 44, so the height is 32 and top is (54 - 32)
    // / 2 = 11.
    const int buttonHeight = qMin(height - 2 * ScaleSizeToDPI(EdgeGap), ScaleSizeToDPI(32));
    const int top = (height - buttonHeight) / 2;
    btnCloseWebLinks->setGeometry(ScaleSizeToDPI(EdgeGap * 2), top,
                                  btnCloseWebLinks->sizeHint().width(), buttonHeight);
    // Right to left from the right edge, as many as fit beside "Close".
    int x = width() - ScaleSizeToDPI(EdgeGap);
    // With a width of 500 and a limit of 85, x starts at 495 and the buttons land at 375, 255 and
    // 135; a fourth at 15 is hidden, as is each one after it. Hidden links stay reachable in the
    // list.
    const int limit = btnCloseWebLinks->geometry().right() + ScaleSizeToDPI(EdgeGap);
    // The text is cut afresh from the caption in fLinks, not from the button's current text, which
    // may already be shortened. This needs fButtons and fLinks to run in step, as Interpret leaves
    // them.
    for (QPushButton* button : fButtons) {
        const int w = ScaleSizeToDPI(LinkWidth);
        x -= w;
        button->setGeometry(x, top, w, buttonHeight);
        button->setVisible(x >= limit);
        // A caption longer than the button ends in "..." (the hint names the page).
        button->setText(CaptionText(button->fontMetrics().elidedText(
            fLinks[static_cast<int>(fButtons.indexOf(button))].Caption, Qt::ElideRight,
            w - ScaleSizeToDPI(10))));
    }
}

// The bar's buttons belong to no layout, so a new width reaches them only through this call.
void TWebViewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceButtons();
}
