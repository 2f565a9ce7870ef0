#pragma once

#include "core/services/UpdateCheck.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The software index the program checks; empty in a build without one (no checker then).
// Tests point it at their own server.
extern QString HourvaneUpdateURL;

// The update checker: runs the check on a worker thread and hands what it found to the main
// thread, where the window's bar or the dialog shows it. A new Execute ends the check still
// running, whose result is then never shown. The program never downloads or starts an
// installer: an update opens its web page in the browser, and the program runs on.
class TUpdate : public QObject
{
    Q_OBJECT

public:
    explicit TUpdate(QObject* parent = nullptr);
    ~TUpdate() override;

    QString SoftwareURL;
    QString SoftwareKey = QStringLiteral("HVAN1");
    // "Updater.xml": the support messages already shown.
    QString ConfigFile;
    QString EXEVersion;
    TUpdateUserType UserType = utFull;
    bool UsePHPDownload = true;
    QString Suffix64;

    // The check with these options; the dialog or OnUpdateAvailable follow on the main thread.
    void Execute(TUpdateOptions options);
    // Whether a check runs.
    bool Running() const { return fRunning; }
    const TUpdateCheck& LastCheck() const { return fLast; }
    TUpdateResult UpdateResult() const { return fLast.Result; }

    // The automatic checks' news (neither uoShowAlways nor uoDownload): the window shows its
    // bar and balloon. OpenDialog starts true; the window clears it.
    std::function<void(const TUpdateCheck& check, bool& openDialog)> OnUpdateAvailable;
    // Tests answer the dialog instead of showing it (null: modal dialog).
    std::function<void(class TUpdateForm& form)> OnFormShown;

    // Reads and writes "Updater.xml" (main thread).
    TUpdateState ReadState() const;
    bool WriteState(const TUpdateState& state) const;
    // Opens where the update of a check is had; false when it names no web page or no browser
    // takes it (then a box over Parent says so).
    static bool OpenUpdatePage(const TUpdateCheck& check, QWidget* parent = nullptr);

Q_SIGNALS:
    // A check ended (shown or not).
    void Completed();

private:
    void DialogStep(const TUpdateCheck& check, TUpdateOptions options);

    uint64_t fGeneration = 0;
    std::shared_ptr<std::atomic<bool>> fCancel;
    bool fRunning = false;
    TUpdateCheck fLast;
};

// The update dialog: what is new or that all is current, the details (versions, changes,
// download page) and a support message when there is one. Server texts show as plain text;
// only web addresses open.
class TUpdateForm : public QDialog
{
    Q_OBJECT

public:
    TUpdateForm(const TUpdateCheck& check, TUpdateOptions options, QWidget* parent = nullptr);

    bool DetailsOpen() const;
    void SetDetailsOpen(bool open);
    QString DownloadAddress() const { return fDownload; }
    QString SupportAddress() const { return fSupport; }

private:
    TUpdateCheck fCheck;
    QString fDownload;
    QString fSupport;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* AeroButton1 = nullptr;
    QPushButton* AeroButton2 = nullptr;
    QPushButton* AeroButton3 = nullptr;
    QWidget* OrvikRollUp1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* pnlMessage = nullptr;
};

// The bar at the top of the main window that announces an update or a support message.
class TUpdateBar : public QWidget
{
    Q_OBJECT

public:
    explicit TUpdateBar(QWidget* parent = nullptr);
    // An update: its text + " Install the new version?" and "Update Hourvane."; a message
    // alone: its caption and "More information..." only.
    void ShowCheck(const TUpdateCheck& check);
    QString Caption() const;

Q_SIGNALS:
    void InstallClicked();
    void InfoClicked();
    // The close button: the bar hides itself.
    void Closed();

private:
    QLabel* fCaption = nullptr;
    QPushButton* btnInstallUpdate = nullptr;
    QPushButton* btnUpdateInfo = nullptr;
    QPushButton* BtnClose = nullptr;
};
