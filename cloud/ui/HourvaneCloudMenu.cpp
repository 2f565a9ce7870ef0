#include "cloud/ui/HourvaneCloudMenu.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/ui/CloudFormParts.h"
#include "cloud/ui/HourvaneChangePassword.h"
#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>
#include <vector>

namespace {

// The Connect button's face.
constexpr TColor ConnectColor = 16766421;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The address of a sign-in the service refused, for the model it was typed into: a menu opened
// again (the first one may have closed with the error box) offers it rather than the stored
// one, so the user corrects only the password. The model keeps the stored account until a
// sign-in succeeds.
struct TRefusedSignIn
{
    QPointer<QObject> Model;
    QString Email;
};

TRefusedSignIn& RefusedSignIn()
{
    static TRefusedSignIn refused;
    return refused;
}

// "Lost password": a link reached by Tab as well, Enter or Space acting as a click, its focus
// shown as the style draws it.
class TLinkLabel final : public QLabel
{
public:
    TLinkLabel(const QString& text, QWidget* parent, std::function<void()> activate)
        : QLabel(text, parent), fActivate(std::move(activate))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Room for the focus frame around the caption.
        setMargin(ScaleSizeToDPI(2));
        // Set explicitly: a drop-down host would hand its own roles down otherwise.
        setForegroundRole(QPalette::WindowText);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !event->isAutoRepeat()) {
            event->accept();
            fActivate();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            fActivate();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        option.backgroundColor = palette().color(backgroundRole());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }

private:
    std::function<void()> fActivate;
};

TTransparentButton* CommandButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new TTransparentButton(parent);
    button->setObjectName(QLatin1String(name));
    button->SetCaption(caption);
    button->SetTransparent(false);
    button->SetColor(ConnectColor);
    button->SetHotTrack(true);
    button->SetFrameStyle(fsLight);
    button->SetTextAlign(ttaCenter);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(ScaleSizeToDPI(120), ScaleSizeToDPI(30));
    return button;
}

} // namespace

TCloudMenuFrame::TCloudMenuFrame(THourvane& root, TCloudMenuServices services, QWidget* parent)
    : TDropDownFrameBase(parent), fRoot(root), fServices(std::move(services))
{
    setObjectName(QStringLiteral("CloudMenuFrame"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    // The drop-down host paints in its button colour; without a role of its own the menu (and
    // its header) would take that role on and show neither the white nor the header's colours.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    auto* layout = new QVBoxLayout(this);
    const int padding = ScaleSizeToDPI(5);
    layout->setContentsMargins(padding, padding, padding, padding);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(ScaleSizeToDPI(10));
    top->addWidget(MakeCloudHeader(QStringLiteral("  Hourvane Cloud"), pnlTop));
    layout->addWidget(pnlTop);

    // The sign-in fields and, over them, the connected view.
    auto* body = new QGridLayout;
    body->setContentsMargins(ScaleSizeToDPI(12), 0, ScaleSizeToDPI(12), 0);
    top->addLayout(body, 1);
    pnlSignIn = new QWidget(pnlTop);
    pnlSignIn->setObjectName(QStringLiteral("pnlSignIn"));
    auto* fields = new QGridLayout(pnlSignIn);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setHorizontalSpacing(ScaleSizeToDPI(10));
    fields->setVerticalSpacing(ScaleSizeToDPI(8));
    lbEmail = new QLabel(QStringLiteral("Email:"), pnlSignIn);
    lbEmail->setObjectName(QStringLiteral("lbEmail"));
    lbPassword = new QLabel(QStringLiteral("Password:"), pnlSignIn);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    edCloudEmail = new QLineEdit(pnlSignIn);
    edCloudEmail->setObjectName(QStringLiteral("edCloudEmail"));
    edCloudEmail->setPlaceholderText(QStringLiteral("Enter email"));
    edCloudPassword = new QLineEdit(pnlSignIn);
    edCloudPassword->setObjectName(QStringLiteral("edCloudPassword"));
    edCloudPassword->setPlaceholderText(QStringLiteral("Enter password"));
    MakePasswordEdit(edCloudPassword);
    for (QLineEdit* edit : {edCloudEmail, edCloudPassword})
        edit->setFixedWidth(ScaleSizeToDPI(300));
    lbEmail->setBuddy(edCloudEmail);
    lbPassword->setBuddy(edCloudPassword);
    Label36 = new TLinkLabel(QStringLiteral("Lost password"), pnlSignIn,
                             [this] { ResetPasswordClick(); });
    Label36->setObjectName(QStringLiteral("Label36"));
    QPalette link = Label36->palette();
    link.setColor(QPalette::WindowText, QColor(0x2B, 0x57, 0x9A));
    Label36->setPalette(link);
    QFont linkFont = Label36->font();
    linkFont.setUnderline(true);
    Label36->setFont(linkFont);
    btnConnect = CommandButton(QStringLiteral("Connect"), "btnConnect", pnlSignIn);
    fields->addWidget(lbEmail, 0, 0);
    fields->addWidget(edCloudEmail, 0, 1);
    fields->addWidget(lbPassword, 1, 0);
    fields->addWidget(edCloudPassword, 1, 1);
    fields->addWidget(Label36, 1, 2);
    fields->addWidget(btnConnect, 2, 1, Qt::AlignLeft);
    fields->setColumnStretch(3, 1);
    body->addWidget(pnlSignIn, 0, 0, Qt::AlignTop);

    Panel1 = new QWidget(pnlTop);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    auto* connected = new QVBoxLayout(Panel1);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(ScaleSizeToDPI(12));
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnDisconnect = CommandButton(QStringLiteral("Disconnect now"), "btnDisconnect", Panel1);
    connected->addWidget(Label1);
    connected->addWidget(btnDisconnect, 0, Qt::AlignLeft);
    connected->addStretch(1);
    body->addWidget(Panel1, 0, 0);
    Panel1->hide();

    btnConnect->OnClick = [this](QObject*) { btnConnectClick(); };
    btnDisconnect->OnClick = [this](QObject*) { btnDisconnectClick(); };
    connect(edCloudPassword, &QLineEdit::returnPressed, this, [this] { btnConnectClick(); });
    // The buttons take no focus: Tab runs through the fields and the link, as they read.
    setTabOrder(edCloudEmail, edCloudPassword);
    setTabOrder(edCloudPassword, Label36);
    setMinimumSize(ScaleSizeToDPI(690), ScaleSizeToDPI(200));
}

TCloudMenuFrame::~TCloudMenuFrame() = default;

void TCloudMenuFrame::Fill()
{
    const TRefusedSignIn& refused = RefusedSignIn();
    if (refused.Model == &fRoot.Events() && !refused.Email.isEmpty()) {
        // The address of the refused sign-in; its password was the wrong one.
        edCloudEmail->setText(refused.Email);
        edCloudPassword->clear();
    } else {
        edCloudEmail->setText(fRoot.CloudEmail());
        edCloudPassword->setText(fRoot.CloudPassword());
    }
    // A long address shows from its start.
    edCloudEmail->setCursorPosition(0);
    Label1->setText(QStringLiteral("You are connected to Hourvane Cloud as ") +
                    Quoted(fRoot.CloudEmail()));
    ShowConnected(fRoot.CloudConnectionMode() == cmConnected);
}

void TCloudMenuFrame::ShowConnected(bool connected)
{
    Panel1->setVisible(connected);
    pnlSignIn->setVisible(!connected);
}

void TCloudMenuFrame::BeginUpdate()
{
    if (fUpdateDepth++ == 0)
        StartUpdate();
}

void TCloudMenuFrame::EndUpdate()
{
    if (--fUpdateDepth == 0)
        StopUpdate();
}

void TCloudMenuFrame::Tell(const QString& text, bool error)
{
    BeginUpdate();
    if (error)
        TMessageBox::Error(this, text);
    else
        TMessageBox::Information(this, text);
    EndUpdate();
}

bool TCloudMenuFrame::Ask(const QString& text)
{
    BeginUpdate();
    const TMessageBox::TButton answer =
        TMessageBox::Question(this, text, TMessageBox::Yes | TMessageBox::No, TMessageBox::Yes);
    EndUpdate();
    return answer == TMessageBox::Yes;
}

void TCloudMenuFrame::Action(TCloudMenuFrameActionType type)
{
    if (OnCloudAction)
        OnCloudAction(this, type);
}

void TCloudMenuFrame::Save()
{
    if (fServices.Save)
        fServices.Save();
}

void TCloudMenuFrame::WithdrawCloudProjects(QStringList& kept)
{
    TEventBatch batch(fRoot.Events());
    const THourvaneActivity* running = fRoot.ActiveActivity();
    std::vector<THourvaneProject*> leaving;
    for (THourvaneProject* project : fRoot.Projects()) {
        if (!project->Cloud())
            continue;
        const bool runs = running && running->Project() == project;
        if (runs || project->HoldsUnsentWork() || project->HasInvoiceItems()) {
            // Work the new account cannot reach stays on this machine, the timer running on.
            project->MakeOffline();
            kept << project->Name();
            continue;
        }
        leaving.push_back(project);
    }
    if (!leaving.empty())
        fRoot.Projects().RemoveProjects(leaving);
}

void TCloudMenuFrame::btnConnectClick()
{
    // Whole: the window's answers to the events (the choice of cloud projects) show dialogs
    // and wait for the cloud too.
    BeginUpdate();
    Connect(false);
    EndUpdate();
}

void TCloudMenuFrame::Connect(bool userChangeConfirmed)
{
    const QString email = edCloudEmail->text().trimmed();
    const QString password = edCloudPassword->text().trimmed();
    const QString stored = fRoot.CloudEmail();
    bool userChange = userChangeConfirmed;
    if (!userChange && !stored.isEmpty() && stored != email) {
        if (!Ask(QStringLiteral("You are changing from user ") + Quoted(stored) +
                 QStringLiteral(" to user ") + Quoted(email) +
                 QStringLiteral(". The cloud projects of the current user will be removed from "
                                "your local project list. Continue?")))
            return;
        userChange = true;
    }
    const int32_t oldUserID = fRoot.CloudUserID();
    BeginUpdate();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const int32_t result = THourvaneCloudService::Validate(email, password);
    QGuiApplication::restoreOverrideCursor();
    EndUpdate();
    // The check reads the account it was given; the model keeps the stored one's id until the
    // new account is taken.
    const int32_t newUserID = CloudAccount().ID;
    fRoot.SetCloudUserID(oldUserID);
    const THourvaneConnectionMode oldMode = fRoot.CloudConnectionMode();

    if (result != 0) {
        RefusedSignIn() = {&fRoot.Events(), email};
        fRoot.SetCloudConnectionMode(cmDisconnectedByError);
        if (oldMode != cmDisconnectedByError) {
            Save();
            if (OnCloudConnectionChanged)
                OnCloudConnectionChanged(this, false);
        }
        Tell(THourvaneCloudService::CodeStr(result), true);
        return;
    }

    if ((CloudAccount().Status & 2) != 0) {
        // The service demands a new password first; without one nothing of the account is
        // taken, and the old connection ends.
        QString newPassword;
        BeginUpdate();
        const bool changed =
            fServices.ChangePassword
                ? fServices.ChangePassword(this, email, newPassword)
                : THourvaneChangePassword::ChangePassWord(this, email, newPassword);
        EndUpdate();
        if (!changed) {
            fRoot.SetCloudConnectionMode(cmDisconnectedByError);
            if (oldMode != cmDisconnectedByError) {
                Save();
                if (OnCloudConnectionChanged)
                    OnCloudConnectionChanged(this, false);
            }
            ShowConnected(false);
            return;
        }
        // The change read the account too: the stored one's id stays until the new one is taken.
        fRoot.SetCloudUserID(oldUserID);
        edCloudPassword->setText(newPassword);
        Connect(userChange);
        return;
    }

    bool removed = false;
    QStringList kept;
    if (userChange && newUserID != oldUserID) {
        // What the old account has not sent yet goes first, under the old account, also when
        // it was signed out before (the user is connecting now). Not the project of the
        // running timer: it stays whole in its offline copy, the timer running on, and the old
        // account's cloud is not left with a timer that runs nowhere.
        const THourvaneActivity* running = fRoot.ActiveActivity();
        std::vector<THourvaneProject*> posting;
        for (THourvaneProject* project : fRoot.Projects())
            if (project->Cloud() && project->HoldsUnsentWork() &&
                !(running && running->Project() == project))
                posting.push_back(project);
        if (!posting.empty() && !fRoot.CloudPasswordUnavailable()) {
            BeginUpdate();
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            CallHourvaneCloud(
                [&posting](THourvaneCloud& cloud) { return cloud.Synchronize(posting, smPost); });
            QGuiApplication::restoreOverrideCursor();
            EndUpdate();
        }
        WithdrawCloudProjects(kept);
        Action(catRemoveCloudProjects);
        removed = true;
    }
    RefusedSignIn() = {};
    fRoot.SetCloudEmail(email);
    fRoot.SetCloudPassword(password);
    fRoot.SetCloudUserID(newUserID);
    fRoot.SetCloudConnectionMode(cmConnected);
    Save();
    if (!kept.isEmpty()) {
        QStringList names;
        for (const QString& name : kept)
            names << Quoted(name);
        Tell(QStringLiteral("Work not yet sent to the cloud stays on this computer: ") +
             names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    if (OnCloudConnectionChanged)
        OnCloudConnectionChanged(this, removed);
    if (removed) {
        WithdrawCloudProjects(kept);
        Action(catRemoveCloudProjects);
        Action(catSelectCloudProjects);
    }
    edCloudEmail->setText(email);
    edCloudPassword->setText(password);
    Label1->setText(QStringLiteral("You are connected to Hourvane Cloud as ") + Quoted(email));
    ShowConnected(true);
}

void TCloudMenuFrame::btnDisconnectClick()
{
    fRoot.SetCloudConnectionMode(cmDisconnected);
    Save();
    if (OnCloudConnectionChanged)
        OnCloudConnectionChanged(this, false);
    ShowConnected(false);
}

void TCloudMenuFrame::ResetPasswordClick()
{
    BeginUpdate();
    ResetPassword();
    EndUpdate();
}

void TCloudMenuFrame::ResetPassword()
{
    const QString email = edCloudEmail->text();
    if (!Ask(QStringLiteral("Would you like to reset the password for cloud account with "
                            "email-address ") +
             Quoted(email) + QLatin1Char('?')))
        return;
    BeginUpdate();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    int32_t result = -1;
    try {
        result = THourvaneCloudService::ResetPassword(email);
    } catch (...) {
        result = -1;
    }
    QGuiApplication::restoreOverrideCursor();
    EndUpdate();
    if (result != 0) {
        Tell(THourvaneCloudService::CodeStr(result), true);
        return;
    }
    Tell(QStringLiteral("An email with a temporary password is send to ") + Quoted(email) +
         QStringLiteral(". This temporary password is only valid for 1 hour. \rIf you cannot find "
                        "the password reset email, please check your spam-filter."));
}

void TCloudMenuFrame::ShowFor(QWidget* caller, THourvane& root, const TCloudMenuServices& services,
                              const TCloudMenuFrameConnectionChanged& onConnectionChanged,
                              const TCloudMenuFrameAction& onAction)
{
    if (!caller || !TDropDownFrame::CanClick(caller))
        return;
    auto* frame = new TCloudMenuFrame(root, services);
    frame->OnCloudConnectionChanged = onConnectionChanged;
    frame->OnCloudAction = onAction;
    frame->Fill();
    frame->resize(frame->sizeHint().expandedTo(frame->minimumSize()));
    TDropDownFrame::Execute(caller, nullptr, frame, true, true, true);
}
