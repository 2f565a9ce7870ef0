#pragma once

#include <QDialog>
#include <QString>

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
    // What the box says it waits for, on one line: the box grows to the text (a very long one
    // is shortened in its middle) and the bar with it.
    void SetText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend void ShowWaitDialog();
    friend void HideWaitDialog();
    friend void PrepareWaitDialog();

    QLabel* fLabel;
    TVistaProBar* fBar;
    int fShowCount = 0;
};

// What the waits of one road say they wait for ("Refreshing Alpha from the cloud..."), for
// the life of a scope; outside every scope a wait says "Waiting for active sync to complete".
// Scopes nest: the innermost names the wait.
class THVANWaitTopic
{
public:
    explicit THVANWaitTopic(const QString& text);
    ~THVANWaitTopic();
    THVANWaitTopic(const THVANWaitTopic&) = delete;
    THVANWaitTopic& operator=(const THVANWaitTopic&) = delete;

private:
    QString fPrevious;
};

// How long a waiting call on the main thread goes without its box: a quick answer flashes
// nothing, a slow one is seen to be waited for within half a second.
int WaitDialogDelayMs();

// Makes the dialog ready to show without showing it: made on first use, its text, size and
// place set, its window created, so that showing it later costs only the showing.
void PrepareWaitDialog();
// Creates the dialog on first use, counts one showing more and shows it, centred on the
// program's window the user works in (the main window, also under its drop-downs and
// dialogs), else on the screen; it opens where it stays.
void ShowWaitDialog();
// Counts one showing less; hides the dialog at 0.
void HideWaitDialog();
// The dialog when it exists.
THVANWaitDialog* WaitDialog();
// The unit's end.
void FreeWaitDialog();
