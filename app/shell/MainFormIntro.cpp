/*
 * Fills the intro tour from a fixed table, matching each row to a widget of the window by object
 * name. A row becomes either a step at a control or a step at a grid column, and a step the tour
 * already holds is pointed at the new widget instead of being added twice. The seen marks are read
 * last, once the steps exist. A separate function sets the shared balloon fonts and width and the
 * tour's pictures.
 */
#include "app/shell/MainFormIntro.h"

#include "controls/IconsUnit.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGrid.h"

#include <QWidget>

#include <memory>

namespace {

// One row of the table. ValueName decides the kind: null makes a control step, anything else a
// grid step, for which the two offsets are not used.
struct TIntroStep
{
    const char* Group;
    const char* Title;
    const char* Text;
    // The control's given name; for a grid step the grid's.
    const char* Target;
    // A grid step points at the column of this value name.
    const char* ValueName;
    TJvBalloonPosition Stem;
    int OffsetX;
    int OffsetY;
};

// Group and Title together identify a step, so the pair must be unique: a second row with the same
// pair would find the first row's step and retarget it. Target must equal the widget's object name
// exactly, or the row is skipped.
const TIntroStep IntroSteps[] = {
    {"Project", "Add new project", "Press here to start a new project", "btnAddProject", nullptr,
     bpRightUp, 0, 4},
    {"Project", "Project name", "You can change the project name directly in this box", "Edit1",
     nullptr, bpRightUp, 10, 5},
    {"Project", "Project image", "Click on the project image to browse for a new project image",
     "ImgProject", nullptr, bpRightUp, 0, 1},
    {"Project", "Project color",
     "Select the project color here. Note: this will be the color of the timer tray icon also.",
     "ColorPickerButton1", nullptr, bpRightUp, 0, 1},
    {"Project", "Activity table", "In this table the project activities can be managed",
     "pgHourTable", nullptr, bpLeftUp, 20, 20},
    {"Project", "Add and delete activity", "Activities can be added or removed by these buttons",
     "btnAddActivity", nullptr, bpRightUp, 0, 4},
    {"Project", "Show inactive activity",
     "Closed activities are hidden by default. This button allows you to show the closed "
     "activities",
     "btnHideInactive", nullptr, bpRightUp, 0, 4},
    {"Report", "Projects", "This returns to the project window.", "btnProjects", nullptr, bpAuto, 0,
     0},
    {"ProjectGrid", "Duration",
     "You can also enter the duration of the activity, the end time will be changed accordingly",
     "pgHourTable", "Duration", bpAuto, 0, 0},
    {"ProjectGrid", "Status",
     "Select the status of the activity. When the status is set to closed, the activity will be "
     "hidden. You can add additional statuses in the settings page.",
     "pgHourTable", "Status", bpAuto, 0, 0},
    {"Project", "Help hints",
     "This activates the interactive help hints, so you get a help hint when you hover over "
     "each item on the screen.",
     "btnHelp", nullptr, bpLeftDown, 0, 0},
};

// Returns a plain pointer to an item the tour goes on owning, or null when no step has both
// strings.
TQuickHelpIntroItem* FindStep(TQuickHelpIntro& tour, const QString& group, const QString& title)
{
    for (const auto& item : tour.Items())
        if (item->Group == group && item->Title == title)
            return item.get();
    return nullptr;
}

} // namespace

int CreateMainFormIntro(TQuickHelpIntro& tour, QWidget& window, TTreeFilerNode* seen)
{
    int placed = 0;
    for (const TIntroStep& step : IntroSteps) {
        const QString group = QString::fromLatin1(step.Group);
        const QString title = QString::fromLatin1(step.Title);
        const QString text = QString::fromLatin1(step.Text);
        const QString target = QString::fromLatin1(step.Target);
        TQuickHelpIntroItem* existing = FindStep(tour, group, title);
        if (step.ValueName) {
            auto* grid = window.findChild<TFloatGrid*>(target);
            // A skipped row is not counted. With all 11 targets present the result is 11; without
            // pgHourTable it is 8, because the "Activity table" row and both grid rows point
            // there.
            if (!grid)
                continue;
            // The cast gives null for a step not found as well as for one of the other kind, and
            // both lead to a new step.
            if (auto* item = dynamic_cast<TQuickHelpIntroFloatGridItem*>(existing)) {
                item->FloatGrid = grid;
            } else {
                tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
                    group, title, text, grid, QString::fromLatin1(step.ValueName), step.Stem));
            }
        } else {
            QWidget* control = window.findChild<QWidget*>(target);
            if (!control)
                continue;
            if (auto* item = dynamic_cast<TQuickHelpIntroControlItem*>(existing)) {
                item->Control = control;
                // A hint the control already has is kept. An empty one becomes text, tilde, title,
                // as in "This returns to the project window.~Projects".
                if (control->toolTip().isEmpty())
                    control->setToolTip(text + QLatin1Char('~') + title);
            } else {
                tour.Add(std::make_unique<TQuickHelpIntroControlItem>(
                    group, title, text, control, step.Stem, step.OffsetX, step.OffsetY));
            }
        }
        ++placed;
    }
    // Read after the loop, since the marks can only go to steps that are already in the tour.
    if (seen)
        tour.ReadFromFiler(*seen);
    return placed;
}

void SetUpHelpLook(TQuickHelpIntro& tour)
{
    QFont message(QStringLiteral("Segoe UI Light"), ScaleFontSize(11));
    // Set before the assignment below, because the balloon font receives a copy and later changes
    // to the local one would not reach it.
    message.setStyleStrategy(QFont::PreferQuality);
    BalloonMessageFont() = message;
    QFont header(QStringLiteral("Segoe UI Light"), ScaleFontSize(18));
    header.setStyleStrategy(QFont::PreferQuality);
    BalloonHeaderFont() = header;
    BalloonMaxWidth = ScaleSizeToDPI(300);
    // The tour keeps only a pointer, so the icon library's list must outlive it; the default index
    // is looked up in the same library.
    tour.Images = &GetIconLibrary().LargeImageList();
    tour.DefaultImageIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("Help"));
}
