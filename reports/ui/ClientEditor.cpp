/*
 * Shows the fields of one client and writes them back to it, either a short while after the last
 * edit or at once when the owner asks. Fill copies the client into the fields. An edit by the user
 * runs EditChanged, which starts Timer1, and its timeout runs Commit, which copies the fields back
 * and emits Changed. fIsUpdating marks the copying in both directions, so that it is not taken for
 * typing. fNewClient marks a client that is not in the program's list, which changes how its
 * number is checked.
 */
#include "reports/ui/ClientEditor.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "reports/ui/RichEditToolbar.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// Joins a toolbar and a text edit behind the information interface. The text goes in and out
// through the toolbar in its compressed form, while changes are reported from both widgets.
class TToolbarInformationEditor final : public TClientInformationEditor
{
public:
    explicit TToolbarInformationEditor(QWidget* parent) : TClientInformationEditor(parent)
    {
        // The edit is made first, so that Tab from the fields above lands in the text rather
        // than in the toolbar's font box, where a typed word would become the font's name.
        fEdit = new QTextEdit(this);
        fEdit->setObjectName(QStringLiteral("edInformation"));
        fToolbar = new TRichEditToolbar(this);
        fToolbar->setObjectName(QStringLiteral("Toolbar"));
        fToolbar->SetColor(Qt::white);
        fEdit->setFrameShape(QFrame::NoFrame);
        fEdit->setStyleSheet(QStringLiteral("QTextEdit { background: #F0F0F0; }"));
        // Needs both widgets to exist. The toolbar comes above the edit through the layout, not
        // through the order of creation.
        fToolbar->SetEditor(fEdit);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(fToolbar);
        layout->addWidget(fEdit, 1);
        fToolbar->OnChange = [this] { Q_EMIT Changed(); };
        // A text set from code while the edit has no focus is no change of the user's.
        connect(fEdit, &QTextEdit::textChanged, this, [this] {
            if (fEdit->hasFocus())
                Q_EMIT Changed();
        });
    }
    ~TToolbarInformationEditor() override
    {
        // The children go after this part of the object: the edit's last signals find no one.
        disconnect(fEdit, nullptr, this, nullptr);
        // The callback is a plain function holding this, not a Qt connection, so the disconnect
        // above does not reach it and it has to be cleared by hand.
        fToolbar->OnChange = nullptr;
    }
    TToolbarInformationEditor(const TToolbarInformationEditor&) = delete;
    TToolbarInformationEditor& operator=(const TToolbarInformationEditor&) = delete;

    void SetCompressedString(const QString& value) override
    {
        fToolbar->SetCompressedString(value);
    }
    QString CompressedString() const override { return fToolbar->CompressedString(); }

private:
    TRichEditToolbar* fToolbar = nullptr;
    QTextEdit* fEdit = nullptr;
};

} // namespace

// The result is called once by each client editor, which becomes the parent and so the owner of
// the widget made.
TClientInformationFactory RichTextInformationEditor()
{
    return [](QWidget* parent) { return new TToolbarInformationEditor(parent); };
}

// Starts without a client: the closing Fill leaves the fields empty until SetClient or
// SetNewClient is called. The root is kept by reference and must outlive the editor.
THVANClientEditor::THVANClientEditor(THourvane& root, const TClientInformationFactory& information,
                                     QWidget* parent)
    : QWidget(parent), fRoot(root)
{
    setObjectName(QStringLiteral("THVANClientEditor"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(CommitDelayMs);
    connect(Timer1, &QTimer::timeout, this, &THVANClientEditor::Commit);

    lbClient = new QLabel(QStringLiteral("Client:"), this);
    lbClient->setObjectName(QStringLiteral("lbClient"));
    QFont bold = lbClient->font();
    bold.setBold(true);
    lbClient->setFont(bold);
    edName = AddEdit("edName", QStringLiteral("Name..."));
    edClientNumber = AddEdit("edClientNumber", QStringLiteral("Client number..."));
    edContact = AddEdit("edContact", QStringLiteral("Contact..."));
    edAddress = AddEdit("edAddress", QStringLiteral("Address..."));
    edPostal = AddEdit("edPostal", QStringLiteral("Postal code"));
    EdCity = AddEdit("EdCity", QStringLiteral("City"));
    edCountry = AddEdit("edCountry", QStringLiteral("State/country..."));
    edEmail = AddEdit("edEmail", QStringLiteral("Email address"));
    edTelephone1 = AddEdit("edTelephone1", QStringLiteral("Telephone 1"));
    edTelephone2 = AddEdit("edTelephone2", QStringLiteral("Telephone 2"));
    edTaxNumber = AddEdit("edTaxNumber", QStringLiteral("Client Tax or VAT Number"));

    // Each field named beside it: a filled edit no longer shows its hint.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(S(12), S(10), S(12), S(10));
    grid->setHorizontalSpacing(S(6));
    grid->setVerticalSpacing(S(6));
    // Spare width is shared 3 to 2 between the two field columns, so 100 spare pixels give about
    // 60 and 40. The label columns have no stretch.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    const auto label = [this](const char* name, const QString& text, QLineEdit* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    // The next free grid row, shared by reference with both helpers below. Each advances it only
    // with its last widget, so that a label and its field land in the same row. The heading takes
    // row 0, name and number row 1, the tax number row 8 and the spacer row 9.
    int row = 0;
    grid->addWidget(lbClient, row++, 0, 1, 4);
    const auto single = [&](const char* name, const QString& text, QLineEdit* edit) {
        grid->addWidget(label(name, text, edit), row, 0);
        grid->addWidget(edit, row++, 1, 1, 3);
    };
    const auto pair = [&](const char* name1, const QString& text1, QLineEdit* edit1,
                          const char* name2, const QString& text2, QLineEdit* edit2) {
        grid->addWidget(label(name1, text1, edit1), row, 0);
        grid->addWidget(edit1, row, 1);
        grid->addWidget(label(name2, text2, edit2), row, 2);
        grid->addWidget(edit2, row++, 3);
    };
    pair("lbName", QStringLiteral("Name"), edName, "lbClientNumber", QStringLiteral("Number"),
         edClientNumber);
    single("lbContact", QStringLiteral("Contact"), edContact);
    single("lbAddress", QStringLiteral("Address"), edAddress);
    pair("lbPostal", QStringLiteral("Postal code"), edPostal, "lbCity", QStringLiteral("City"),
         EdCity);
    single("lbCountry", QStringLiteral("State/country"), edCountry);
    single("lbEmail", QStringLiteral("Email"), edEmail);
    pair("lbTelephone1", QStringLiteral("Telephone 1"), edTelephone1, "lbTelephone2",
         QStringLiteral("Telephone 2"), edTelephone2);
    single("lbTaxNumber", QStringLiteral("Tax/VAT number"), edTaxNumber);
    grid->addItem(new QSpacerItem(0, S(6), QSizePolicy::Minimum, QSizePolicy::Fixed), row++, 0);
    lbInfo = new QLabel(QStringLiteral("Info:"), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setFont(bold);
    // An empty factory leaves this null, so every later use tests it first.
    fInformation = information ? information(this) : nullptr;
    if (fInformation) {
        fInformation->setObjectName(QStringLiteral("mmInformation"));
        connect(fInformation, &TClientInformationEditor::Changed, this,
                &THVANClientEditor::EditChanged);
        grid->addWidget(lbInfo, row++, 0, 1, 4);
        grid->addWidget(fInformation, row, 0, 1, 4);
        grid->setRowStretch(row, 1);
    } else {
        // Without a rich-text editor the information is neither shown nor written.
        lbInfo->hide();
        // The empty last row takes the spare height, which keeps the fields together at the top.
        grid->setRowStretch(row, 1);
    }
    setTabOrder(edName, edClientNumber);
    setTabOrder(edClientNumber, edContact);
    setTabOrder(edContact, edAddress);
    setTabOrder(edAddress, edPostal);
    setTabOrder(edPostal, EdCity);
    setTabOrder(EdCity, edCountry);
    setTabOrder(edCountry, edEmail);
    setTabOrder(edEmail, edTelephone1);
    setTabOrder(edTelephone1, edTelephone2);
    setTabOrder(edTelephone2, edTaxNumber);
    Fill();
}

QLineEdit* THVANClientEditor::AddEdit(const char* name, const QString& hint)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(hint);
    edit->setToolTip(hint);
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #F0F0F0; padding: %1px %2px; }")
                            .arg(S(3))
                            .arg(S(4)));
    // Only the user's edits start a commit; a text set from code does not.
    connect(edit, &QLineEdit::textEdited, this, &THVANClientEditor::EditChanged);
    return edit;
}

// Edits still waiting for the timer are dropped, not written to the previous client; call
// CommitPending first to keep them. Null empties the fields. Changed is not emitted here.
void THVANClientEditor::SetClient(THourvaneClient* client)
{
    Timer1->stop();
    fClient = client;
    fNewClient = false;
    fValid = true;
    Fill();
}

void THVANClientEditor::SetNewClient(THourvaneClient* client)
{
    SetClient(client);
    // Set after SetClient, which clears the flag.
    fNewClient = client != nullptr;
}

void THVANClientEditor::Fill()
{
    fIsUpdating = true;
    const THourvaneClient* c = fClient;
    // Returns by value, since without a client there is no stored string to refer to.
    const auto text = [c](const QString& (THourvaneClient::*get)() const) {
        return c ? (c->*get)() : QString();
    };
    edName->setText(text(&THourvaneClient::Name));
    edClientNumber->setText(text(&THourvaneClient::Number));
    edContact->setText(text(&THourvaneClient::Contact));
    edAddress->setText(text(&THourvaneClient::Address));
    edPostal->setText(text(&THourvaneClient::Postal));
    EdCity->setText(text(&THourvaneClient::City));
    edCountry->setText(text(&THourvaneClient::State));
    edEmail->setText(text(&THourvaneClient::Email));
    edTelephone1->setText(text(&THourvaneClient::Telephone1));
    edTelephone2->setText(text(&THourvaneClient::Telephone2));
    edTaxNumber->setText(text(&THourvaneClient::TaxNumber));
    // Shows the start of a text too long for its field. The search goes through nested widgets as
    // well, not just the edits made by AddEdit.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setCursorPosition(0);
    if (fInformation)
        fInformation->SetCompressedString(text(&THourvaneClient::Information));
    fIsUpdating = false;
}

void THVANClientEditor::EditChanged()
{
    if (fIsUpdating)
        return;
    // Starting a running timer begins its interval anew: with edits at 0 and at half the interval,
    // the commit comes at one and a half.
    Timer1->start();
}

bool THVANClientEditor::Pending() const
{
    return Timer1->isActive();
}

bool THVANClientEditor::CommitPending()
{
    // A new client is committed even if nothing was typed, because its prefilled number may have
    // been taken since. Otherwise, with nothing waiting, the result of the last commit stands.
    if (Timer1->isActive() || fNewClient)
        Commit();
    return fValid;
}

// Returns whether the number was taken. For a new client an empty number, or one already in the
// list, is refused and the client keeps what it had: with "12" stored and "7" typed while the list
// has a "7", it stays "12".
bool THVANClientEditor::CommitNumber(THourvaneClient& client)
{
    const QString number = edClientNumber->text();
    if (!fNewClient)
        return client.ChangeClientNumber(number);
    // Nothing refers to a client outside the list yet: the number is only stored.
    if (number.isEmpty() || fRoot.Clients().GetClientByNumber(number))
        return false;
    client.SetNumber(number);
    return true;
}

void THVANClientEditor::Commit()
{
    // CommitPending may come here while the timer still runs; left running, it would commit a
    // second time.
    Timer1->stop();
    THourvaneClient* c = fClient;
    // A client deleted meanwhile is not written into.
    if (c && !fNewClient && fRoot.Clients().IndexOf(c) < 0) {
        // Forgotten for good: the fields keep their texts, but later commits write nothing until
        // another client is set.
        fClient = nullptr;
        c = nullptr;
    }
    if (c) {
        fIsUpdating = true;
        {
            // The model tells what changed, once for the whole commit; a text as it was
            // changes nothing.
            const TEventBatch batch(fRoot.Events());
            // A refused number does not hold back the other fields, which are written below all
            // the same.
            fValid = CommitNumber(*c);
            // The field goes back to the stored number, yet fValid stays false, so the caller
            // still learns of the refusal.
            if (!fValid && fResetRefusedNumber)
                edClientNumber->setText(c->Number());
            c->SetName(edName->text());
            c->SetContact(edContact->text());
            c->SetAddress(edAddress->text());
            c->SetPostal(edPostal->text());
            c->SetCity(EdCity->text());
            // The "State/country" field is kept as the client's State, and Fill reads it from
            // there.
            c->SetState(edCountry->text());
            c->SetEmail(edEmail->text());
            c->SetTelephone1(edTelephone1->text());
            c->SetTelephone2(edTelephone2->text());
            c->SetTaxNumber(edTaxNumber->text());
            if (fInformation)
                c->SetInformation(fInformation->CompressedString());
        }
        // Cleared only after the batch's scope has closed, so that whatever its end sets off still
        // finds the flag set.
        fIsUpdating = false;
    }
    // Emitted after a refusal and without a client too, since listeners such as the client dialog
    // read Valid() in response.
    Q_EMIT Changed();
}
