/*
 * Turns a caught exception into a report, records it, and offers it to the user in a dialog that
 * closes itself when its countdown runs out. ShowException builds the report, prints it to stderr,
 * appends it to the log when one is named, and then queues at most one dialog on the application's
 * event loop. The report has two forms: the full details are logged, shown and copied, while the
 * short ones are what the Send button passes to a web address or a mail program. The globals below
 * configure this, and the dialog reads the two destinations while it is being built, so they must
 * be set by then.
 */
#include "app/dialogs/ExceptionDlg.h"

#include "core/services/Languages.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/ExceptionStack.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>

#include <link.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Used only while ErrorReportURL is empty. With both empty the dialog hides its Send button.
QString ErrorReportMailAddress;
// Empty means no log file; the report still goes to stderr.
QString ErrorLogFileName;
QString ErrorReportSubject = QStringLiteral("Orvik Error Report");
// A template whose query holds an item with the value "%s", which the report replaces. It takes
// precedence over the mail address.
QString ErrorReportURL;
QString ErrorReportAppVersion;

namespace {

// Becomes null by itself when the closed dialog is deleted, so a later exception can open a new
// one.
QPointer<TExceptionDialog> gShown;
// Covers the gap between queueing the dialog and building it, so a burst of exceptions queues one
// dialog, not several.
bool gOpening = false;
// Held only while a report is built, printed and logged. It is cleared before the dialog is
// queued, so exceptions raised while the dialog is open still reach the log.
bool gReporting = false;

// Fallback is UTF-8 and stands in when the language table gives an empty text for the id.
QString DialogString(int id, const char* fallback)
{
    const QString text = GetLanguageString(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString Separator()
{
    return QString(100, QLatin1Char('-'));
}

QString ApplicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Hourvane") : name;
}

// /proc/cpuinfo repeats a block for each logical processor: the "processor" lines are counted, and
// model and clock come from the first block that has them. Eight blocks with "cpu MHz : 2400.123"
// end in "2400 MHz x 8". If the file cannot be opened, the line says "unknown", 0 MHz and x 0.
QString ProcessorLine()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    QString model;
    QString mhz;
    int count = 0;
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : cpuinfo.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
            // Everything after the first colon, so a value that itself holds colons stays whole.
            const QString value = line.section(QLatin1Char(':'), 1).trimmed();
            if (key == QLatin1String("processor"))
                ++count;
            else if (key == QLatin1String("model name") && model.isEmpty())
                model = value;
            else if (key == QLatin1String("cpu MHz") && mhz.isEmpty())
                mhz = value.section(QLatin1Char('.'), 0, 0);
        }
    }
    // All five texts go in through one arg call, so a "%1" inside a model name is not taken for a
    // place to fill.
    return QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
        .arg(model.isEmpty() ? QStringLiteral("unknown") : model,
             QSysInfo::currentCpuArchitecture(), mhz.isEmpty() ? QStringLiteral("0") : mhz,
             QStringLiteral("x %1").arg(count), QString());
}

QStringList ModuleLines()
{
    struct TModule
    {
        quintptr Address;
        QString Path;
    };
    std::vector<TModule> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* list = static_cast<std::vector<TModule>*>(data);
            // The loader reports the main program with an empty name; its own file path stands in.
            QString path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
            if (path.isEmpty())
                path = QCoreApplication::applicationFilePath();
            list->push_back({static_cast<quintptr>(info->dlpi_addr), path});
            // Zero continues the walk; any other value would end it after this module.
            return 0;
        },
        &modules);
    std::sort(modules.begin(), modules.end(),
              [](const TModule& a, const TModule& b) { return a.Address < b.Address; });
    QStringList lines{QStringLiteral("List of loaded modules:")};
    for (const TModule& module : modules) {
        // Hexadecimal, padded to at least 8 digits: 0x1000 gives "[00001000]", and a longer
        // address is not cut. The path is filled in last, so percent signs in it are left alone.
        lines << QStringLiteral("[%1] %2")
                     .arg(module.Address, 8, 16, QLatin1Char('0'))
                     .arg(module.Path);
        // Eleven spaces are the width of "[00001000] ", which puts this text under the path when
        // the address has 8 digits.
        lines << QString(11, QLatin1Char(' ')) + QStringLiteral("(no version info)");
    }
    return lines;
}

// Walks from the focused widget up through its parents, innermost first. The list brings its own
// closing separator, so without a focused widget neither heading nor separator appears.
QStringList ActiveControlLines()
{
    QWidget* control = QApplication::focusWidget();
    if (!control)
        return {};
    QStringList lines{QStringLiteral("Active Controls hierarchy:")};
    for (QWidget* w = control; w; w = w->parentWidget())
        lines << QStringLiteral("%1 \"%2\"")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    lines << Separator();
    return lines;
}

} // namespace

// The full form, used for stderr, the log and the clipboard. Sending goes through ReportTextToSend
// and the short details instead.
QString TExceptionReport::Text() const
{
    return Message + QLatin1Char('\n') + Details.join(QLatin1Char('\n'));
}

// A null Error stands for a thrown object that is not a std::exception: the report then has a
// general message and no address or stack list.
TExceptionReport BuildExceptionReport(const std::exception* error)
{
    TExceptionReport report;
    QString message =
        error ? QString::fromUtf8(error->what()) : QStringLiteral("Unknown exception");
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // "File not found" becomes "File not found."; a message that already ends in a full stop is
    // unchanged.
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    report.Message = message;

    QStringList& lines = report.ShortDetails;
    lines << QStringLiteral("Exception message: %1").arg(message);
    lines << QStringLiteral("Exception class: %1")
                 .arg(error ? ExceptionClassName(*error) : QStringLiteral("(unknown)"));
    // The first stack line also supplies the exception address: from "[0040A1B2] name" the part
    // before "]" is taken and its leading bracket dropped, leaving "0040A1B2".
    const QStringList stack = error ? ExceptionStackLines(*error) : QStringList();
    if (!stack.isEmpty())
        lines << QStringLiteral("Exception address: %1")
                     .arg(stack.first().section(QLatin1Char(']'), 0, 0).mid(1));
    if (!ErrorReportAppVersion.isEmpty())
        lines << QStringLiteral("Application version: %1").arg(ErrorReportAppVersion);
    lines << Separator();
    if (!stack.isEmpty()) {
        // The clock is read once, so date and time cannot fall on different sides of midnight.
        const double now = Now();
        lines << QStringLiteral("Stack list, generated %1 %2")
                     .arg(SerialToDate(now).toString(QStringLiteral("dd-MM-yyyy")),
                          SerialToTime(now).toString(QStringLiteral("hh:mm:ss")));
        lines << stack;
        lines << Separator();
    }

    // A copy taken at this point: a line added to the short details later would be absent here,
    // and what is added to Details from here on is not part of the text that is sent.
    report.Details = report.ShortDetails;
    report.Details << QStringLiteral("System   : %1 %2, Version: %3, Build: %4, \"%5\"")
                          .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                               QSysInfo::kernelVersion(), QSysInfo::buildAbi(),
                               QSysInfo::currentCpuArchitecture());
    report.Details << ProcessorLine();
    // There is no primary screen without a GUI application; the line is then left out.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        report.Details << QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                              .arg(screen->geometry().width())
                              .arg(screen->geometry().height())
                              .arg(screen->depth());
    report.Details << Separator();
    report.Details << ModuleLines();
    report.Details << Separator();
    report.Details << ActiveControlLines();
    return report;
}

// Appends by writing the old content and the new text together as one file. The size is checked
// before the text is added, so the log may pass MaxExceptionLogBytes by one report before the next
// call rotates it. On failure it returns false, with Error passed to the file helpers for the
// reason.
bool AppendExceptionLog(const QString& fileName, const QString& text, QString* error)
{
    QByteArray old;
    const QFileInfo info(fileName);
    if (info.exists()) {
        if (info.size() >= MaxExceptionLogBytes) {
            const QString rotated = fileName + QStringLiteral(".1");
            // QFile::rename does not overwrite an existing file, so the previous ".1" has to go
            // first. One older generation is kept.
            QFile::remove(rotated);
            // After a successful rename Old stays empty and a new log begins. If the rename fails,
            // the oversized log is read and extended instead, so its content is kept.
            if (!QFile::rename(fileName, rotated) && !ReadWholeFile(fileName, old, error))
                return false;
        } else if (!ReadWholeFile(fileName, old, error)) {
            // Going on with Old empty would replace the existing log with this single report.
            return false;
        }
    }
    old += text.toUtf8();
    // The next report then starts on a line of its own.
    if (!old.endsWith('\n'))
        old += '\n';
    return WriteFileAtomic(fileName, old, TFileMode::fmPrivate, error);
}

// Shortens the report for sending: the home directory becomes "~", and the length is held to
// MaxSentReportChars.
QString ReportTextToSend(const QStringList& shortDetails)
{
    QString text = shortDetails.join(QLatin1Char('\n'));
    const QString home = QDir::homePath();
    // A home of "/" would turn every slash in the report into "~".
    if (home.size() > 1)
        text.replace(home, QStringLiteral("~"));
    if (text.size() > MaxSentReportChars) {
        // Searches backwards from the limit for a line end, so the cut falls between lines. With a
        // limit of 10 and line ends at 4 and 9, the first 9 characters stay. A text with no line
        // end to cut at is cut at the limit itself.
        const qsizetype end = text.lastIndexOf(QLatin1Char('\n'), MaxSentReportChars);
        text.truncate(end > 0 ? end : MaxSentReportChars);
    }
    return text;
}

// Puts the report into the template's query: "app=x&text=%s" with the report "a&b" gives
// "app=x&text=a%26b". A template without "?", with an unusable base or without a "%s" item gives
// an invalid address, which SendBtnClick checks for.
QUrl ErrorReportAddress(const QString& urlTemplate, const QString& text)
{
    const qsizetype question = urlTemplate.indexOf(QLatin1Char('?'));
    if (question < 0)
        return {};
    QUrl url(urlTemplate.left(question), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    QUrlQuery query;
    bool placed = false;
    const QStringList items = urlTemplate.mid(question + 1).split(QLatin1Char('&'));
    QStringList parts;
    for (const QString& item : items) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString value = item.section(QLatin1Char('='), 1);
        // The whole value must be "%s"; "text=x%s" does not count. The first match takes the
        // report.
        if (value == QLatin1String("%s") && !placed) {
            // Encoded here, so "&", "=", "#" and "+" of the report stay in its value.
            parts << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(text));
            placed = true;
        } else {
            parts << item;
        }
    }
    if (!placed)
        return {};
    // The report is already encoded. Strict parsing makes the address invalid if the template's
    // own items are malformed, rather than repairing them.
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

// Builds a mailto address with subject and body. Both are percent-encoded, so an "&" in them does
// not begin a new field and line breaks survive.
QUrl ErrorReportMail(const QString& address, const QString& subject, const QString& text)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    // The prompt and empty lines come before the report, leaving the user room to write at the top
    // of the mail.
    const QString body = DialogString(41155, "[Please type additional information here, like "
                                             "what sequence of actions resulted in this error]") +
                         QStringLiteral("\n\n\n") + text;
    url.setQuery(QStringLiteral("subject=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                 QUrl::StrictMode);
    return url;
}

// Error must hold an exception, since rethrowing a null pointer is undefined. A call that is not
// nested in another one prints and logs its report, even when no dialog follows.
void ShowException(std::exception_ptr error)
{
    // A fault inside the report itself must not come round again.
    if (gReporting)
        return;
    gReporting = true;
    TExceptionReport report;
    // The inner handlers tell a std::exception from anything else. An exception thrown inside one
    // handler is not caught by the handler next to it, so the outer try is what catches a failure
    // while the report is being built.
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            report = BuildExceptionReport(&e);
        } catch (...) {
            report = BuildExceptionReport(nullptr);
        }
    } catch (...) {
        // The failed assignment left the details empty; this message alone is reported.
        report.Message = QStringLiteral("Unknown exception.");
    }
    const QByteArray text = report.Text().toUtf8();
    std::fprintf(stderr, "hourvane: %s\n", text.constData());
    if (!ErrorLogFileName.isEmpty()) {
        QString reason;
        if (!AppendExceptionLog(ErrorLogFileName, report.Text(), &reason))
            std::fprintf(stderr, "hourvane: the error log %s cannot be written: %s\n",
                         qPrintable(ErrorLogFileName), qPrintable(reason));
    }
    gReporting = false;
    // Without a QApplication there is nothing to show a dialog with, and a dialog that is open or
    // on its way is enough; the report has been printed by now either way.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || gShown || gOpening)
        return;
    gOpening = true;
    // The dialog is built later, from the event loop of the application object's thread, not in
    // the middle of exception handling. The report is captured by copy because the local one is
    // gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [report] {
            gOpening = false;
            if (gShown)
                return;
            auto* dialog = new TExceptionDialog(report);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Set before the dialog is shown, so an exception raised while it appears does not
            // queue a second one.
            gShown = dialog;
            QApplication::beep();
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
        },
        Qt::QueuedConnection);
}

// --- The dialog ---

TExceptionDialog::TExceptionDialog(TExceptionReport report, QWidget* parent)
    : QDialog(parent), fReport(std::move(report))
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // The dialog is opened with show, which returns at once; the modality is what keeps input from
    // the other windows meanwhile.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("%1 - application error").arg(ApplicationTitle()));
    setMinimumWidth(ScaleSizeToDPI(200));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, ScaleSizeToDPI(8));
    layout->setSpacing(ScaleSizeToDPI(8));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    // Window colours the panel and its labels, Base the message's text edit, so both are needed
    // for one white area.
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    top->setPalette(white);
    auto* topLayout = new QGridLayout(top);
    const int margin = ScaleSizeToDPI(12);
    topLayout->setContentsMargins(margin, margin, margin, margin);
    topLayout->setHorizontalSpacing(ScaleSizeToDPI(15));
    auto* image = new QLabel(top);
    image->setObjectName(QStringLiteral("Image1"));
    const int iconSize = ScaleSizeToDPI(32);
    image->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize, iconSize));
    image->setAlignment(Qt::AlignTop);
    topLayout->addWidget(image, 0, 0, 3, 1);
    Label1 = new QLabel(
        QStringLiteral("An error occured while executing %1.").arg(ApplicationTitle()), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    // An application name with markup characters is shown as written.
    Label1->setTextFormat(Qt::PlainText);
    QFont headline = Label1->font();
    headline.setBold(true);
    Label1->setFont(headline);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
    Label1->setPalette(blue);
    topLayout->addWidget(Label1, 0, 1);
    // A text edit rather than a label: long messages scroll, and the text can be selected.
    TextLabel = new QTextEdit(top);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setReadOnly(true);
    TextLabel->setAcceptRichText(false);
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setPalette(white);
    TextLabel->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    TextLabel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextLabel->setPlainText(fReport.Message);
    TextLabel->setToolTip(DialogString(41154, "Use Ctrl+C to copy the report to the clipboard"));
    TextLabel->document()->setDocumentMargin(0);
    // Room for five lines: a line spacing of 16 gives a height of 82.
    const int lineHeight = TextLabel->fontMetrics().lineSpacing();
    TextLabel->setFixedHeight(lineHeight * 5 + 2);
    TextLabel->setMinimumWidth(ScaleSizeToDPI(380));
    topLayout->addWidget(TextLabel, 1, 1);
    lbClose = new QLabel(top);
    lbClose->setObjectName(QStringLiteral("lbClose"));
    QPalette grey = lbClose->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    lbClose->setPalette(grey);
    topLayout->addWidget(lbClose, 2, 1);
    layout->addWidget(top);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(margin, 0, margin, 0);
    Button1 = new QPushButton(DialogString(41153, "&Send"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Only the part before the first "|" serves as the tooltip.
    Button1->setToolTip(DialogString(41151, "Show or hide additional information|")
                            .section(QLatin1Char('|'), 0, 0));
    // Keeps OK as the default button even while this one has the focus.
    Button1->setAutoDefault(false);
    // Somewhere to send to, or no button.
    Button1->setVisible(!ErrorReportURL.isEmpty() || !ErrorReportMailAddress.isEmpty());
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    DetailsBtn = new QPushButton(DialogString(41152, "&Details") + QStringLiteral(" >>"), this);
    DetailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
    DetailsBtn->setToolTip(Button1->toolTip());
    DetailsBtn->setAutoDefault(false);
    buttons->addWidget(DetailsBtn);
    OkBtn = new QPushButton(DialogString(40626, "&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    layout->addLayout(buttons);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setPlainText(fReport.Details.join(QLatin1Char('\n')));
    DetailsMemo->setMinimumHeight(ScaleSizeToDPI(100));
    // Hidden before the size is taken below, so the collapsed height does not include it.
    DetailsMemo->hide();
    auto* memoRow = new QHBoxLayout;
    memoRow->setContentsMargins(margin, 0, margin, 0);
    memoRow->addWidget(DetailsMemo);
    layout->addLayout(memoRow, 1);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(DetailsBtn, &QPushButton::clicked, this, &TExceptionDialog::DetailsBtnClick);
    connect(Button1, &QPushButton::clicked, this, &TExceptionDialog::SendBtnClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TExceptionDialog::Timer1Timer);
    Timer1->start();
    // The language text must keep "%d" for the number to appear: with fTag at 10 it ends "in 10
    // seconds".
    lbClose->setText(DialogString(41156, "Dialog will automatically close in %d seconds")
                         .replace(QLatin1String("%d"), QString::number(fTag)));
    OkBtn->setFocus();
    // Not adjustSize: it caps a window at two thirds of a small screen, cutting the texts.
    resize(sizeHint());
    // Measured once all texts are set, the countdown included. Collapsing returns to this height,
    // also after the countdown text has been cleared.
    fCollapsedHeight = height();
    setFixedHeight(fCollapsedHeight);
    // The height for the first opening of the details; SetDetailsVisible later replaces it with
    // the one the user left.
    fFullHeight = fCollapsedHeight + ScaleSizeToDPI(260);
}

TExceptionDialog::~TExceptionDialog() = default;

// Null when no dialog is open.
TExceptionDialog* TExceptionDialog::Current()
{
    return gShown.data();
}

// One tick a second. From fTag 2 the first tick shows 1, and the second shows 0 and closes the
// dialog as OK would.
void TExceptionDialog::Timer1Timer()
{
    --fTag;
    lbClose->setText(DialogString(41156, "Dialog will automatically close in %d seconds")
                         .replace(QLatin1String("%d"), QString::number(fTag)));
    if (fTag <= 0) {
        Timer1->stop();
        accept();
    }
}

// Nothing starts the timer again, so once the user has opened the details or pressed Send, the
// dialog stays until it is closed.
void TExceptionDialog::StopCountdown()
{
    Timer1->stop();
    lbClose->clear();
}

void TExceptionDialog::DetailsBtnClick()
{
    StopCountdown();
    SetDetailsVisible(!fDetailsVisible);
}

// Switches between the fixed collapsed height and a resizable expanded one.
void TExceptionDialog::SetDetailsVisible(bool visible)
{
    fDetailsVisible = visible;
    QString caption = DetailsBtn->text();
    // The arrows are stripped from whichever state the caption is in: "&Details >>" becomes
    // "&Details", then "<< &Details". The language text therefore cannot contain "<" or ">" of its
    // own.
    caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    caption = caption.trimmed();
    if (visible) {
        DetailsBtn->setText(QStringLiteral("<< ") + caption);
        DetailsMemo->show();
        DetailsMemo->setEnabled(true);
        const QScreen* screen = this->screen();
        const int most = screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX;
        // The collapsed state pins minimum and maximum to one height, so both limits must be
        // loosened before the resize. Unscaled, with a collapsed height of 300 and 500 available
        // on the screen, the minimum is 400 and the wanted 560 becomes 500.
        setMinimumHeight(qMin(fCollapsedHeight + ScaleSizeToDPI(100), most));
        setMaximumHeight(most);
        resize(width(), qMin(fFullHeight, most));
    } else {
        // Remembers the height the user dragged the dialog to. The test keeps a call on an already
        // collapsed dialog from overwriting it.
        if (height() > fCollapsedHeight)
            fFullHeight = height();
        DetailsBtn->setText(caption + QStringLiteral(" >>"));
        DetailsMemo->hide();
        DetailsMemo->setEnabled(false);
        setFixedHeight(fCollapsedHeight);
    }
}

void TExceptionDialog::SendBtnClick()
{
    // Must come before the preview: a running countdown could close this dialog, the preview's
    // parent, while the preview is still open.
    StopCountdown();
    const QString text = ReportTextToSend(fReport.ShortDetails);
    const QUrl address = !ErrorReportURL.isEmpty()
                             ? ErrorReportAddress(ErrorReportURL, text)
                             : ErrorReportMail(ErrorReportMailAddress, ErrorReportSubject, text);
    // Nothing is sent, and the dialog stays open without its countdown.
    if (!address.isValid())
        return;
    // Before anything is sent the user sees the exact text and says OK.
    QDialog preview(this);
    preview.setObjectName(QStringLiteral("SendPreview"));
    preview.setWindowTitle(QStringLiteral("Send error report"));
    auto* layout = new QVBoxLayout(&preview);
    auto* intro = new QLabel(
        QStringLiteral("This text goes to %1. Nothing else is sent.")
            .arg(address.scheme() == QLatin1String("mailto") ? address.path() : address.host()),
        &preview);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* memo = new QPlainTextEdit(text, &preview);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &preview);
    box->button(QDialogButtonBox::Ok)->setText(DialogString(41153, "&Send"));
    connect(box, &QDialogButtonBox::accepted, &preview, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    layout->addWidget(box);
    preview.resize(ScaleSizeToDPI(560), ScaleSizeToDPI(360));
    if (preview.exec() != QDialog::Accepted)
        return;
    // Out of the way first, since this window stays on top and would cover the browser or mail
    // program.
    hide();
    // A browser or mail program that does not start leaves the report in the log.
    BrowseURL(address.toString(QUrl::FullyEncoded), false);
    accept();
}

// Copies the full report, not the short one that is sent; the beep tells the user it was done.
void TExceptionDialog::CopyReport()
{
    QApplication::clipboard()->setText(fReport.Text());
    QApplication::beep();
}

void TExceptionDialog::keyPressEvent(QKeyEvent* event)
{
    // Copy takes the whole report unless the details have both the focus and a selection; then the
    // key goes on to the base class.
    if (event->matches(QKeySequence::Copy) &&
        !(DetailsMemo->hasFocus() && DetailsMemo->textCursor().hasSelection())) {
        CopyReport();
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && DetailsMemo->hasFocus()) {
        DetailsMemo->selectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}
