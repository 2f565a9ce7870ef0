#pragma once

#include "core/model/ProjectData.h"

class QMenu;
class THourvane;
class THourvaneEvents;
class TImageList;

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The tray popup: the window with one button per project that opens from the notification
// area. The user interface supplies it; the root state object creates one through the
// installed factory, owns it and keeps it in step with the model. Without a user interface
// the null popup stands in: it never shows, adds no buttons and asks no questions.

enum TJvDesktopAlertOption : uint8_t
{
    daoCanClick = 1,
    daoCanMove = 2,
    daoCanMoveAnywhere = 4,
    daoCanClose = 8
};
using TJvDesktopAlertOptions = uint8_t; // a set of TJvDesktopAlertOption bits

// Placement of the popup; stored in the data file as its ordinal.
enum TJvDesktopAlertPosition : uint8_t
{
    dapTopLeft,
    dapTopRight,
    dapBottomLeft,
    dapBottomRight,
    dapCustom,
    dapDesktopCenter,
    dapMainFormCenter,
    dapOwnerFormCenter,
    dapActiveFormCenter,
    dapMainFormTopLeft,
    dapMainFormTopRight,
    dapMainFormBottomLeft,
    dapMainFormBottomRight,
    dapOwnerFormTopLeft,
    dapOwnerFormTopRight,
    dapOwnerFormBottomLeft,
    dapOwnerFormBottomRight,
    dapActiveFormTopLeft,
    dapActiveFormTopRight,
    dapActiveFormBottomLeft,
    dapActiveFormBottomRight
};

// The answer to a question of the popup: Data comes back by reference, Confirmed is true for
// Yes. Sender is the question panel.
using TQuestionEvent =
    std::function<void(void* sender, void*& data, int32_t dataType, bool confirmed)>;

// Rebuilds an open question's header and text, so what it says stays true while it waits
// (a duration that keeps growing); false leaves them as they are.
using TQuestionTexts = std::function<bool(QString& header, QString& text)>;

// What the popup raises to its owner: the project, or null for the popup itself.
using THourvanePopupEvent = std::function<void(TProjectData* project)>;

// The face family the popup draws its header with; the root writes its FontType here before
// it shows the popup.
extern THVanFontType AlertFontType;

class THourvanePopup
{
public:
    virtual ~THourvanePopup() = default;

    // --- The component ---
    virtual TJvDesktopAlertOptions Options() const = 0;
    // A set without daoCanMove also loses daoCanMoveAnywhere.
    virtual void SetOptions(TJvDesktopAlertOptions options) = 0;
    virtual void SetDisplayDuration(int32_t milliseconds) = 0;
    virtual TJvDesktopAlertPosition LocationPosition() const = 0;
    virtual void SetLocationPosition(TJvDesktopAlertPosition position) = 0;
    virtual int32_t LocationLeft() const = 0;
    virtual int32_t LocationTop() const = 0;
    virtual void SetLocationLeft(int32_t value) = 0;
    virtual void SetLocationTop(int32_t value) = 0;
    virtual void SetAlwaysResetPosition(bool value) = 0;
    // Shows the popup window.
    virtual void Execute() = 0;
    virtual bool Showing() const = 0;
    // Sizes the popup and places it by its location.
    virtual void UpdatePosition() = 0;
    // Empties the project menu of the popup.
    virtual void ClearDropDownMenu() = 0;

    // --- The model's signals ---
    // The root hands its events over once the popup is made; a popup that shows the model's
    // values hears its changes there. Nothing by default.
    virtual void ListenTo(const THourvaneEvents& /*events*/) {}

    // --- The form ---
    // Drops the cached header total text and repaints the header.
    virtual void RefreshHeader() = 0;
    // The header's icon: a frame of the tray icon's animation (the list is not owned).
    // Nothing by default: a popup without a header icon ignores them.
    virtual void SetIconImageList(const TImageList* /*images*/) {}
    virtual void SetIconImageIndex(int /*index*/) {}

    // --- The button list ---
    virtual void SetTotals(TProjectTotals* totals) = 0;
    virtual THVanLayout Layout() const = 0;
    virtual void SetLayout(THVanLayout layout) = 0;
    virtual void ClearButtons() = 0;
    virtual void AddButton(TProjectData* data) = 0;
    // Header, open questions, then one button per project that is not archived, in order.
    virtual void ReAlign() = 0;
    // Deletes every button that shows the project.
    virtual void RemoveProject(TProjectData* project) = 0;
    // Every button repaints itself fully.
    virtual void RefreshButtons() = 0;
    virtual QPoint TimeWindowPosition() const = 0;
    virtual void SetTimeWindowPosition(const QPoint& position) = 0;

    // --- The question list ---
    // Adds a question panel and realigns the popup; false, adding nothing, when a question of
    // the same data type is open. TimeOut > 0 counts down in seconds. The handler is called
    // once, on Yes, No or the end of the time-out, and the panel goes away.
    virtual bool AddQuestion(const QString& header, const QString& text, void* data,
                             int32_t dataType, TQuestionEvent onResponse, int32_t timeOut) = 0;
    // Takes the open question of the data type away without calling its handler: the model
    // settled it another way. Nothing when none is open.
    virtual void WithdrawQuestion(int32_t /*dataType*/) {}
    // Gives the open question of the data type a refresher, called about once a minute while
    // it waits and before it shows again. Nothing when none is open.
    virtual void SetQuestionTexts(int32_t /*dataType*/, TQuestionTexts /*refresher*/) {}

    // Hides a showing popup; nothing otherwise.
    virtual void Close() {}
    // The menu the popup's menu symbol and its header icon open (not owned; null: none).
    virtual void SetTrayMenu(QMenu* /*menu*/) {}

    // Raised by the popup's buttons and menus; unset events do nothing. The owner clears them
    // before it goes.
    THourvanePopupEvent OnProperties;
    THourvanePopupEvent OnExport;
    THourvanePopupEvent OnReport;
    // The close question answered with Yes.
    std::function<void()> OnTerminate;
};

// Remembers its settings and does nothing else: never showing, no buttons, no questions.
class THourvaneNullPopup : public THourvanePopup
{
public:
    TJvDesktopAlertOptions Options() const override { return fOptions; }
    void SetOptions(TJvDesktopAlertOptions options) override
    {
        if (!(options & daoCanMove))
            options &= static_cast<TJvDesktopAlertOptions>(~daoCanMoveAnywhere);
        fOptions = options;
    }
    void SetDisplayDuration(int32_t milliseconds) override { fDisplayDuration = milliseconds; }
    TJvDesktopAlertPosition LocationPosition() const override { return fPosition; }
    void SetLocationPosition(TJvDesktopAlertPosition position) override { fPosition = position; }
    int32_t LocationLeft() const override { return fLeft; }
    int32_t LocationTop() const override { return fTop; }
    void SetLocationLeft(int32_t value) override { fLeft = value; }
    void SetLocationTop(int32_t value) override { fTop = value; }
    void SetAlwaysResetPosition(bool value) override { fAlwaysResetPosition = value; }
    void Execute() override {}
    bool Showing() const override { return false; }
    void UpdatePosition() override {}
    void ClearDropDownMenu() override {}
    void RefreshHeader() override {}
    void SetIconImageList(const TImageList* images) override { fIconImages = images; }
    void SetIconImageIndex(int index) override { fIconIndex = index; }
    void SetTotals(TProjectTotals* totals) override { fTotals = totals; }
    THVanLayout Layout() const override { return fLayout; }
    void SetLayout(THVanLayout layout) override { fLayout = layout; }
    void ClearButtons() override {}
    void AddButton(TProjectData*) override {}
    void ReAlign() override {}
    void RemoveProject(TProjectData*) override {}
    void RefreshButtons() override {}
    QPoint TimeWindowPosition() const override { return fTimeWindowPosition; }
    void SetTimeWindowPosition(const QPoint& position) override { fTimeWindowPosition = position; }
    bool AddQuestion(const QString&, const QString&, void*, int32_t, TQuestionEvent,
                     int32_t) override
    {
        return false;
    }

    int32_t DisplayDuration() const { return fDisplayDuration; }
    bool AlwaysResetPosition() const { return fAlwaysResetPosition; }
    TProjectTotals* Totals() const { return fTotals; }
    const TImageList* IconImageList() const { return fIconImages; }
    int IconImageIndex() const { return fIconIndex; }

private:
    TJvDesktopAlertOptions fOptions = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;
    int32_t fDisplayDuration = 0;
    TJvDesktopAlertPosition fPosition = dapBottomRight;
    int32_t fLeft = 0;
    int32_t fTop = 0;
    bool fAlwaysResetPosition = true;
    TProjectTotals* fTotals = nullptr;
    THVanLayout fLayout = ptlDefault;
    QPoint fTimeWindowPosition{-1, -1};
    const TImageList* fIconImages = nullptr;
    int fIconIndex = 0;
};

// The factory the root state object creates its popup with, handing it itself (the popup keeps
// the root it belongs to); the user interface installs its own before the root is created. An
// empty factory gives the null popup.
using THourvanePopupFactory = std::function<std::unique_ptr<THourvanePopup>(THourvane& root)>;
void SetHourvanePopupFactory(THourvanePopupFactory factory);
std::unique_ptr<THourvanePopup> CreateHourvanePopup(THourvane& root);
