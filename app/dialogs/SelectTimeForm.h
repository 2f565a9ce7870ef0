#pragma once

#include <QDialog>
#include <QPoint>
#include <memory>

namespace Ui {
class TSelectTimeForm;
}

// "Select time": when a project switch happened, some minutes or hours before a given moment
// or at a time of day, for a timer started or stopped after the fact. A Designer form.
class TSelectTimeForm : public QDialog
{
    Q_OBJECT
public:
    // Asks for the moment. Time is the moment to count back from (normally now); the result
    // lies no more than a second after the present moment, and not before NotBefore when that
    // is given (not 0): the start of the activity a stop would end. True with the moment in
    // Time; false (cancelled) leaves it. WindowPos is the caller's remembered place, (-1, -1)
    // for none; a move of the dialog is stored there.
    static bool Execute(double& time, QPoint& windowPos, double notBefore = 0,
                        QWidget* parent = nullptr);

private Q_SLOTS:
    void Button1Click();

private:
    explicit TSelectTimeForm(QWidget* parent);
    ~TSelectTimeForm() override;
    // The moment the choice stands for, from the given time, at the present moment.
    double ChosenTime(double now) const;

    double fTime = 0;
    double fNotBefore = 0;
    // The form (SelectTimeForm.ui): the choices, their edits and the two buttons.
    std::unique_ptr<Ui::TSelectTimeForm> fUi;
};
