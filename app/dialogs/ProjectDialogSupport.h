#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;
class THourvane;
class THourvaneProject;

// What the project dialogs share.

// Centres a dialog on Over's window when that is shown, else on the screen under the pointer.
void CentreProjectDialog(QDialog& dialog, QWidget* over);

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
// one taken on OK, else 0 (also when the list was empty).
int64_t SelectSourceProject(QWidget* parent, THourvane& root, int64_t exceptSerial,
                            const QString& prompt,
                            const std::function<bool(const THourvaneProject&)>& offer);
// Tests answer the selection instead of a user: the serial chosen among the offered ones
// (their serials in list order), or 0 for Cancel.
std::function<int64_t(const QList<int64_t>& offered)>& SelectSourceProjectHook();
