#pragma once

#include "app/tray/HourvaneAlertForm.h"
#include "app/tray/HourvaneAlertPlace.h"
#include "core/model/HourvanePopup.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The fade of the popup: its opacity climbs from Min to Max in StartSteps steps when it shows.
// The end animation closes it; it runs only when a display duration is set (the program sets
// none, so the popup stays until it is closed).
class TAlertFadeHandler : public QObject
{
    Q_OBJECT

public:
    enum TStatus : uint8_t
    {
        hsIdle,
        hsStartAnim,
        hsEndAnim,
        hsDisplay
    };

    TAlertFadeHandler();

    uint32_t StartInterval = 25;
    uint32_t EndInterval = 50;
    uint32_t DisplayDuration = 1400;
    uint8_t MinAlphaBlendValue = 0;
    uint8_t MaxAlphaBlendValue = 255;
    uint32_t StartSteps() const { return fStartSteps; }
    // 0 stores 1: the fade then takes one tick.
    void SetStartSteps(uint32_t value) { fStartSteps = value == 0 ? 1 : value; }
    uint32_t EndSteps() const { return fEndSteps; }
    void SetEndSteps(uint32_t value) { fEndSteps = value == 0 ? 1 : value; }
    TStatus Status() const { return fStatus; }
    uint32_t CurrentStep() const { return fCurrentStep; }
    bool Active() const { return fTimer.isActive(); }

    // What the steps do to the window.
    std::function<void(int alpha)> SetAlpha;
    std::function<void()> ShowWindow;
    std::function<void()> CloseWindow;

    void DoStartAnimation();
    void DoEndAnimation();
    void AbortAnimation();
    // One tick of the running animation (what the timer does).
    void Tick();

private:
    void AdvanceStart();
    void AdvanceEnd();
    void DoDisplay();
    void Alpha(int value);

    QTimer fTimer;
    uint32_t fStartSteps = 10;
    uint32_t fEndSteps = 10;
    uint32_t fCurrentStep = 0;
    TStatus fStatus = hsIdle;
};

// Where the popup learns about the desktop; the real one by default, tests hand in screens
// and a tray icon of their own.
struct TAlertDesktop
{
    // The screens, the primary one first.
    std::function<std::vector<TAlertScreen>()> Screens;
    // The tray icon's place on the screen; empty when the host does not tell it
    // (StatusNotifierItem hosts).
    std::function<QRect()> IconGeometry;
    // The main window's frame; empty when it does not show.
    std::function<QRect()> MainForm;
    // True where the compositor places windows itself (native Wayland).
    std::function<bool()> CompositorPlaces;
};

TAlertDesktop DefaultAlertDesktop();

// The tray popup as the model drives it: the window, its placement by one of the 21 positions,
// the fade, and the events it raises to the main window.
class THourvaneAlert : public THourvanePopup
{
public:
    // The root the popup belongs to (the root makes its popup; a test may make one beside it).
    explicit THourvaneAlert(THourvane& root);
    ~THourvaneAlert() override;
    THourvaneAlert(const THourvaneAlert&) = delete;
    THourvaneAlert& operator=(const THourvaneAlert&) = delete;

    TJvFormDesktopAlert& Form() const { return *fForm; }
    TProjectButtons& Projects() const { return fForm->Projects(); }
    TAlertFadeHandler& StyleHandler() { return fFade; }
    TAlertDesktop Desktop;
    // The pointer's place at the tray click that opens the popup: names the screen when the
    // tray host does not tell the icon's place. Used by the next Execute.
    void SetClickPoint(const QPoint& point) { fClickPoint = point; }
    // A first run: the next showing with a known icon place takes the corner nearest to it
    // and reports it (the model stores the choice).
    void ChooseCornerAtNextShow(std::function<void(TJvDesktopAlertPosition)> chosen);
    // Calls Show once the tray icon's place is known (a tray host embeds the icon a moment
    // after it is made), or after TimeOutMs when the host never tells it. Without OrAfterTimeOut
    // it waits that long for a notification area that comes up only after the program, and
    // calls nothing where none did.
    void WhenIconPlaced(std::function<void()> show, int timeOutMs, bool orAfterTimeOut = true);
    // A window the program itself brings up with the popup (a first run's main window): the
    // focus it takes whenever the desktop gets to it, before or after the popup shows, is the
    // program's doing, not the user working in a window the popup covers. Until the popup has
    // gone once, it gives way to the window where there is room and otherwise keeps its place,
    // as it does for a window in front when it shows, instead of closing.
    // The expectation ends with the wait for the icon when that wait ends without showing the
    // popup (no notification area within its time).
    void ExpectProgramFocus(QWindow* window) { fProgramFocus = window; }
    // Whether a wait of WhenIconPlaced is still running.
    bool WaitsForIcon() const { return fIconWait.isActive(); }
    // The place the window takes now (what UpdatePosition applies).
    QPoint ComputePlace() const;
    int32_t LocationWidth() const { return fWidth; }
    int32_t LocationHeight() const { return fHeight; }
    int32_t DisplayDuration() const { return static_cast<int32_t>(fFade.DisplayDuration); }

    // --- THourvanePopup ---
    // The header total and the tiles' times follow the model's activity changes: once per
    // burst, after the change is done.
    void ListenTo(const THourvaneEvents& events) override;
    TJvDesktopAlertOptions Options() const override { return fOptions; }
    void SetOptions(TJvDesktopAlertOptions options) override;
    void SetDisplayDuration(int32_t milliseconds) override;
    TJvDesktopAlertPosition LocationPosition() const override { return fPosition; }
    void SetLocationPosition(TJvDesktopAlertPosition position) override;
    int32_t LocationLeft() const override;
    int32_t LocationTop() const override;
    void SetLocationLeft(int32_t value) override { fLeft = value; }
    void SetLocationTop(int32_t value) override { fTop = value; }
    void SetAlwaysResetPosition(bool value) override { fAlwaysResetPosition = value; }
    void Execute() override;
    bool Showing() const override;
    void UpdatePosition() override;
    void ClearDropDownMenu() override {}
    void Close() override;
    void SetTrayMenu(QMenu* menu) override;
    void RefreshHeader() override { fForm->RefreshHeader(); }
    void SetIconImageList(const TImageList* images) override { fForm->SetIconImageList(images); }
    void SetIconImageIndex(int index) override { fForm->SetIconImageIndex(index); }
    void SetTotals(TProjectTotals* totals) override { Projects().SetTotals(totals); }
    THVanLayout Layout() const override { return Projects().Layout(); }
    void SetLayout(THVanLayout layout) override { Projects().SetLayout(layout); }
    void ClearButtons() override { Projects().Clear(); }
    void AddButton(TProjectData* data) override { Projects().Add(data); }
    void ReAlign() override { Projects().ReAlign(); }
    void RemoveProject(TProjectData* project) override { Projects().RemoveProject(project); }
    void RefreshButtons() override { Projects().RefreshButtons(); }
    QPoint TimeWindowPosition() const override { return Projects().TimeWindowPosition(); }
    void SetTimeWindowPosition(const QPoint& position) override
    {
        Projects().SetTimeWindowPosition(position);
    }
    bool AddQuestion(const QString& header, const QString& text, void* data, int32_t dataType,
                     TQuestionEvent onResponse, int32_t timeOut) override;
    void WithdrawQuestion(int32_t dataType) override;
    void SetQuestionTexts(int32_t dataType, TQuestionTexts refresher) override;

private:
    void LaidOut(const QSize& size);
    // The popup never hides a window or dialog of ours the user works in: when one takes the
    // focus, is pressed, typed or scrolled in (or is in front as the popup is placed) and the
    // two meet, the popup steps aside within its work area; where there is no room it closes
    // (MayClose) or keeps its place. A popup asking a question is never closed for room: the
    // time it asks about must not wait unseen; it goes to another screen or keeps its place.
    void StepAside(QWindow* active, bool mayClose);
    // Where the popup standing at Place stands to give way to Active (its own corner where it
    // need not move), or none where it has nowhere to go.
    std::optional<QPoint> GiveWayPlace(QWindow* active, const QRect& place) const;
    bool AsksQuestion() const;
    void ShowWindow();
    void ApplyAlpha(int alpha);
    bool CompositorPlaces() const;

    THourvane& fRoot;
    std::unique_ptr<TJvFormDesktopAlert> fForm;
    TAlertFadeHandler fFade;
    TJvDesktopAlertOptions fOptions = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;
    TJvDesktopAlertPosition fPosition = dapBottomRight;
    int32_t fLeft = 0;
    int32_t fTop = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    bool fAlwaysResetPosition = true;
    std::optional<QPoint> fClickPoint;
    std::function<void(TJvDesktopAlertPosition)> fCornerChosen;
    bool fPlacing = false;
    // Single shot, 0 ms: one refresh of the header total and the tiles per burst of changes.
    QTimer fRefreshTimer;
    QTimer fIconWait;
    std::function<void()> fIconPlaced;
    QPointer<QWindow> fProgramFocus;
};

// Installs the popup as the one the root state object makes (before the root is created).
void InstallHourvanePopup();
