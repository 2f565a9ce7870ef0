#pragma once

#include "app/dialogs/ProjectDialogSupport.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class THourvane;
class THourvaneProject;

// "Edit project tasks": whether a project uses the global tasks or a list of its own, and that
// list. The radio choices and the import change the project at once; grid edits only on OK.
// The project is kept by its serial: the dialog's loop may see it leave the model.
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
