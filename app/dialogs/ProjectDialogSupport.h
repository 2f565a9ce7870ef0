#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

class QBoxLayout;
class QPushButton;
class QWidget;
class THourvane;
class THourvaneProject;

// What the project dialogs share.

// Centres a dialog on Over's window when that is shown, else on the screen under the pointer.
void CentreProjectDialog(QDialog& dialog, QWidget* over);

// How a project dialog's "Import..." picks the project to copy from: the serial chosen among
// the offered ones (their serials in list order), or 0 for Cancel. Empty: the "Select Project"
// dialog asks the user; tests hand in their own answer.
using TSelectSourceProject = std::function<int64_t(const QList<int64_t>& offered)>;

// A dialog that edits one project. It holds the project by serial, never by pointer: its own
// questions and pickers run nested event loops in which the project may go.
class TProjectBoundDialog : public QDialog
{
public:
    explicit TProjectBoundDialog(QWidget* parent = nullptr, TSelectSourceProject selectSource = {})
        : QDialog(parent), fSelectSource(std::move(selectSource))
    {
    }

    // Binds the dialog to the project, fills it and runs it, OK off until something changes;
    // false without a project or when cancelled.
    bool ExecuteFor(THourvaneProject* aProject);
    // The bound project, or null once it is gone.
    THourvaneProject* Project() const;

protected:
    virtual void Fill() = 0;
    virtual QPushButton* OkButton() const = 0;
    THourvane* Root() const { return fRoot; }
    // The import's source among the other projects that Offer accepts; 0 when none is taken.
    int64_t SelectSource(const QString& prompt,
                         const std::function<bool(const THourvaneProject&)>& offer);
    int64_t ProjectSerial() const { return fProjectSerial; }

private:
    TSelectSourceProject fSelectSource;
    THourvane* fRoot = nullptr;
    int64_t fProjectSerial = 0;
};

// The buttons under a project dialog's grid.
struct TProjectGridButtons
{
    QPushButton* Add = nullptr;
    QPushButton* Delete = nullptr;
    QPushButton* Import = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
};
// Adds the row of them to Layout: "Add", "Delete" and "Import..." at the left, "OK" (the
// default) and "Cancel" at the right.
TProjectGridButtons AddProjectGridButtons(QDialog& dialog, QBoxLayout& layout);

// "Select Project": the other projects that Offer accepts, the first chosen; the serial of the
// one taken on OK, else 0 (also when the list was empty). Choose, when given, answers instead
// of the dialog; a serial it names that was not offered counts as Cancel.
int64_t SelectSourceProject(QWidget* parent, THourvane& root, int64_t exceptSerial,
                            const QString& prompt,
                            const std::function<bool(const THourvaneProject&)>& offer,
                            const TSelectSourceProject& choose = {});
