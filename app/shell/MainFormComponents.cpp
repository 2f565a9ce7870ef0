/*
 * Builds the main window's widgets from the outside in, each container getting its layout before
 * its children are added. The order of the addWidget calls is the order on screen: top to bottom
 * in the window, the main panel and the splitter, left to right in the page row. The widgets
 * belong to their Qt parents, so the returned struct only points at them and is good for as long
 * as the window lives.
 */
#include "app/shell/MainFormComponents.h"

#include "app/shell/HourvaneHeader.h"
#include "controls/FilledPanel.h"
#include "core/services/MervoDPI.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>

namespace {

constexpr TColor ListColor = 0xF5F5F5;
constexpr int NavigationColumnWidth = 270;

// Qt's default margins and spacing would leave gaps between the panels. The same pointer comes
// back, so a layout can be made and tightened in one expression.
QBoxLayout* Tight(QBoxLayout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

TMainFormComponents BuildMainFormComponents(QWidget& window)
{
    TMainFormComponents c;
    window.setFont(QFont(QStringLiteral("Tahoma"), 8));
    // This installs the window's layout, and a widget takes only one, so the function is to be
    // called once for a window that has none.
    QBoxLayout* formLayout = Tight(new QVBoxLayout(&window));

    c.pnlUpdate = NewFilledPanel(&window, QStringLiteral("pnlUpdate"), 0x55585C);
    // A hidden widget takes no room in the layout, so the main panel starts at the top edge until
    // the bar is shown.
    c.pnlUpdate->hide();
    formLayout->addWidget(c.pnlUpdate);

    c.pnlMain = new QWidget(&window);
    c.pnlMain->setObjectName(QStringLiteral("pnlMain"));
    // Stretch 1 gives the main panel all the spare height; the update bar keeps its own.
    formLayout->addWidget(c.pnlMain, 1);
    QBoxLayout* mainLayout = Tight(new QVBoxLayout(c.pnlMain));

    c.pnlHeader = new THourvaneHeader(c.pnlMain);
    mainLayout->addWidget(c.pnlHeader);

    // The page over the debug panel, its height dragged at the splitter.
    c.spDebug = new QSplitter(Qt::Vertical, c.pnlMain);
    c.spDebug->setObjectName(QStringLiteral("spDebug"));
    mainLayout->addWidget(c.spDebug, 1);
    c.pnlPage = new QWidget(c.spDebug);
    c.pnlPage->setObjectName(QStringLiteral("pnlPage"));
    c.spDebug->addWidget(c.pnlPage);
    QBoxLayout* pageLayout = Tight(new QHBoxLayout(c.pnlPage));

    // The project header's colour bar is shColorBar; this is the dark edge beside the list.
    c.shPageEdge = NewFilledPanel(c.pnlPage, QStringLiteral("shPageEdge"), 0x55585C);
    c.shPageEdge->setFixedWidth(ScaleSizeToDPI(4));
    pageLayout->addWidget(c.shPageEdge);

    c.pnlProjectNavigation =
        NewFilledPanel(c.pnlPage, QStringLiteral("pnlProjectNavigation"), ListColor);
    c.pnlProjectNavigation->setFixedWidth(ScaleSizeToDPI(NavigationColumnWidth));
    pageLayout->addWidget(c.pnlProjectNavigation);
    // The find box, the list and the filters go in above the version label.
    QBoxLayout* navigationLayout = Tight(new QVBoxLayout(c.pnlProjectNavigation));
    c.Label3 = new QLabel(c.pnlProjectNavigation);
    c.Label3->setObjectName(QStringLiteral("Label3"));
    c.Label3->setContentsMargins(ScaledPx8, ScaledPx4, ScaledPx8, ScaledPx4);
    QPalette labelPalette = c.Label3->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x88));
    c.Label3->setPalette(labelPalette);
    navigationLayout->addWidget(c.Label3);

    // The line between the navigation column and the page.
    QWidget* divider = NewFilledPanel(c.pnlPage, QStringLiteral("shDivider"), 0xE0E0E0);
    divider->setFixedWidth(ScaleSizeToDPI(1));
    pageLayout->addWidget(divider);

    c.mmDebug = new QPlainTextEdit(c.spDebug);
    c.mmDebug->setObjectName(QStringLiteral("mmDebug"));
    c.mmDebug->setReadOnly(true);
    // Hidden before it is added, as a splitter leaves an explicitly hidden widget hidden; the page
    // then has the whole height.
    c.mmDebug->hide();
    c.spDebug->addWidget(c.mmDebug);
    return c;
}
