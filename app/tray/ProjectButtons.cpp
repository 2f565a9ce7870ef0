/*
 * Keeps the popup's tiles, lays out the whole window and carries out the tile and menu commands.
 * ReAlign is the centre: it stacks questions and tiles from the top, places the description edit
 * and the task button over the running tile and resizes the window. Commands that start or stop a
 * timer finish with it, whereas Add, Clear and RemoveProject leave that call to their user.
 * fInfoActivity ties the edit to the activity it was filled from, so text typed for one is not
 * written into another. Commands with a dialog run a nested event loop and must look up the popup
 * and the project again afterwards.
 */
#include "app/tray/ProjectButtons.h"

#include "app/tray/AlertLayout.h"
#include "app/tray/HourvaneAlertForm.h"
#include "controls/CaptionText.h"
#include "controls/IconsUnit.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <array>
#include <cmath>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

constexpr TColor RunningTileColor = 0x42E2EC;
constexpr TColor AlternateTileColor = 0xF4F4F4;
constexpr TColor TileColor = 0xFFFFFF;
// The info edit at rest and while it is edited.
const QColor InfoRestColor(0xFA, 0xFA, 0xE3);

// The values follow the order of the captions in the constructor, which numbers its actions from
// 1; a new command needs the same place in both lists.
enum TProjectMenuTag : uint8_t
{
    pmOpenActivities = 1,
    pmAddActivity,
    pmExport,
    pmCreateReport,
    pmToggleTimerInPast
};

void SetEditColor(QLineEdit& edit, const QColor& color)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, color);
    edit.setPalette(palette);
}

} // namespace

// The question list receives this object before the body below has run, so its constructor must
// not use the edit, the button or the menus, which are still null then. The edit and the task
// button are children of the popup window, which owns them; the two menus belong to this object.
TProjectButtons::TProjectButtons(TJvFormDesktopAlert& parent, THourvane& root)
    : fParent(parent), fRoot(root), fQuestions(std::make_unique<TProjectQuestionList>(*this))
{
    fInfoEdit = new QLineEdit(&fParent);
    fInfoEdit->setObjectName(QStringLiteral("fInfoEdit"));
    // An activity nobody described yet shows where its description goes.
    fInfoEdit->setPlaceholderText(QStringLiteral("New..."));
    fInfoEdit->setFrame(false);
    // Focus only on a click: the popup must not look as if it were being typed into.
    fInfoEdit->setFocusPolicy(Qt::ClickFocus);
    fInfoEdit->setTextMargins(ScaledPx4, 0, 0, 0);
    fInfoEdit->hide();
    fInfoEdit->installEventFilter(this);
    SetEditColor(*fInfoEdit, InfoRestColor);
    TIconListLibrary& icons = GetIconLibrary();
    const int enter = icons.GetImageListIndex(QStringLiteral("Enter"));
    QIcon enterIcon;
    if (enter >= 0)
        enterIcon = QIcon(QPixmap::fromImage(icons.SmallImageList().Image(enter)));
    fInfoEnter = fInfoEdit->addAction(enterIcon, QLineEdit::TrailingPosition);
    fInfoEnter->setObjectName(QStringLiteral("InfoEnter"));
    fInfoEnter->setVisible(false);
    connect(fInfoEnter, &QAction::triggered, this, &TProjectButtons::InfoEditCommit);
    connect(fInfoEdit, &QLineEdit::textEdited, this, &TProjectButtons::InfoEditChanged);

    fbtnTask = new TAeroButton(&fParent);
    fbtnTask->setObjectName(QStringLiteral("fbtnTask"));
    fbtnTask->SetAeroStyle(asNone);
    fbtnTask->SetColor(0xD0F0F0);
    fbtnTask->setFont(AlertFont(false, 9));
    fbtnTask->hide();
    fbtnTask->OnClick = [this](QObject*) { TaskButtonClick(); };

    fTaskPopupMenu = std::make_unique<QMenu>();
    fTaskPopupMenu->setObjectName(QStringLiteral("fTaskPopupMenu"));
    fProjectMenu = std::make_unique<QMenu>();
    fProjectMenu->setObjectName(QStringLiteral("fProjectMenu"));
    const std::array<const char*, 5> captions = {"Open activities", "Add activity...", "Export",
                                                 "Create report", "Toggle timer in past"};
    for (size_t i = 0; i < captions.size(); ++i) {
        QAction* action = fProjectMenu->addAction(QString::fromLatin1(captions[i]));
        const int tag = static_cast<int>(i) + 1;
        action->setData(tag);
        // The serial and the pointer are read when the action fires, not when it is connected, so
        // the one menu serves whichever tile opened it last.
        connect(action, &QAction::triggered, this,
                [this, tag] { ProjectMenuCommand(tag, fMenuSerial, fMenuData); });
    }
}

// Tiles are deleted here by hand because one that was never laid out has no parent to delete it.
// The question list goes first, while the object it was given is still whole.
TProjectButtons::~TProjectButtons()
{
    fQuestions.reset();
    for (TProjectButton* tile : fItems)
        delete tile;
    fItems.clear();
}

void TProjectButtons::SetLayout(THVanLayout value)
{
    fLayout = value;
    ReAlign();
}

// The tile starts hidden and without a parent; ReAlign gives it the window, a place and a colour.
// Its index is the count at this moment and is not renumbered when another tile is removed, so it
// need not match the position in fItems later.
TProjectButton* TProjectButtons::Add(TProjectData* data)
{
    auto* tile = new TProjectButton(*this, data, Count());
    tile->setObjectName(QStringLiteral("ProjectButton%1").arg(Count()));
    tile->SetAeroStyle(asNone);
    tile->SetDown(data && data->GetActive());
    tile->OnPausePlayClick = [this](TProjectButton* sender) { PausePlayClick(sender); };
    tile->hide();
    fItems.push_back(tile);
    return tile;
}

void TProjectButtons::Clear()
{
    // A tile may be inside its own click (its start zone, its menu): it goes once that is over.
    for (TProjectButton* tile : fItems) {
        tile->hide();
        tile->deleteLater();
    }
    fItems.clear();
}

TProjectButton* TProjectButtons::GetButtonByData(const TProjectData* data) const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() == data)
            return tile;
    return nullptr;
}

TProjectButton* TProjectButtons::GetButtonByID(int32_t id) const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() && tile->Data()->GetID() == id)
            return tile;
    return nullptr;
}

// Walks backwards so that erasing an entry does not shift those still to be visited. A menu
// command still waiting without a serial then finds null data and does nothing.
void TProjectButtons::RemoveProject(const TProjectData* project)
{
    for (size_t i = fItems.size(); i-- > 0;) {
        TProjectButton* tile = fItems[i];
        if (tile->Data() != project)
            continue;
        fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
        tile->hide();
        tile->deleteLater();
    }
    if (fMenuData == project)
        fMenuData = nullptr;
}

// The first running tile wins. Archived projects count here too, although ReAlign hides their
// tiles.
TProjectData* TProjectButtons::ActiveProject() const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() && tile->Data()->GetActive())
            return tile->Data();
    return nullptr;
}

// Works down the window with top as the next free line, starting below the S(48) header strip. The
// edit and the button are hidden first and shown again only when the running tile gets a place, so
// they do not stay behind after a stop or when that tile is hidden.
void TProjectButtons::ReAlign()
{
    QWidget& window = fParent;
    int top = S(48);
    fInfoEdit->hide();
    fbtnTask->hide();
    // Layouts other than the default and the compact one keep the window's present width.
    int width = window.width();
    if (fLayout == ptlDefault)
        width = S(270);
    else if (fLayout == ptlCompact)
        width = S(190);
    // The right edge stays where it is. With x 1000 and a width going from 190 to 270, the window
    // moves to 1000 + 190 - 270 = 920, and the edge remains at 1190.
    if (width != window.width() && window.isVisible())
        fParent.MoveTo(QPoint(window.x() + window.width() - width, window.y()));

    for (int i = 0; i < fQuestions->Count(); ++i) {
        TProjectQuestion* question = fQuestions->GetQuestion(i);
        // The question gets its width with a provisional height first; only then is it asked for
        // the height it needs.
        question->setGeometry(1, top, width - 2, S(52));
        const int height = question->QuestionHeight();
        question->setGeometry(1, top, width - 2, height);
        question->Arrange();
        question->show();
        question->raise();
        top += height;
    }

    const int screenHeight = ScreenHeight      ? ScreenHeight()
                             : window.screen() ? window.screen()->geometry().height()
                                               : 768;
    // The limit applies to a tile's upper edge, so the last tile shown may reach below it. On a
    // height of 768 the limit is 614: a tile starting at 610 is still shown, one starting at 615
    // is not.
    const int limit = static_cast<int>(std::nearbyint(screenHeight * 80 / 100.0));
    int visible = 0;
    TProjectData* active = ActiveProject();
    const int64_t runningID = RunningActivityID();
    for (TProjectButton* tile : fItems) {
        TProjectData* data = tile->Data();
        if (!data || data->GetArchived() || top > limit) {
            tile->hide();
            continue;
        }
        if (tile->parentWidget() != &window)
            tile->setParent(&window);
        // Counts only tiles that are shown, so hidden ones do not upset the alternating colours.
        tile->SetColor(visible % 2 == 1 ? AlternateTileColor : TileColor);
        tile->SetDown(data->GetActive());
        int height = S(26);
        if (data == active) {
            tile->SetColor(RunningTileColor);
            tile->SetLumaOffsetHot(0);
            tile->SetLumaOffsetPressed(0);
            // Leaves room for a second row: the edit and the button lie from S(30) to S(50) below
            // the tile's top.
            height = S(56);
            // Typing goes on undisturbed; a switch of activity refills the edit.
            if (!(fInfoEdit->hasFocus() && fInfoActivity == runningID)) {
                // While this is set, InfoEditChanged ignores the edit, so filling it is not taken
                // for typing.
                fFilling = true;
                fInfoEdit->setText(data->GetText());
                fFilling = false;
                fInfoEdit->setCursorPosition(0);
            }
            fInfoActivity = runningID;
            BuildTaskMenu();
            if (fLayout == ptlDefault) {
                // With S returning its argument and a width of 270, the edit runs from 32 to 178
                // and the button from 184 to 264. The compact width of 190 gives 32 to 138 and 144
                // to 184, again with 6 between them and 6 at the right.
                fInfoEdit->setGeometry(S(32), top + S(30), width - S(124), S(20));
                fbtnTask->setGeometry(width - S(86), top + S(30), S(80), S(20));
            } else if (fLayout == ptlCompact) {
                fInfoEdit->setGeometry(S(32), top + S(30), width - S(84), S(20));
                fbtnTask->setGeometry(width - S(46), top + S(30), S(40), S(20));
            }
            fInfoEdit->show();
            fInfoEdit->raise();
            if (fLayout != ptlNone) {
                ShowTaskCaption(data->GetTask());
                fbtnTask->show();
                fbtnTask->raise();
            }
        } else {
            tile->SetLumaOffsetHot(-25);
        }
        tile->setGeometry(1, top, width - 2, height);
        tile->show();
        top += height;
        Redraw(*tile);
        ++visible;
    }
    // With nothing running, text that still arrives from the edit has no activity to go to and is
    // dropped.
    if (!active)
        fInfoActivity = 0;
    // Adds a strip of S(26) below the last tile. One idle and one running tile without questions,
    // unscaled, give 48 + 26 + 56 + 26 = 156.
    const QSize size(width, top + S(26));
    window.resize(size);
    if (OnLaidOut)
        OnLaidOut(size);
}

// Hidden tiles can be skipped because ReAlign redraws each tile it shows.
void TProjectButtons::RefreshButtons()
{
    for (TProjectButton* tile : fItems)
        if (tile->isVisible())
            Redraw(*tile);
}

void TProjectButtons::RefreshRunning()
{
    for (TProjectButton* tile : fItems)
        if (tile->isVisible() && tile->Data() && tile->Data()->GetActive())
            Redraw(*tile);
}

void TProjectButtons::Redraw(TProjectButton& tile)
{
    // Drawn at the next paint, once, however often the layout runs before it.
    tile.SetRequiresUpdate(true);
    tile.update();
}

int64_t TProjectButtons::RunningActivityID() const
{
    const THourvaneActivity* activity = fRoot.ActiveActivity();
    return activity ? activity->ID() : 0;
}

// A serial decides alone, even if the pointer is stale. Without one, the pointer is only compared
// with the tiles' own and not dereferenced, so a project that has been removed yields null.
TProjectData* TProjectButtons::Resolve(int64_t serial, TProjectData* data) const
{
    if (serial != 0)
        return fRoot.ProjectBySerial(serial);
    return data && GetButtonByData(data) ? data : nullptr;
}

// A click on the running project only stops it; a click on another stops the running one first and
// then starts the new one.
void TProjectButtons::PausePlayClick(TProjectButton* sender)
{
    TProjectData* clicked = sender ? sender->Data() : nullptr;
    if (!clicked)
        return;
    TProjectData* running = ActiveProject();
    // The root's running project takes precedence over the one found among the tiles, since it may
    // have no tile here.
    if (fRoot.ActiveProject())
        running = fRoot.ActiveProject();
    if (running == clicked) {
        clicked->SetActive(false);
    } else {
        // A read-only member cannot book time: the click changes nothing, the running timer
        // goes on.
        if (!PopupMayStart(clicked))
            return;
        if (running)
            running->SetActive(false);
        clicked->SetActive(true);
    }
    // Comes before the layout because ReAlign does not refill an edit that has the focus and still
    // belongs to the running activity.
    EndInfoEditing();
    ReAlign();
}

// Remembers the project for the command and sets which actions are allowed. The popup call does
// not wait for a choice: the command arrives later through the action's signal and reads the
// remembered values.
void TProjectButtons::OpenProjectMenu(TProjectButton* tile, const QPoint* atScreen)
{
    if (!tile || !tile->Data())
        return;
    fMenuSerial = tile->Serial();
    fMenuData = tile->Data();
    const bool editor = PopupMayEditTime(tile->Data());
    for (QAction* action : fProjectMenu->actions()) {
        const int tag = action->data().toInt();
        if (tag == pmAddActivity || tag == pmToggleTimerInPast)
            action->setEnabled(editor);
        else if (tag == pmExport)
            action->setEnabled(fParent.ExportAvailable());
        else if (tag == pmCreateReport)
            action->setEnabled(fParent.ReportAvailable());
    }
    const QPoint topLeft =
        atScreen ? *atScreen : ProjectMenuTopLeft(*tile, fProjectMenu->sizeHint());
    fProjectMenu->popup(topLeft);
}

// The anchor is the left edge of the menu zone when the popup sits at the left and the tile's
// right edge otherwise; vertically it is S(26) below the tile's top for upper positions and the
// top itself for lower ones. The offset is fixed, so the taller running tile opens its menu at the
// same height as the others. The two flags are true for the right edge and the top edge.
QPoint TProjectButtons::ProjectMenuTopLeft(const TProjectButton& tile, const QSize& menu) const
{
    const int w = tile.width();
    switch (fParent.Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w - S(26), S(26))), menu, false, false);
    case dapTopRight:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w, S(26))), menu, true, false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w - S(26), 0)), menu, false, true);
    default:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w, 0)), menu, true, true);
    }
}

QPoint TProjectButtons::TaskMenuTopLeft(const QSize& menu) const
{
    const TAeroButton& b = *fbtnTask;
    switch (fParent.Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(0, b.height())), menu, false, false);
    case dapTopRight:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(b.width(), b.height())), menu, true, false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(0, 0)), menu, false, true);
    default:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(b.width(), 0)), menu, true, true);
    }
}

// Takes the project by serial because it may have gone since the menu opened. The rights are
// checked again here, so a direct call is bound by them as well as the menu.
void TProjectButtons::ProjectMenuCommand(int tag, int64_t serial, TProjectData* data)
{
    TProjectData* project = Resolve(serial, data);
    if (!project)
        return;
    // Kept in a local so that the code after a dialog reaches the root without going through this
    // object.
    THourvane* root = &fRoot;
    QPointer<TProjectButtons> self(this);
    switch (tag) {
    case pmOpenActivities:
        fParent.RaiseProperties(project);
        break;
    case pmExport:
        if (fParent.ExportAvailable())
            fParent.RaiseExport(project);
        break;
    case pmCreateReport:
        if (fParent.ReportAvailable())
            fParent.RaiseReport(project);
        break;
    case pmAddActivity: {
        auto* model = dynamic_cast<THourvaneProject*>(project);
        if (!model || !AddActivity || !PopupMayEditTime(project))
            return;
        THourvaneActivity* running = root->ActiveActivity();
        // The running activity will be ended at the chosen moment, so the user needs the right to
        // edit time in its project too.
        if (running && !PopupMayEditTime(running->Project()))
            return;
        const double notBefore = running ? running->StartTime() : 0;
        TPopupActivityChoice choice;
        QPoint place = fActivityWindowPosition;
        const bool started = AddActivity(place, *model, choice, notBefore);
        // The dialog's loop may have ended the popup, the project or the running activity.
        if (!self)
            return;
        // The window position is kept even when the dialog was cancelled.
        fActivityWindowPosition = place;
        if (!started)
            return;
        // The pointer from before the dialog may be dangling, so the project is fetched anew by
        // serial.
        model = root->ProjectBySerial(serial);
        if (!model)
            return;
        // The old activity ends at the very moment the new one starts, leaving neither gap nor
        // overlap. If the project is already running, it is ended and started again, which
        // separates this command from the toggle below.
        if (THourvaneProject* now = root->ActiveProject())
            now->SetActivePast(false, choice.Start);
        model->SetActivePast(true, choice.Start);
        // Task, status and description go in only if the project really became the running one. An
        // empty task or status leaves what the start has set, while the description is written
        // even when empty.
        if (root->ActiveProject() == model) {
            if (!choice.Task.isEmpty())
                model->UpdateTaskAndPrice(choice.Task);
            if (THourvaneActivity* activity = root->ActiveActivity();
                activity && !choice.Status.isEmpty()) {
                activity->SetStatus(choice.Status);
                activity->SetModified();
            }
            model->SetText(choice.Description);
        }
        if (self)
            ReAlign();
        break;
    }
    case pmToggleTimerInPast: {
        if (!SelectTime || !PopupMayEditTime(project))
            return;
        THourvaneActivity* running = root->ActiveActivity();
        if (running && !PopupMayEditTime(running->Project()))
            return;
        double time = Now();
        const double notBefore = running ? running->StartTime() : 0;
        QPoint place = fTimeWindowPosition;
        const bool chosen = SelectTime(time, place, notBefore);
        if (!self)
            return;
        fTimeWindowPosition = place;
        if (!chosen)
            return;
        project = Resolve(serial, serial ? nullptr : data);
        if (!project)
            return;
        THourvaneProject* now = root->ActiveProject();
        if (now)
            now->SetActivePast(false, time);
        // Toggling the running project only ends it. If A runs and 10:15 is chosen for B, A ends
        // and B starts at 10:15; chosen for A, it just ends then.
        if (project != now)
            project->SetActivePast(true, time);
        if (self)
            ReAlign();
        break;
    }
    default:
        break;
    }
}

// Runs on each layout with a running tile and before the menu opens, so an unchanged list keeps
// its actions. An empty list is rebuilt each time, which leaves the menu empty.
void TProjectButtons::BuildTaskMenu()
{
    TProjectData* active = ActiveProject();
    QStringList names;
    if (active)
        active->GetTaskList(names);
    if (names == fTaskNames && !fTaskPopupMenu->actions().isEmpty())
        return;
    fTaskNames = names;
    fTaskPopupMenu->clear();
    for (const QString& name : names) {
        QAction* action = fTaskPopupMenu->addAction(CaptionText(name));
        // Passes on the plain name rather than the caption made from it, so the project receives
        // the task as its own list gave it.
        connect(action, &QAction::triggered, this, [this, name] { TaskMenuClick(name); });
    }
}

// The compact button has room for little more than a letter: "Design" becomes "D...", and the
// tooltip carries the full name.
void TProjectButtons::ShowTaskCaption(const QString& task)
{
    fbtnTask->SetCaption(
        fLayout == ptlCompact && !task.isEmpty() ? task.left(1) + QStringLiteral("...") : task);
    fbtnTask->setToolTip(task);
    fbtnTask->FullRefresh();
}

void TProjectButtons::TaskButtonClick()
{
    BuildTaskMenu();
    fTaskPopupMenu->popup(TaskMenuTopLeft(fTaskPopupMenu->sizeHint()));
}

// Asks for the running project at the moment of the click; if the timer stopped while the menu was
// open, nothing changes.
void TProjectButtons::TaskMenuClick(const QString& task)
{
    TProjectData* active = ActiveProject();
    if (!active)
        return;
    active->UpdateTaskAndPrice(task);
    ShowTaskCaption(task);
}

void TProjectButtons::InfoEditChanged(const QString& text)
{
    if (fFilling)
        return;
    // Only into the activity the edit was filled from: after a switch the keys were meant
    // for the old one.
    TProjectData* active = ActiveProject();
    if (!active || fInfoActivity == 0 || fInfoActivity != RunningActivityID())
        return;
    active->SetText(text);
}

// Reached by Enter and by the action inside the edit. Typing has already been written key by key,
// so this writes the final text once more under the same check, and editing ends even if the
// activity has changed.
void TProjectButtons::InfoEditCommit()
{
    TProjectData* active = ActiveProject();
    if (active && fInfoActivity != 0 && fInfoActivity == RunningActivityID())
        active->SetText(fInfoEdit->text());
    EndInfoEditing();
}

// Giving up the focus also lets the next ReAlign refill the edit from the project.
void TProjectButtons::EndInfoEditing()
{
    fInfoEnter->setVisible(false);
    fInfoEdit->clearFocus();
    SetEditColor(*fInfoEdit, InfoRestColor);
}

// The mouse press is passed on so that the edit still places its cursor. Return and the keypad's
// Enter are consumed here and reach neither the edit nor the popup.
bool TProjectButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fInfoEdit) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The popup shows without taking the focus; a click into the edit asks for it so
            // the keys arrive.
            fParent.activateWindow();
            fInfoEdit->setFocus(Qt::MouseFocusReason);
            SetEditColor(*fInfoEdit, Qt::white);
            fInfoEnter->setVisible(true);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                InfoEditCommit();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
