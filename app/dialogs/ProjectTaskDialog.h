#pragma once

#include "app/dialogs/ProjectDialogSupport.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class THourvane;
class THourvaneProject;
class THourvaneTaskList;

// "Edit project tasks": whether a project uses the global tasks or a list of its own, and that
// list. The radio choices, the import and the grid edits are the dialog's own until OK; Cancel
// leaves the project as it was. The project is kept by its serial: the dialog's loop may see it
// leave the model.
class TProjectTaskEditDialog : public TProjectBoundDialog
{
    Q_OBJECT

public:
    explicit TProjectTaskEditDialog(QWidget* parent = nullptr,
                                    TSelectSourceProject selectSource = {});

    // Whether OK was pressed.
    // SelectSource: how "Import..." picks its source (empty: the user, in a dialog).
    static bool Execute(THourvaneProject* aProject, QWidget* parent = nullptr,
                        const TSelectSourceProject& selectSource = {});

    TFloatGrid* Grid() const { return fGrid; }
    // The project, looked up again; null once it left the model.

private:
    // Where a grid row came from: the task it showed when filled (its name and cloud id), so
    // that a rename on OK carries the activities along and the cloud keeps the task.
    struct TRowOrigin
    {
        QString Name;
        int32_t dbID = 0;
    };

    void Fill() override;
    // Shows Tasks in the grid, editable when Custom. Own: the tasks are the project's own
    // list, whose cloud ids the rows keep; copies (of the global list, of an import) have none.
    void ShowTasks(const THourvaneTaskList& tasks, bool custom, bool own);
    // The Price and VAT cells as they read now, for a refused entry to go back to.
    void RememberNumbers();
    // A typed Price or VAT that is no number: refused in words, the cell back to its number.
    bool RefuseNumber(int col, int row);
    QPushButton* OkButton() const override { return btnOK; }
    void UseGlobalTasks();
    void UseCustomTasks();
    void AddRow();
    void DeleteRows();
    void Import();
    void GridChanged();
    void Accept();
    void FitHeight();

    bool fFilling = false;
    // The list the dialog shows and OK gives the project: its own (true) or the global one.
    bool fCustom = false;
    // Per row from 1: the Price and VAT last taken.
    std::vector<std::pair<double, double>> fNumbers;
    std::vector<TRowOrigin> fOrigins; // slot n of column 0 names fOrigins[n - 1]
    QRadioButton* rbGlobal = nullptr;
    QRadioButton* rbCustom = nullptr;
    TFloatGrid* fGrid = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
