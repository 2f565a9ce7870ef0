#pragma once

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
// were, before the pairs.
class TProjectAttrEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TProjectAttrEditDialog(QWidget* parent = nullptr);

    static bool Execute(THourvaneProject* aProject, QWidget* parent = nullptr);
    bool ExecuteFor(THourvaneProject* aProject);

    // The attribute text the grid stands for: the tags as they were, then the pairs in row
    // order.
    QString AttributeText() const;
    TFloatGrid* Grid() const { return fGrid; }
    THourvaneProject* Project() const;

private:
    void Fill();
    void AddRow();
    void DeleteRows();
    void Import();
    void UpdateButtons();

    THourvane* fRoot = nullptr;
    int64_t fProjectSerial = 0;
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
