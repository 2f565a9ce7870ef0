#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTimer;

// Where reports go; the program's entry sets them at start.
// The recipient of a mailed report; empty: no mail.
extern QString ErrorReportMailAddress;
// The file every report is appended to; empty: none.
extern QString ErrorLogFileName;
extern QString ErrorReportSubject;
// The report page with one "%s" where the short report goes; empty: no page.
extern QString ErrorReportURL;
// The program's version as the report names it.
extern QString ErrorReportAppVersion;

// One exception told: what the dialog shows, what the log keeps and what may be sent.
struct TExceptionReport
{
    // The message as shown, with a final ".".
    QString Message;
    // Message, class, address, version and the stack: what a sent report carries.
    QStringList ShortDetails;
    // ShortDetails, then system, processor, display, loaded modules, active controls.
    QStringList Details;

    // The message, a line break and the details: what the log and the clipboard get.
    QString Text() const;
};

// The report of an exception (null: one of unknown type).
TExceptionReport BuildExceptionReport(const std::exception* error);

// Appends a report to the log, written whole (a new file each time, mode 0600); a log past
// MaxExceptionLogBytes is first moved to "<log>.1", replacing the previous one.
constexpr qint64 MaxExceptionLogBytes = 1024 * 1024;
bool AppendExceptionLog(const QString& fileName, const QString& text, QString* error = nullptr);

// What Send hands on: the short report with the home folder written "~", cut at the last line
// end within MaxSentReportChars.
constexpr int MaxSentReportChars = 4000;
QString ReportTextToSend(const QStringList& shortDetails);
// The report page with the text as the one percent-encoded value of the query key that held
// "%s"; invalid when the template has none.
QUrl ErrorReportAddress(const QString& urlTemplate, const QString& text);
// "mailto:" the address with the subject and the text as its body.
QUrl ErrorReportMail(const QString& address, const QString& subject, const QString& text);

// Tells an exception: the report goes to stderr and the log at once, always; the dialog opens
// from a queued call (never inside the event that raised, a paint event say) unless one is
// open or about to open, in which case the log has it and the user sees the first.
void ShowException(std::exception_ptr error);

// The error report dialog: the message, a countdown that closes it after half a minute unless
// the user turns to it, the details on request and the send button when there is somewhere to
// send to.
class TExceptionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TExceptionDialog(TExceptionReport report, QWidget* parent = nullptr);
    ~TExceptionDialog() override;

    // The dialog showing, or null.
    static TExceptionDialog* Current();
    const TExceptionReport& Report() const { return fReport; }
    int SecondsLeft() const { return fTag; }
    bool DetailsVisible() const { return fDetailsVisible; }
    // Copies the report to the clipboard (Ctrl+C).
    void CopyReport();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void Timer1Timer();
    void DetailsBtnClick();
    void SendBtnClick();

private:
    void StopCountdown();
    void SetDetailsVisible(bool visible);

    TExceptionReport fReport;
    int fTag = 31;
    bool fDetailsVisible = false;
    int fCollapsedHeight = 0;
    int fFullHeight = 0;
    QLabel* Label1 = nullptr;
    QTextEdit* TextLabel = nullptr;
    QLabel* lbClose = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* DetailsBtn = nullptr;
    QPlainTextEdit* DetailsMemo = nullptr;
    QTimer* Timer1 = nullptr;
};
