/*
 * Runs a check for a newer version on a worker thread and presents the outcome in a dialog or a
 * bar. TUpdate::Execute copies its settings into a request, the worker fills a shared
 * TUpdateCheck, and the completion hands that to DialogStep, which may ask a handler, open the
 * download page or build a TUpdateForm. TUpdateBar shows the same kind of result through ShowCheck
 * and passes its clicks on as signals. The state file is read before a check and written when a
 * support message is shown. Nothing is installed here: updating means opening a page in the
 * browser.
 */
#include "app/dialogs/UpdateUnit.h"

#include "controls/IconsUnit.h"
#include "controls/MessageBox.h"
#include "core/services/MervoDPI.h"
#include "core/services/MervoDownload.h"
#include "core/services/MervoThreads.h"
#include "platform/AtomicFile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <atomic>

// The build has to define the macro as a string literal, as QStringLiteral takes nothing else. The
// variable is not const, so it can be given another address at run time.
QString HourvaneUpdateURL = QStringLiteral(HOURVANE_UPDATE_URL);

namespace {

// Needs a strictly valid address with a host and the scheme http or https. A file address fails,
// and so does a bare host name, which parses as a path without scheme or host.
bool IsWebAddress(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (parsed.scheme() == QLatin1String("https") || parsed.scheme() == QLatin1String("http"));
}

// A label for a text from the server: never rich text, never a link of its own.
QLabel* PlainLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Qt's default guesses the format and would render text that looks like HTML; as plain text, a
    // tag shows as the characters it is made of.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A flat button that looks like a link and opens a web address (nothing else).
QPushButton* LinkButton(const QString& name, const QString& caption, const QString& address,
                        QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0645ad; text-decoration: underline; border: none; padding: 0; "
        "text-align: left; }"));
    // An empty or foreign address leaves the button visible but disabled. The click handler tests
    // again, on its own copy of the address.
    button->setEnabled(IsWebAddress(address));
    button->setToolTip(address);
    QObject::connect(button, &QPushButton::clicked, button, [address, button] {
        if (IsWebAddress(address))
            TMessageBox::Browse(button->window(), address);
    });
    return button;
}

// Draws the icon for a screen of the given pixel ratio: 16 at a ratio of 1.5 makes a pixmap of 24
// by 24 pixels that still measures 16 by 16 to the layout. When the library has no such icon, the
// style's reload icon takes its place.
QPixmap UpdaterPicture(int logical, qreal ratio)
{
    QPixmap picture(qRound(logical * ratio), qRound(logical * ratio));
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before the glyph is drawn over it.
    picture.fill(Qt::transparent);
    TIconListLibrary& library = GetIconLibrary();
    if (library.GetIcon(QStringLiteral("Updater2"), icUser, logical)) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The glyph is made in device pixels but drawn into a rectangle in logical units; the
        // ratio set on the pixmap makes the two match, so it is not scaled up and blurred.
        const QImage glyph = library.CreateGlyph(QStringLiteral("Updater2"), icUser,
                                                 qRound(logical * ratio), clNone);
        painter.drawImage(QRectF(0, 0, logical, logical), glyph);
        return picture;
    }
    return QApplication::style()
        ->standardIcon(QStyle::SP_BrowserReload)
        .pixmap(QSize(logical, logical), ratio);
}

} // namespace

// --- The checker ---

TUpdate::TUpdate(QObject* parent) : QObject(parent)
{
    WorkerThreads().RegisterThreadOwner(this);
}

TUpdate::~TUpdate()
{
    // The flag is raised first, so a check still running can stop early. The worker shares
    // ownership of the flag and the result, so both outlive this object if need be.
    if (fCancel)
        fCancel->store(true);
    // No completion reaches a checker that is gone.
    WorkerThreads().UnregisterThreadOwner(this);
}

// Starts a check and returns at once; the outcome comes through the completion below. A second
// call cancels the first and takes its place: the generation goes from 1 to 2, and the first
// completion, still carrying 1, leaves without a dialog or a Completed signal.
void TUpdate::Execute(TUpdateOptions options)
{
    if (fCancel)
        fCancel->store(true);
    // A new flag for each check: reusing the old one would either cancel the new check or revive
    // the one just cancelled.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    fCancel = cancel;
    const uint64_t generation = ++fGeneration;
    // Everything the check needs is copied here, state file included, so the worker reads no
    // member of this object while others may change it.
    TUpdateRequest request;
    request.SoftwareURL = SoftwareURL;
    request.SoftwareKey = SoftwareKey;
    request.EXEVersion = EXEVersion;
    request.UserType = UserType;
    request.UsePHPDownload = UsePHPDownload;
    request.Options = options;
    request.State = ReadState();
    // Written by the worker and read by the completion, which runs after it; the shared pointer
    // keeps it alive between the two.
    auto result = std::make_shared<TUpdateCheck>();
    fRunning = true;
    WorkerThreads().ExecuteMethod(
        [request, result, cancel] {
            // A fault of the check ends it quietly: nothing to show.
            try {
                *result = RunUpdateCheck(
                    request,
                    [](const QString& url, QByteArray& data) {
                        return TMervoDownload::Download(url, data);
                    },
                    [cancel] { return cancel->load(); });
            } catch (...) {
                result->RunForm = false;
            }
        },
        this,
        [this, generation, result, options, cancel](const void*) {
            // A later Execute replaced this check: it shows nothing.
            if (generation != fGeneration)
                return;
            // Set before DialogStep, which may wait in a dialog: meanwhile the check counts as
            // done and fLast already holds its result.
            fRunning = false;
            fLast = *result;
            if (result->RunForm) {
                DialogStep(*result, options);
            } else if ((options & uoShowAlways) && !cancel->load() &&
                       (result->Result == TUpdateResult::urError ||
                        result->Result == TUpdateResult::urErrorNoInternet)) {
                // A check the user asked for says why it has no answer; the quiet one at start
                // stays quiet.
                TMessageBox::Warning(qobject_cast<QWidget*>(parent()),
                                     result->Failure.isEmpty()
                                         ? QStringLiteral("The check for updates failed.")
                                         : result->Failure);
            }
            // Comes last, after a modal dialog or warning has closed, and also when there was
            // nothing to show.
            Q_EMIT Completed();
        });
}

// Decides how a result is presented, in a fixed order: the handler may first decline the dialog,
// then a download request opens the page and ends, and only then is the form built.
void TUpdate::DialogStep(const TUpdateCheck& check, TUpdateOptions options)
{
    // The handler is asked only about checks with neither flag. It gets true and has to set false
    // to keep the dialog away; a result it declines also leaves the support message unmarked.
    if (OnUpdateAvailable && !(options & (uoShowAlways | uoDownload))) {
        bool openDialog = true;
        OnUpdateAvailable(check, openDialog);
        if (!openDialog)
            return;
    }
    // A download request never shows the form; without a newer version it does nothing at all.
    if (options & uoDownload) {
        if (check.Result == TUpdateResult::urNewVersionAvailable)
            OpenUpdatePage(check);
        return;
    }
    TUpdateForm form(check, options);
    form.setWindowTitle(GetUpdateString(12017).arg(QCoreApplication::applicationName()));
    // A support message counts as seen only now that a dialog shows it.
    if (!check.MessageStr.isEmpty())
        WriteState(check.Shown(ReadState()));
    // The form lives on this function's stack, so a handler must not keep the reference after it
    // returns. With a handler set, exec is not called.
    if (OnFormShown)
        OnFormShown(form);
    else
        form.exec();
}

// With no file name set, no such file or a failed read, the result is a default state rather than
// an error.
TUpdateState TUpdate::ReadState() const
{
    TUpdateState state;
    QByteArray bytes;
    if (!ConfigFile.isEmpty() && QFile::exists(ConfigFile) && ReadWholeFile(ConfigFile, bytes))
        state.Load(bytes);
    return state;
}

bool TUpdate::WriteState(const TUpdateState& state) const
{
    return !ConfigFile.isEmpty() && WriteFileAtomic(ConfigFile, state.Save());
}

bool TUpdate::OpenUpdatePage(const TUpdateCheck& check, QWidget* parent)
{
    return TMessageBox::Browse(parent, check.UpdatePage());
}

// --- The dialog ---

TUpdateForm::TUpdateForm(const TUpdateCheck& check, TUpdateOptions options, QWidget* parent)
    : QDialog(parent), fCheck(check)
{
    // All parts are built once, whatever the result, and those that do not apply are hidden;
    // afterwards only the details open and close. The check's texts go into plain labels.
    setObjectName(QStringLiteral("UpdateForm"));
    const int gap = ScaleSizeToDPI(10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(gap * 2, gap * 2, gap * 2, gap * 2);
    layout->setSpacing(gap);

    auto* head = new QHBoxLayout;
    head->setSpacing(gap * 2);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    const int iconSize = ScaleSizeToDPI(64);
    const QIcon programIcon = QApplication::windowIcon();
    image->setPixmap(programIcon.isNull()
                         ? UpdaterPicture(iconSize, devicePixelRatioF())
                         : programIcon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    image->setAlignment(Qt::AlignTop);
    head->addWidget(image);
    auto* texts = new QVBoxLayout;
    Label1 = PlainLabel(QStringLiteral("Label1"), this);
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    Label1->setFont(bold);
    Label2 = PlainLabel(QStringLiteral("Label2"), this);
    Label3 = PlainLabel(QStringLiteral("Label3"), this);
    // Any result other than a new version takes the second set of texts and later hides the
    // install button.
    const bool newer = check.Result == TUpdateResult::urNewVersionAvailable;
    if (newer) {
        // Both values go into one arg call: a "%2" inside the program name then stays as it is,
        // where chained calls would fill it with the version.
        Label1->setText(GetUpdateString(12011).arg(check.ProgramName, check.PADVersion));
        Label2->setText(GetUpdateString(12012).arg(check.EXEVersion));
        Label3->setText(GetUpdateString(12013));
    } else {
        Label1->setText(GetUpdateString(12014));
        Label2->setText(GetUpdateString(12015).arg(check.EXEVersion, check.PADVersion));
        Label3->setText(GetUpdateString(12016));
    }
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    texts->addWidget(Label3);
    head->addLayout(texts, 1);
    layout->addLayout(head);

    // The support message.
    pnlMessage = new QWidget(this);
    pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
    // A plain child widget does not paint its own background by default; without this the note
    // colour set below would not show.
    pnlMessage->setAutoFillBackground(true);
    QPalette note = pnlMessage->palette();
    note.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xDC));
    pnlMessage->setPalette(note);
    auto* messageLayout = new QVBoxLayout(pnlMessage);
    messageLayout->setContentsMargins(gap, gap, gap, gap);
    QLabel* caption = PlainLabel(QStringLiteral("lbMessageCaption"), pnlMessage);
    caption->setFont(bold);
    caption->setText(check.MessageCaption);
    messageLayout->addWidget(caption);
    QLabel* message = PlainLabel(QStringLiteral("mmMessage"), pnlMessage);
    QString messageText = check.MessageStr;
    // The text may carry a line break as a backslash followed by the letter n. Four characters, a,
    // backslash, n and b, become three, with a real break in the middle.
    messageText.replace(QLatin1String("\\n"), QLatin1String("\n"));
    message->setText(messageText);
    messageLayout->addWidget(message);
    fSupport = check.SupportURL;
    // The first address that is not empty wins: support, then application information, then
    // company site. With all three empty, LinkButton gives a disabled button.
    if (fSupport.isEmpty())
        fSupport = check.ApplicationInfoURL;
    if (fSupport.isEmpty())
        fSupport = check.CompanyWebSiteURL;
    messageLayout->addWidget(
        LinkButton(QStringLiteral("lbSupport"), check.MessageURL, fSupport, pnlMessage), 0,
        Qt::AlignLeft);
    pnlMessage->setVisible(!check.MessageStr.isEmpty());
    layout->addWidget(pnlMessage);

    auto* buttons = new QHBoxLayout;
    AeroButton2 = new QPushButton(GetUpdateString(12003), this);
    AeroButton2->setObjectName(QStringLiteral("AeroButton2"));
    AeroButton2->setCheckable(true);
    buttons->addWidget(AeroButton2);
    buttons->addStretch(1);
    AeroButton1 = new QPushButton(GetUpdateString(12002), this);
    AeroButton1->setObjectName(QStringLiteral("AeroButton1"));
    // No 64-bit suffix: the download page serves every build.
    fDownload = check.DownloadURL;
    // Only a newer version with a page to get it from has something to install.
    AeroButton1->setVisible(newer && !check.UpdatePage().isEmpty());
    AeroButton1->setDefault(AeroButton1->isVisible());
    buttons->addWidget(AeroButton1);
    AeroButton3 = new QPushButton(GetUpdateString(12004), this);
    AeroButton3->setObjectName(QStringLiteral("AeroButton3"));
    AeroButton3->setDefault(!AeroButton1->isVisible());
    buttons->addWidget(AeroButton3);
    layout->addLayout(buttons);

    // The details: versions and changes, the download page.
    OrvikRollUp1 = new QWidget(this);
    OrvikRollUp1->setObjectName(QStringLiteral("OrvikRollUp1"));
    auto* details = new QVBoxLayout(OrvikRollUp1);
    details->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(OrvikRollUp1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    QStringList lines;
    lines << GetUpdateString(12005) + QLatin1Char(' ') + check.EXEVersion;
    lines << GetUpdateString(12006) + QLatin1Char(' ') + check.PADVersion + QStringLiteral(" - ") +
                 check.ReleaseStatus;
    lines << QString();
    lines << (check.ChangeInfo.isEmpty() ? GetUpdateString(12007) : check.ChangeInfo);
    // Items run together in one line are split at each "- ": "- one - two" gets a break before
    // both dashes, and trimmed takes the first one off again. A dash followed by a space inside an
    // item breaks the line too.
    QString changes = check.HintText();
    if (!changes.isEmpty()) {
        changes.replace(QLatin1String("- "), QLatin1String("\n- "));
        lines << QString() << changes.trimmed();
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->setMinimumHeight(ScaleSizeToDPI(120));
    details->addWidget(Memo1);
    auto* linkRow = new QHBoxLayout;
    QLabel* label5 = PlainLabel(QStringLiteral("Label5"), OrvikRollUp1);
    label5->setWordWrap(false);
    label5->setText(GetUpdateString(12018));
    linkRow->addWidget(label5);
    QPushButton* label6 = LinkButton(QStringLiteral("Label6"), fDownload, fDownload, OrvikRollUp1);
    linkRow->addWidget(label6, 1);
    details->addLayout(linkRow);
    layout->addWidget(OrvikRollUp1, 1);

    connect(AeroButton2, &QPushButton::toggled, this, &TUpdateForm::SetDetailsOpen);
    connect(AeroButton3, &QPushButton::clicked, this, &QDialog::reject);
    connect(AeroButton1, &QPushButton::clicked, this, [this] {
        // The browser gets the page; the program runs on.
        TUpdate::OpenUpdatePage(fCheck, this);
        accept();
    });
    // The dialog takes the height its content needs, with the details or without.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wrapped labels need a fixed width before their height can be worked out, and the dialog's
    // fixed size rests on that height. With unscaled sizes the labels in the note get 480 - 20 =
    // 460, those beside the icon 480 - 64 - 20 = 396.
    const int width = ScaleSizeToDPI(480);
    for (QLabel* label : {Label1, Label2, Label3, caption, message})
        label->setFixedWidth(label->parentWidget() == pnlMessage ? width - 2 * gap
                                                                 : width - iconSize - 2 * gap);
    Memo1->setFixedWidth(width);
    SetDetailsOpen((options & uoShowDetails) != 0);
}

// Asks isHidden, not isVisible: the latter is false for every child until the dialog itself is
// shown, even with the details set to open.
bool TUpdateForm::DetailsOpen() const
{
    return !OrvikRollUp1->isHidden();
}

// Reached from the button's toggled signal as well as from code, and keeps button and details in
// step. Called with true from code, it shows the details and checks the button, whose signal calls
// it once more; by then the states agree and it ends.
void TUpdateForm::SetDetailsOpen(bool open)
{
    OrvikRollUp1->setVisible(open);
    if (AeroButton2->isChecked() != open)
        AeroButton2->setChecked(open);
}

// --- The bar ---

TUpdateBar::TUpdateBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdateBar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC8));
    palette.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    const int gap = ScaleSizeToDPI(5);
    layout->setContentsMargins(ScaleSizeToDPI(3), gap, gap, gap);
    layout->setSpacing(gap);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgUpdate"));
    icon->setPixmap(UpdaterPicture(ScaleSizeToDPI(16), devicePixelRatioF()));
    layout->addWidget(icon);
    fCaption = new QLabel(this);
    fCaption->setObjectName(QStringLiteral("lbUpdate"));
    fCaption->setTextFormat(Qt::PlainText);
    fCaption->setWordWrap(true);
    fCaption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(fCaption, 1);
    btnInstallUpdate = new QPushButton(QStringLiteral("Update Hourvane."), this);
    btnInstallUpdate->setObjectName(QStringLiteral("btnInstallUpdate"));
    btnInstallUpdate->setIcon(QIcon(UpdaterPicture(ScaleSizeToDPI(16), devicePixelRatioF())));
    layout->addWidget(btnInstallUpdate);
    btnUpdateInfo = new QPushButton(QStringLiteral("More information..."), this);
    btnUpdateInfo->setObjectName(QStringLiteral("btnUpdateInfo"));
    layout->addWidget(btnUpdateInfo);
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setFlat(true);
    BtnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    BtnClose->setToolTip(QStringLiteral("Close"));
    layout->addWidget(BtnClose);
    // The bar acts on neither click itself: whoever owns it has to connect to these signals.
    connect(btnInstallUpdate, &QPushButton::clicked, this, &TUpdateBar::InstallClicked);
    connect(btnUpdateInfo, &QPushButton::clicked, this, &TUpdateBar::InfoClicked);
    connect(BtnClose, &QPushButton::clicked, this, [this] {
        // Hidden before the signal goes out, so a receiver that looks at the bar or arranges the
        // space around it finds it gone.
        hide();
        Q_EMIT Closed();
    });
}

// Can be called again for a later check: it sets the text and install button anew and brings back
// a bar the user closed.
void TUpdateBar::ShowCheck(const TUpdateCheck& check)
{
    const bool update = check.Result == TUpdateResult::urNewVersionAvailable;
    // Without a newer version the bar shows just the caption of the support message, and the
    // install button goes away; the one for more information stays in both cases.
    fCaption->setText(update ? check.InfoText() + QStringLiteral(" Install the new version?")
                             : check.MessageCaption);
    btnInstallUpdate->setVisible(update && !check.UpdatePage().isEmpty());
    // A child cannot appear while its parent is hidden, so the parent is shown as well.
    if (parentWidget())
        parentWidget()->show();
    show();
}

QString TUpdateBar::Caption() const
{
    return fCaption->text();
}
