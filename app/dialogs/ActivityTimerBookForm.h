#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TDateTimePickerEx;
class THourvaneProject;

// What the user chose in "Add activity": the activity to start.
struct TActivityChoice
{
    double Start = 0;
    QString Task;
    QString Status;
    QString Description;
};

// "Add activity": a start time, a task, a status and a description for an activity of a
// project that starts running.
class TActivityTimerBookForm : public QDialog
{
    Q_OBJECT
public:
    explicit TActivityTimerBookForm(QWidget* parent = nullptr);

    // Fills the choices from the project (its tasks, the statuses, its last activity), shows
    // the dialog and, when "Start" confirmed it, leaves the choice in Choice. The start opens at
    // the present moment; "Start" takes only a start that is not blank, not more than a second
    // after the present moment and not before NotBefore when that is given (not 0). The
    // project is read before the dialog shows and not touched afterwards. WindowPos as in
    // TSelectTimeForm::Execute.
    bool Execute(QPoint& windowPos, const THourvaneProject& project, TActivityChoice& choice,
                 double notBefore = 0);

private Q_SLOTS:
    void Button1Click();

private:
    // Keeps end, start and duration in step while an end is in use.
    void dtpStartChange(QWidget* sender);
    void UpdateEndEnabled();

    double fNotBefore = 0;
    bool fLinking = false;
    QLabel* Image1 = nullptr;
    QLabel* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    TDateTimePickerEx* dtpStart = nullptr;
    QLabel* Label2 = nullptr;
    TDateTimePickerEx* dtpEnd = nullptr;
    QLabel* Label3 = nullptr;
    QTimeEdit* dtpDuration = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* cbActivity = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbStatus = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edDescription = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
