#pragma once

#include <QDialog>

class QLabel;
class TVistaProBar;

// "Please wait..." while a synchronous cloud call takes longer than a moment. Shown
// application-modal, so no window takes input meanwhile; nested waits share it through a
// showing count and it hides when the outermost ends.
class THVANWaitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit THVANWaitDialog(QWidget* parent = nullptr);

    QLabel* Label() const { return fLabel; }
    // The kit's glossy bar, a marquee while the dialog shows.
    TVistaProBar* ProgressBar() const { return fBar; }
    // Nested showings.
    int ShowCount() const { return fShowCount; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend void ShowWaitDialog();
    friend void HideWaitDialog();

    QLabel* fLabel;
    TVistaProBar* fBar;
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
