#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// "Please wait..." while a synchronous cloud call takes longer than a moment. Shown
// application-modal, so no window takes input meanwhile; nested waits share it through a
// showing count and it hides when the outermost ends.
class THVANWaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit THVANWaitDialog(QWidget* parent = nullptr);

    QLabel* Label() const { return fLabel; }
    QProgressBar* ProgressBar() const { return fBar; }
    // Nested showings.
    int ShowCount() const { return fShowCount; }

private:
    friend void ShowWaitDialog();
    friend void HideWaitDialog();

    QLabel* fLabel;
    QProgressBar* fBar;
    int fShowCount = 0;
};

// Creates the dialog on first use, counts one showing more and shows it, centred on the active
// window.
void ShowWaitDialog();
// Counts one showing less; hides the dialog at 0.
void HideWaitDialog();
// The dialog when it exists.
THVANWaitDialog* WaitDialog();
// The unit's end.
void FreeWaitDialog();
