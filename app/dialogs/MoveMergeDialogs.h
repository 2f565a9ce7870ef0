#pragma once

#include "core/model/ProjectRoads.h"

#include <QDialog>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class THourvane;
class THourvaneActivityList;
class THourvaneProject;

// "Move activities": the project that receives copied or moved activities, an existing one the
// user may edit activities of, or a new one made through the new project dialog.
class TMoveActivitiesForm : public QDialog
{
    Q_OBJECT

public:
    TMoveActivitiesForm(THourvane& root, QWidget* parent = nullptr);

    // The target's serial, or 0. NewProject tells whether the dialog made it.
    static int64_t Execute(THourvane& root, int activityCount, THourvaneProject* sourceProject,
                           bool isCopy, bool& newProject, QWidget* parent = nullptr);

private:
    THourvane& fRoot;
    QLabel* lbText = nullptr;
    QRadioButton* rbExisting = nullptr;
    QRadioButton* rbNew = nullptr;
    QComboBox* cbProjects = nullptr;
    QPushButton* btnOK = nullptr;
};

// "Merge projects": the project another one is merged into, and whether only its open
// activities go.
class THourvaneMergeForm : public QDialog
{
    Q_OBJECT

public:
    THourvaneMergeForm(QWidget* parent = nullptr);

    // The target's serial, or 0; MergeOpenOnly untouched on Cancel.
    static int64_t Execute(THourvane& root, THourvaneProject* sourceProject, bool& mergeOpenOnly,
                           QWidget* parent = nullptr);

private:
    QLabel* lbText = nullptr;
    QComboBox* cbProjects = nullptr;
    QCheckBox* cbOpenOnly = nullptr;
};

// "Create invoice": which activities a new invoice takes. List is the selection going in and
// the activities to invoice coming out.
class TCreateInvoiceOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TCreateInvoiceOptionsDialog(THourvane& root, QWidget* parent = nullptr);

    static bool Execute(THourvane& root, THourvaneActivityList& list, bool allowSelectedActivities,
                        QWidget* parent = nullptr);

private:
    bool Collect();

    THourvane& fRoot;
    int64_t fProjectSerial = 0;
    THourvaneActivityList* fList = nullptr;
    std::vector<TActivityKey> fKeys;
    QRadioButton* rbSelected = nullptr;
    QRadioButton* rbProject = nullptr;
    QRadioButton* rbClient = nullptr;
    QRadioButton* rbAll = nullptr;
    QCheckBox* cbStart = nullptr;
    QCheckBox* cbEnd = nullptr;
    QDateEdit* dtpStart = nullptr;
    QDateEdit* dtpEnd = nullptr;
    QCheckBox* cbPartial = nullptr;
};
