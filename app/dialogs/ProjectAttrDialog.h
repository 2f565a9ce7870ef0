#pragma once

#include "app/dialogs/ProjectDialogSupport.h"

#include <QDialog>
#include <QStringList>
#include <cstdint>

class QLabel;
class QPushButton;
class TFloatGrid;
class THourvane;
class THourvaneProject;

// "Edit project attributes": a project's "name=value" entries as a grid. Entries without "="
// are tags of the settings drop-down; they are shown below the grid and written back as they
// were, before the pairs. The import, like the grid, changes the project only on OK.
class TProjectAttrEditDialog : public TProjectBoundDialog
{
    Q_OBJECT

public:
    explicit TProjectAttrEditDialog(QWidget* parent = nullptr,
                                    TSelectSourceProject selectSource = {});

    // SelectSource: how "Import..." picks its source (empty: the user, in a dialog).
    static bool Execute(THourvaneProject* aProject, QWidget* parent = nullptr,
                        const TSelectSourceProject& selectSource = {});

    // The attribute text the grid stands for: the tags as they were, then the pairs in row
    // order.
    QString AttributeText() const;
    TFloatGrid* Grid() const { return fGrid; }

private:
    void Fill() override;
    // Shows the entries of an attribute text.
    void ShowAttributes(const QString& attributes);
    QPushButton* OkButton() const override { return btnOK; }
    void AddRow();
    void DeleteRows();
    void Import();
    void UpdateButtons();

    bool fFilling = false;
    QStringList fTags;
    TFloatGrid* fGrid = nullptr;
    QLabel* lbTags = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
