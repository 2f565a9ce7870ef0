/*
 * Runs the popup window: it paints the header and the menu symbol itself, leaves tiles and
 * questions to fProjects, and hands commands to the owner through callbacks that may be unset.
 * Icon frames arriving at SetIconImageIndex also drive the slower refresh, which clears the cached
 * total so that the next paintEvent builds it again. fUserMoving separates the user's moves from
 * the program's: a press in a drag zone sets it, MoveTo and hideEvent clear it, and moveEvent
 * reports only while it is set. A close request becomes a question, while hiding the window ends
 * in OnClose.
 */
#include "app/tray/HourvaneAlertForm.h"

#include "controls/IconsUnit.h"
#include "controls/ProjectTile.h"
#include "controls/QuickHelpIntro.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/ImageList.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// The popup's dark ground, $3D3D4D.
const QColor WindowColor(77, 61, 61);

// Marks the close question; the answer callback compares it before it acts.
constexpr int CloseQuestionDataType = 1000;
constexpr int CloseQuestionTimeOut = 10;
// In milliseconds, the unit of the tick count it is compared with.
constexpr uint64_t HeaderRefreshInterval = 15000;

// Height in layout units: an image 32 pixels high with a device pixel ratio of 2 counts as 16. A
// null image gives 0.
int LogicalHeight(const QImage& image)
{
    return image.isNull() ? 0 : qRound(image.height() / image.devicePixelRatio());
}

} // namespace

TJvFormDesktopAlert::TJvFormDesktopAlert(THourvane& root)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("JvFormDesktopAlert"));
    setWindowTitle(QStringLiteral("Hourvane"));
    // Window manager rules and pagers tell it from the program's other windows by its role.
    setWindowRole(QStringLiteral("tray-popup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(S(270), S(76));
    TIconListLibrary& icons = GetIconLibrary();
    PlayButtonIndex = icons.GetImageListIndex(QStringLiteral("PlayButton"));
    PauseButtonIndex = icons.GetImageListIndex(QStringLiteral("PauseButton"));

    tbMinimize = new TJvDesktopAlertButton(this);
    tbMinimize->setObjectName(QStringLiteral("tbMinimize"));
    tbMinimize->SetImages(&icons.SmallImageList());
    tbMinimize->SetImageIndex(icons.GetImageListIndex(QStringLiteral("MinimizeButton")));
    tbMinimize->resize(S(20), S(20));
    tbMinimize->setToolTip(QStringLiteral("Minimize to tray icon"));
    // Closeable is read at the click, so the owner may change it at any time after construction.
    tbMinimize->OnClick = [this] {
        if (Closeable)
            hide();
    };
    tbProperties = new TJvDesktopAlertButton(this);
    tbProperties->setObjectName(QStringLiteral("tbProperties"));
    tbProperties->SetImages(&icons.SmallImageList());
    tbProperties->SetImageIndex(icons.GetImageListIndex(QStringLiteral("AdminButton")));
    tbProperties->SetCaption(QStringLiteral("Administer"));
    // Measured with the same font the button paints its caption in; a different font there could
    // cut the text. Of the extra 50, a 16-pixel image and its gaps take 24 at scale 1.
    tbProperties->resize(
        QFontMetrics(AlertFont(false, 9)).horizontalAdvance(QStringLiteral("Administer")) + S(50),
        S(22));
    tbProperties->OnClick = [this] { RaiseProperties(nullptr); };

    auto* close = new QAction(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("acClose"));
    // The shortcut works only because the action is also added to the window below; no menu here
    // carries it.
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(close, &QAction::triggered, this, [this] { acCloseExecute(); });
    addAction(close);

    fProjects = std::make_unique<TProjectButtons>(*this, root);
    // Qt holds back the resize event of a window that is not shown yet, so the resize above has
    // not placed the buttons. This call needs both of them to exist.
    PlaceFooter();
    AddIntroSteps();
}

// Looks each step up by its group "Popup" and its title, adds it if it is not there, and then
// binds it to this window. The title therefore acts as a key: two rows with the same title would
// share one item.
void TJvFormDesktopAlert::AddIntroSteps()
{
    // The tour outlives any one popup: its steps are made once and point at the newest one.
    struct TStep
    {
        const char* Title;
        const char* Text;
        QWidget* Control;
        TJvBalloonPosition Stem;
        int OffsetX;
        int OffsetY;
        const char* Link;
    };
    const TStep steps[] = {
        {"Welcome to Hourvane",
         "This is the first time you start Hourvane. This introduction hints will guide you "
         "through the most important parts of the program. The close button at the top-right "
         "stops the introduction hint sequence. You can always enable the introduction hints in "
         "the settings panel.",
         this, bpLeftUp, S(13), S(13), "Close hints"},
        // The link to the notification area's settings has no counterpart here.
        {"Minimize to tray icon",
         "Minimizes the Hourvane to the tray icon. The color and animation of the Hourvane icon "
         "in the notification area indicates which timer is running at the moment. We recommend "
         "you to change the notification tray icon behaviour to show the Hourvane icon at all "
         "times (Show icon and notifications).",
         tbMinimize, bpLeftUp, 0, 2, nullptr},
        {"Start project", "Press this > icon to start a new activity timer.", this, bpAuto, S(13),
         S(61), nullptr},
        {"Administer projects",
         "Opens the Hourvane window where you can administer the different projects, "
         "create reports and export them and change the configuration.",
         tbProperties, bpAuto, 0, 2, "Administer now..."},
    };
    // The handlers are stored in the tour and can run after this popup is gone; the guarded
    // pointer is null by then, and the call is skipped.
    QPointer<TJvFormDesktopAlert> self(this);
    for (const TStep& step : steps) {
        const QString title = QString::fromLatin1(step.Title);
        TQuickHelpIntroControlItem* item = nullptr;
        for (const auto& existing : IntroTour().Items())
            if (existing->Group == QLatin1String("Popup") && existing->Title == title)
                item = dynamic_cast<TQuickHelpIntroControlItem*>(existing.get());
        if (!item) {
            auto made = std::make_unique<TQuickHelpIntroControlItem>(
                QStringLiteral("Popup"), title, QString::fromLatin1(step.Text), step.Control,
                step.Stem, step.OffsetX, step.OffsetY);
            if (step.Link)
                made->Links << QString::fromLatin1(step.Link);
            item = static_cast<TQuickHelpIntroControlItem*>(IntroTour().Add(std::move(made)));
        }
        // Set for found items too, since their control belonged to an earlier popup.
        item->Control = step.Control;
        // The row's place in the table, for example 3 for "Administer projects". The handler tests
        // for 0 and 3, so inserting or reordering rows means changing those numbers as well.
        const int index = static_cast<int>(&step - steps);
        item->OnHintQuery = [self, index](TQuickHelpIntroItem*, int link, bool& closeHint) {
            // A row adds at most one link, so only the first one is acted on.
            if (link != 0)
                return;
            if (index == 0) {
                IntroTour().Enabled = false;
                closeHint = true;
            } else if (index == 3) {
                closeHint = true;
                if (self)
                    self->RaiseProperties(nullptr);
            }
        };
    }
}

TJvFormDesktopAlert::~TJvFormDesktopAlert()
{
    // Nothing may reach the owner while the window goes.
    OnClose = nullptr;
    OnUserMove = nullptr;
    // The tiles were given a reference to this window, so they are destroyed while its members
    // still exist, not later during member destruction.
    fProjects.reset();
}

void TJvFormDesktopAlert::SetIconImageList(const TImageList* value)
{
    fIconImageList = value;
    update(HeaderIconRect());
}

// Stores the frame even while hidden, but repaints and refreshes only when visible. A popup shown
// after a long pause thus catches up at its next frame.
void TJvFormDesktopAlert::SetIconImageIndex(int value)
{
    fIconImageIndex = value;
    if (!isVisible())
        return;
    update(HeaderIconRect());
    update(HamburgerRect());
    const uint64_t now = GetTickCount64();
    // Strictly more than the interval: with the last refresh at 40000, a frame at 55000 does
    // nothing and one at 55001 refreshes. The time is stored first, so the next interval counts
    // from here.
    if (now - fLastActiveProjectUpdate > HeaderRefreshInterval) {
        fLastActiveProjectUpdate = now;
        RefreshHeader();
        fProjects->RefreshRunning();
    }
}

// The empty text is the mark for a stale total. Nothing is computed here; the next paint that
// touches the header does it.
void TJvFormDesktopAlert::RefreshHeader()
{
    fTotalText.clear();
    update(HeaderRect());
}

QRect TJvFormDesktopAlert::HeaderIconRect() const
{
    return QRect(0, 0, S(37), S(48));
}

QRect TJvFormDesktopAlert::HeaderRect() const
{
    // The room between the icon square and the minimize button: at scale 1 and width 270 it is 270
    // - 37 - 26 = 207 wide. The lower bound of 0 keeps a very narrow window from giving a negative
    // width.
    return QRect(S(37), 0, std::max(0, width() - S(37) - S(26)), S(48));
}

// Places the symbol in the bottom right corner square of side S(26). Both points are inclusive: at
// scale 1, with a 270 by 76 window and a 16-pixel symbol, they are (247, 55) and (264, 70), so the
// area is 18 wide and 16 high. Painting, hit tests and the menu's position all use this rectangle.
QRect TJvFormDesktopAlert::HamburgerRect() const
{
    const int h = HamburgerPng1.isNull() ? 16 : LogicalHeight(HamburgerPng1);
    const int w = width();
    const int H = height();
    return QRect(QPoint(w - (S(26) + h) / 2 - 2, H - (S(26) + h) / 2),
                 QPoint(w - (S(26) - h) / 2 - 1, H - (S(26) - h) / 2 - 1));
}

// Both positions are measured from the right or bottom edge, so they must be set again after each
// resize. At scale 1 and 270 by 76, the buttons land at (246, 10) and (4, 52).
void TJvFormDesktopAlert::PlaceFooter()
{
    tbMinimize->move(width() - S(24), S(28) / 2 - S(4));
    tbProperties->move(S(4), height() - S(24));
}

void TJvFormDesktopAlert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceFooter();
}

// Covers both areas that SetIconImageIndex marks for repaint, the icon square and the menu symbol.
// Each is filled first, so that the previous frame does not show through transparent parts.
void TJvFormDesktopAlert::PaintHeaderIcon(QPainter& canvas)
{
    canvas.fillRect(HeaderIconRect(), WindowColor);
    if (fIconImageList)
        fIconImageList->Draw(canvas, S(12), S(12), fIconImageIndex);
    const QRect hamburger = HamburgerRect();
    canvas.fillRect(hamburger, WindowColor);
    if (!HamburgerPngW.isNull())
        canvas.drawImage(
            QRect(hamburger.topLeft(), HamburgerPngW.size() / HamburgerPngW.devicePixelRatio()),
            HamburgerPngW);
}

void TJvFormDesktopAlert::paintEvent(QPaintEvent* event)
{
    QPainter canvas(this);
    // This is the bounding rectangle of the exposed parts, but Qt clips painting to the region
    // itself, so a header that was not exposed keeps its text.
    canvas.fillRect(event->rect(), WindowColor);
    PaintHeaderIcon(canvas);
    // Tests the region, not its bounding rectangle: an icon frame exposes two opposite corners
    // whose bounding rectangle spans the header. With the region, such frames skip the text work
    // and are not counted.
    if (event->region().intersects(HeaderRect())) {
        ++fHeaderPaints;
        // The total counts hourly and budget work, the tiles below hourly and fixed-price
        // work: it says what it counts, so that the two never seem to disagree.
        if (fTotalText.isEmpty() && fProjects->Totals())
            fTotalText = QStringLiteral("Hourly work: ") +
                         fProjects->Totals()->GetTotalStr(fProjects->Layout());
        canvas.setPen(Qt::white);
        const QFont bold = AlertFont(false, 12, true);
        const QFont light = AlertFont(true, 12);
        const QString first = QStringLiteral("Hour");
        const QString second = QStringLiteral("vane");
        canvas.setFont(bold);
        const QFontMetrics boldMetrics(bold);
        const int x = S(42);
        const int y = S(6);
        canvas.drawText(QRect(x, y, width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                        first);
        canvas.setFont(light);
        // The second half of the name starts where the bold first half ends, so the two fonts read
        // as one word.
        canvas.drawText(
            QRect(x + boldMetrics.horizontalAdvance(first), y, width(), boldMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop, second);
        const int y2 = y + QFontMetrics(light).height();
        const QFont small = AlertFont(false, 8);
        canvas.setFont(small);
        const int right = width() - S(28);
        canvas.drawText(
            QRect(x, y2, std::max(0, right - x), QFontMetrics(small).height()),
            Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(small).elidedText(fTotalText, Qt::ElideRight, std::max(0, right - x)));
    }
    canvas.setPen(WindowColor);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, so it is shrunk
    // to keep the right and bottom lines inside.
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The icon and the menu symbol are left out because they react to clicks of their own. Otherwise
// the top three pixel rows (y 0 to 2) drag when Moveable is set, and with MoveAnywhere so does
// every spot not covered by a child widget.
bool TJvFormDesktopAlert::DragZone(const QPoint& point) const
{
    if (HamburgerRect().contains(point) || HeaderIconRect().contains(point))
        return false;
    return (point.y() <= 2 && Moveable) || (MoveAnywhere && !childAt(point));
}

void TJvFormDesktopAlert::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton && HeaderIconRect().contains(p)) {
        if (fTrayMenu)
            fTrayMenu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !DragZone(p))
        return;
    // Set before the system move starts, because the window manager may then take over the pointer
    // and the release may not arrive here. It stays set after the drag, so late move events still
    // count as the user's.
    fUserMoving = true;
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // No window manager to move it: the window follows the pointer itself.
    fDragging = true;
    // The grab point inside the window. Pressed at (500, 300) with the window at (480, 290), it is
    // (20, 10); a pointer at (510, 320) then puts the window at (490, 310).
    fDragOffset = event->globalPosition().toPoint() - pos();
}

void TJvFormDesktopAlert::mouseMoveEvent(QMouseEvent* event)
{
    if (fDragging)
        move(event->globalPosition().toPoint() - fDragOffset);
}

void TJvFormDesktopAlert::mouseReleaseEvent(QMouseEvent* event)
{
    fDragging = false;
    if (event->button() == Qt::LeftButton && HamburgerRect().contains(event->position().toPoint()))
        OnHamburgerClick();
}

void TJvFormDesktopAlert::MoveTo(const QPoint& topLeft)
{
    // Must come before move(), which can deliver moveEvent at once; otherwise this move would be
    // reported as the user's.
    fUserMoving = false;
    move(topLeft);
}

void TJvFormDesktopAlert::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (fUserMoving && isVisible() && OnUserMove)
        OnUserMove(pos());
}

void TJvFormDesktopAlert::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TJvFormDesktopAlert::closeEvent(QCloseEvent* event)
{
    // Only a window manager closes the window (a close key, a pager's menu): it asks like the
    // close command. The program itself hides it.
    event->ignore();
    acCloseExecute();
}

void TJvFormDesktopAlert::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void TJvFormDesktopAlert::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A drag cut short by hiding must not go on at the next show. Both flags are reset before
    // OnClose runs the owner's code.
    fDragging = false;
    fUserMoving = false;
    if (OnClose)
        OnClose();
}

// Only puts the question and returns; the program ends later, through OnTerminate, if the answer
// is a confirmation. OnTerminate is looked up at that time, so it may be set after the question is
// asked.
void TJvFormDesktopAlert::acCloseExecute()
{
    fProjects->Questions().Add(
        QStringLiteral("Close Hourvane?"), QString(), nullptr, CloseQuestionDataType,
        [this](void*, void*&, int32_t dataType, bool confirmed) {
            if (dataType == CloseQuestionDataType && confirmed && OnTerminate)
                OnTerminate();
        },
        CloseQuestionTimeOut);
}

// Opens the menu from the symbol's lower edge when the popup sits in a top corner and from its
// upper edge otherwise. The added 1 is needed because right() and bottom() name the last pixel
// inside the rectangle. Positions other than the three named, centres included, are handled like
// the bottom right corner.
QPoint TJvFormDesktopAlert::HamburgerMenuTopLeft(const QSize& menu) const
{
    const QRect r = HamburgerRect();
    switch (Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.left(), r.bottom() + 1)), menu, false,
                                  false);
    case dapTopRight:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.right() + 1, r.bottom() + 1)), menu, true,
                                  false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(mapToGlobal(r.topLeft()), menu, false, true);
    default:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.right() + 1, r.top())), menu, true, true);
    }
}

void TJvFormDesktopAlert::OnHamburgerClick()
{
    // The guarded pointer turns null when the menu is deleted elsewhere, so a click then does
    // nothing.
    if (!fTrayMenu)
        return;
    fTrayMenu->popup(HamburgerMenuTopLeft(fTrayMenu->sizeHint()));
}

void TJvFormDesktopAlert::RaiseProperties(TProjectData* project)
{
    if (OnProperties)
        OnProperties(project);
}

void TJvFormDesktopAlert::RaiseExport(TProjectData* project)
{
    if (OnExport)
        OnExport(project);
}

void TJvFormDesktopAlert::RaiseReport(TProjectData* project)
{
    if (OnReport)
        OnReport(project);
}
