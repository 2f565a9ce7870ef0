#include "app/tray/HourvaneAlert.h"

#include "controls/AeroPaint.h"
#include "controls/QuickHelpIntro.h"
#include "controls/WindowPlace.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// --- TAlertFadeHandler ---

TAlertFadeHandler::TAlertFadeHandler()
{
    connect(&fTimer, &QTimer::timeout, this, &TAlertFadeHandler::Tick);
}

void TAlertFadeHandler::Alpha(int value)
{
    if (SetAlpha)
        SetAlpha(value);
}

void TAlertFadeHandler::DoStartAnimation()
{
    fTimer.stop();
    fTimer.setInterval(static_cast<int>(StartInterval));
    fCurrentStep = 0;
    // Transparent before it maps: where windows are composited it fades in from nothing.
    Alpha(MinAlphaBlendValue);
    if (ShowWindow)
        ShowWindow();
    fStatus = hsStartAnim;
    fTimer.start();
}

void TAlertFadeHandler::Tick()
{
    if (fStatus == hsStartAnim && fTimer.isActive())
        AdvanceStart();
    else if (fStatus == hsEndAnim && fTimer.isActive())
        AdvanceEnd();
    else if (fStatus == hsDisplay) {
        fTimer.stop();
        fStatus = hsIdle;
    }
}

void TAlertFadeHandler::AdvanceStart()
{
    Alpha(MinAlphaBlendValue +
          static_cast<int>((MaxAlphaBlendValue - MinAlphaBlendValue) * fCurrentStep / fStartSteps));
    ++fCurrentStep;
    if (fCurrentStep >= fStartSteps) {
        fTimer.stop();
        Alpha(MaxAlphaBlendValue);
        DoDisplay();
    }
}

void TAlertFadeHandler::DoDisplay()
{
    // Without a display duration the popup stays until it is closed.
    if (DisplayDuration == 0)
        return;
    fTimer.stop();
    fTimer.setInterval(static_cast<int>(DisplayDuration));
    fCurrentStep = 0;
    fStatus = hsDisplay;
    fTimer.start();
}

void TAlertFadeHandler::DoEndAnimation()
{
    fTimer.stop();
    fTimer.setInterval(static_cast<int>(EndInterval));
    fCurrentStep = 0;
    Alpha(MaxAlphaBlendValue);
    fStatus = hsEndAnim;
    fTimer.start();
}

void TAlertFadeHandler::AdvanceEnd()
{
    ++fCurrentStep;
    if (fCurrentStep >= fEndSteps) {
        fTimer.stop();
        Alpha(MinAlphaBlendValue);
        if (CloseWindow)
            CloseWindow();
        return;
    }
    Alpha(MaxAlphaBlendValue -
          static_cast<int>((MaxAlphaBlendValue - MinAlphaBlendValue) * fCurrentStep / fEndSteps));
}

void TAlertFadeHandler::AbortAnimation()
{
    if (fStatus == hsStartAnim || fStatus == hsDisplay)
        return;
    fTimer.stop();
    Alpha(MaxAlphaBlendValue);
}

// --- The desktop ---

TAlertDesktop DefaultAlertDesktop()
{
    TAlertDesktop desktop;
    desktop.Screens = [] {
        std::vector<TAlertScreen> screens;
        for (const QScreen* screen : ScreensPrimaryFirst())
            screens.push_back({screen->geometry(), screen->availableGeometry()});
        return screens;
    };
    desktop.IconGeometry = [] { return QRect(); };
    desktop.MainForm = [] { return QRect(); };
    desktop.CompositorPlaces = [] {
        return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    };
    return desktop;
}

// --- The user's work in the program's windows ---

namespace {

// Hears the presses, keys and wheel turns in every window of the program while the popup
// shows: a window the user already had the focus in takes no focus again when worked in, yet
// a popup over it hides what the user reaches for.
class TAlertWorkWatch : public QObject
{
public:
    TAlertWorkWatch(QWidget& popup, std::function<void(QWindow*, QEvent::Type)> worked,
                    std::function<void()> hidden)
        : QObject(&popup), fPopup(popup), fWorked(std::move(worked)), fHidden(std::move(hidden))
    {
        popup.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &fPopup) {
            // Only while the popup shows does any event of the program pass through here.
            if (event->type() == QEvent::Show) {
                QCoreApplication::instance()->installEventFilter(this);
            } else if (event->type() == QEvent::Hide) {
                QCoreApplication::instance()->removeEventFilter(this);
                fHidden();
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            break;
        default:
            return false;
        }
        // The user's own input, not an event the program sends itself.
        if (!event->spontaneous())
            return false;
        QWindow* window = qobject_cast<QWindow*>(watched);
        if (auto* widget = qobject_cast<QWidget*>(watched))
            window = widget->window()->windowHandle();
        if (window)
            fWorked(window, event->type());
        return false;
    }

private:
    QWidget& fPopup;
    std::function<void(QWindow*, QEvent::Type)> fWorked;
    std::function<void()> fHidden;
};

} // namespace

// --- THourvaneAlert ---

THourvaneAlert::THourvaneAlert(THourvane& root)
    : Desktop(DefaultAlertDesktop()), fRoot(root),
      fForm(std::make_unique<TJvFormDesktopAlert>(root))
{
    fFade.SetAlpha = [this](int alpha) { ApplyAlpha(alpha); };
    fFade.ShowWindow = [this] { ShowWindow(); };
    fFade.CloseWindow = [this] { fForm->hide(); };
    TJvFormDesktopAlert& form = *fForm;
    form.OnProperties = [this](TProjectData* project) {
        if (OnProperties)
            OnProperties(project);
    };
    form.OnExport = [this](TProjectData* project) {
        if (OnExport)
            OnExport(project);
    };
    form.OnReport = [this](TProjectData* project) {
        if (OnReport)
            OnReport(project);
    };
    form.CanExport = [this] { return OnExport != nullptr; };
    form.CanReport = [this] { return OnReport != nullptr; };
    form.OnTerminate = [this] {
        if (OnTerminate)
            OnTerminate();
    };
    // Dragged, the popup stays where the user put it, also from a corner: the location
    // becomes that place for the rest of the run ("Reset position" takes the corner back),
    // while the position the user chose in the settings stays what it is.
    form.OnUserMove = [this](const QPoint& topLeft) {
        if (fPlacing)
            return;
        SetLocationPosition(dapCustom);
        fLeft = topLeft.x();
        fTop = topLeft.y();
    };
    Projects().OnLaidOut = [this](const QSize& size) { LaidOut(size); };
    // The window goes first in the destructor, and this connection with it.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::focusWindowChanged, fForm.get(),
                         [this](QWindow* window) {
                             // The program's own window taking the focus it was shown with
                             // is not the user's work: the popup gives way, never closes.
                             StepAside(window, !window || window != fProgramFocus);
                         });
    // The user's presses and keys close the popup where it covers them, whichever window they
    // go to; once it has gone, a focus of the window the program brought up is the user's.
    new TAlertWorkWatch(
        *fForm,
        [this](QWindow* window, QEvent::Type type) {
            // The popup shows without taking the focus; pressed, it takes it, so that the keys
            // typed next go to it (Tab to its tiles, Space on one) and not to the window it
            // covers, which would hide it.
            if (window == fForm->windowHandle()) {
                if (type != QEvent::Wheel && !fForm->isActiveWindow())
                    fForm->activateWindow();
                return;
            }
            StepAside(window, true);
        },
        [this] { fProgramFocus.clear(); });
    fRefreshTimer.setSingleShot(true);
    fRefreshTimer.setInterval(0);
    QObject::connect(&fRefreshTimer, &QTimer::timeout, [this] {
        RefreshButtons();
        RefreshHeader();
    });
}

void THourvaneAlert::ListenTo(const THourvaneEvents& events)
{
    QObject::connect(&events, &THourvaneEvents::ActivitiesChanged, &fRefreshTimer, [this] {
        if (!fRefreshTimer.isActive())
            fRefreshTimer.start();
    });
}

THourvaneAlert::~THourvaneAlert()
{
    fIconWait.stop();
    fIconPlaced = nullptr;
    fFade.SetAlpha = nullptr;
    fFade.ShowWindow = nullptr;
    fFade.CloseWindow = nullptr;
    OnProperties = nullptr;
    OnExport = nullptr;
    OnReport = nullptr;
    OnTerminate = nullptr;
    fForm->hide();
    fForm.reset();
}

void THourvaneAlert::SetOptions(TJvDesktopAlertOptions options)
{
    if (!(options & daoCanMove))
        options &= static_cast<TJvDesktopAlertOptions>(~daoCanMoveAnywhere);
    fOptions = options;
    // The window's Moveable and MoveAnywhere stay on: the model takes "can move" from every
    // position but a custom one, yet a user who drags the popup wants it there.
    fForm->Closeable = options & daoCanClose;
}

void THourvaneAlert::SetDisplayDuration(int32_t milliseconds)
{
    fFade.DisplayDuration = static_cast<uint32_t>(std::max(0, milliseconds));
}

void THourvaneAlert::SetLocationPosition(TJvDesktopAlertPosition position)
{
    fPosition = position;
    fForm->Position = position;
}

int32_t THourvaneAlert::LocationLeft() const
{
    return fLeft;
}

int32_t THourvaneAlert::LocationTop() const
{
    return fTop;
}

bool THourvaneAlert::CompositorPlaces() const
{
    return Desktop.CompositorPlaces && Desktop.CompositorPlaces();
}

void THourvaneAlert::ApplyAlpha(int alpha)
{
    if (CompositorPlaces())
        return;
    fForm->setWindowOpacity(alpha / 255.0);
}

void THourvaneAlert::LaidOut(const QSize& size)
{
    fWidth = size.width();
    fHeight = size.height();
    UpdatePosition();
}

QPoint THourvaneAlert::ComputePlace() const
{
    TAlertPlaceInput input;
    input.Position = fPosition;
    input.Size = QSize(fWidth, fHeight);
    input.Custom = QPoint(fLeft, fTop);
    input.Screens = Desktop.Screens ? Desktop.Screens() : std::vector<TAlertScreen>();
    const QRect icon = Desktop.IconGeometry ? Desktop.IconGeometry() : QRect();
    if (icon.isValid())
        input.Screen = AlertScreenAt(input.Screens, icon.center());
    else if (fClickPoint)
        input.Screen = AlertScreenAt(input.Screens, *fClickPoint);
    if (Desktop.MainForm)
        input.MainForm = Desktop.MainForm();
    if (QWidget* active = QApplication::activeWindow(); active && active != fForm.get())
        input.ActiveForm = active->frameGeometry();
    return PlaceAlertWindow(input);
}

void THourvaneAlert::UpdatePosition()
{
    fForm->resize(fWidth > 0 ? fWidth : 270, fHeight > 0 ? fHeight : 76);
    // On native Wayland the compositor places the window; a place of ours is neither applied
    // nor stored.
    if (CompositorPlaces())
        return;
    // Shown anew over the window in front, the popup keeps its place only when there is no
    // other: the user asked for it. Moved once, straight to where it ends: a popup asking a
    // question that went to another screen does not flash in its corner first.
    QPoint place = ComputePlace();
    place =
        GiveWayPlace(QGuiApplication::focusWindow(), QRect(place, fForm->frameGeometry().size()))
            .value_or(place);
    fPlacing = true;
    fForm->MoveTo(place);
    fPlacing = false;
}

std::optional<QPoint> THourvaneAlert::GiveWayPlace(QWindow* active, const QRect& place) const
{
    if (!active || active == fForm->windowHandle() || CompositorPlaces() || !active->isVisible())
        return place.topLeft();
    // Menus, tips and balloons come and go over the popup; windows and dialogs are worked in
    // (a drop-down host is a tool window).
    switch (active->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return place.topLeft();
    }
    // The tray icon's own window (XEmbed) sits in the panel, outside the window manager's care:
    // a click there shows or hides the popup, and must find it where it was. A window that
    // never takes the focus (the tour's balloons, one of them pointing at the popup) is read,
    // not worked in.
    if (active->flags().testAnyFlags(Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus))
        return place.topLeft();
    const std::vector<TAlertScreen> screens =
        Desktop.Screens ? Desktop.Screens() : std::vector<TAlertScreen>();
    std::optional<QPoint> aside = StepAsideFrom(screens, place, active->frameGeometry());
    if (!aside && AsksQuestion())
        aside = StepOntoAnotherScreen(screens, place, active->frameGeometry());
    return aside;
}

void THourvaneAlert::StepAside(QWindow* active, bool mayClose)
{
    if (!Showing())
        return;
    const QRect rect = fForm->frameGeometry();
    const std::optional<QPoint> place = GiveWayPlace(active, rect);
    if (!place) {
        if (mayClose && !AsksQuestion())
            Close();
        return;
    }
    if (*place == rect.topLeft())
        return;
    // Not the user's drag: the place chosen for the popup stays what it is.
    fPlacing = true;
    fForm->MoveTo(*place);
    fPlacing = false;
}

bool THourvaneAlert::AsksQuestion() const
{
    return Projects().Questions().Count() > 0;
}

void THourvaneAlert::ChooseCornerAtNextShow(std::function<void(TJvDesktopAlertPosition)> chosen)
{
    fCornerChosen = std::move(chosen);
}

void THourvaneAlert::WhenIconPlaced(std::function<void()> show, int timeOutMs, bool orAfterTimeOut)
{
    fIconPlaced = std::move(show);
    // Counted on the tick clock, not in timer ticks: a loaded machine's late ticks do not
    // stretch the wait past its time.
    const uint64_t until = GetTickCount64() + static_cast<uint64_t>(std::max(0, timeOutMs));
    fIconWait.setInterval(100);
    QObject::disconnect(&fIconWait, nullptr, nullptr, nullptr);
    QObject::connect(&fIconWait, &QTimer::timeout, [this, orAfterTimeOut, until] {
        const QRect icon = Desktop.IconGeometry ? Desktop.IconGeometry() : QRect();
        if (!icon.isValid() && GetTickCount64() < until)
            return;
        fIconWait.stop();
        const auto placed = std::move(fIconPlaced);
        fIconPlaced = nullptr;
        if (placed && (icon.isValid() || orAfterTimeOut)) {
            placed();
            return;
        }
        // The wait ended without the popup it was for: a later popup (a tray click once a
        // notification area came, a question) is the user's, and the window's focus then is
        // the user working in it.
        fProgramFocus.clear();
    });
    fIconWait.start();
}

void THourvaneAlert::Execute()
{
    if (Showing())
        fForm->hide();
    if (fCornerChosen) {
        const QRect icon = Desktop.IconGeometry ? Desktop.IconGeometry() : QRect();
        const std::vector<TAlertScreen> screens =
            Desktop.Screens ? Desktop.Screens() : std::vector<TAlertScreen>();
        const int screen = icon.isValid() ? AlertScreenAt(screens, icon.center()) : -1;
        if (screen >= 0) {
            const auto chosen = std::move(fCornerChosen);
            fCornerChosen = nullptr;
            chosen(NearestAlertCorner(icon, screens[static_cast<size_t>(screen)].Available));
        }
    }
    fForm->Projects().Questions().RefreshTexts();
    fForm->Projects().ReAlign();
    fFade.AbortAnimation();
    fFade.DoStartAnimation();
}

void THourvaneAlert::ShowWindow()
{
    fForm->show();
    fForm->raise();
    // The tour's popup steps, a second after the popup is there.
    IntroTour().Execute(QStringLiteral("Popup"), 1000);
}

bool THourvaneAlert::Showing() const
{
    return fForm->isVisible();
}

void THourvaneAlert::Close()
{
    if (Showing())
        fForm->hide();
}

void THourvaneAlert::SetTrayMenu(QMenu* menu)
{
    fForm->SetTrayMenu(menu);
}

bool THourvaneAlert::AddQuestion(const QString& header, const QString& text, void* data,
                                 int32_t dataType, TQuestionEvent onResponse, int32_t timeOut)
{
    if (!Projects().Questions().Add(header, text, data, dataType, std::move(onResponse), timeOut))
        return false;
    // A question nobody sees cannot be answered: the popup comes up with it.
    if (!Showing()) {
        if (&fRoot.DA() == this)
            fRoot.Execute();
        else
            Execute();
    }
    return true;
}

void THourvaneAlert::WithdrawQuestion(int32_t dataType)
{
    TProjectQuestionList& questions = Projects().Questions();
    if (TProjectQuestion* question = questions.ByDataType(dataType))
        questions.RemoveQuestion(question);
}

void THourvaneAlert::SetQuestionTexts(int32_t dataType, TQuestionTexts refresher)
{
    TProjectQuestionList& questions = Projects().Questions();
    if (TProjectQuestion* question = questions.ByDataType(dataType))
        questions.SetRefresher(question, std::move(refresher));
}

void InstallHourvanePopup()
{
    // The popup's tiles and panels are drawn flat, and so is every kit control.
    AeroPaintMode = 2;
    SetHourvanePopupFactory([](THourvane& root) { return std::make_unique<THourvaneAlert>(root); });
}
