// The client editor commits a burst of typing once, into the client it was filled from, and the
// new-client dialog closes on "Ok" only with a number no other client has.

#include "ClientsTestSupport.h"

#include "core/model/HourvaneDataFile.h"
#include "core/storage/TreeFiler.h"
#include "reports/ui/ClientDialog.h"

#include <QAction>
#include <QTextEdit>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace hvtest;

namespace {

class ClientEditorTest : public TClientsFixture
{
};

QLineEdit* Edit(QWidget& editor, const char* name)
{
    return editor.findChild<QLineEdit*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(ClientEditorTest, Commit)
{
    THourvaneClient* acme = AddClient(QStringLiteral("Acme"));
    AddClient(QStringLiteral("Beta"));
    // Information this program cannot read: shown as nothing, never written back.
    acme->SetInformation(QStringLiteral("@@not stored text@@"));

    for (const bool withInformation : {false, true}) {
        SCOPED_TRACE(withInformation ? "with an information editor" : "without one");
        TClientInformationFactory factory;
        if (withInformation)
            factory = RichTextInformationEditor();
        THVANClientEditor editor(*Root, factory);
        editor.resize(460, 420);
        editor.show();
        int commits = 0;
        QObject::connect(&editor, &THVANClientEditor::Changed, [&] { ++commits; });
        ClientsChanged = 0;
        // Filling from a client starts nothing.
        editor.SetClient(acme);
        EXPECT_EQ(editor.findChild<QWidget*>("mmInformation") != nullptr, withInformation);
        EXPECT_FALSE(editor.Pending());

        // Five keys, one commit a quarter second after the last (typed at once here: a loaded
        // machine that stretched pauses between them past the delay would commit twice).
        QLineEdit* name = Edit(editor, "edName");
        name->setText(QString());
        for (const char* key : {"N", "o", "v", "a", "!"})
            Type(name, key);
        QCoreApplication::processEvents();
        EXPECT_EQ(commits, 0);
        EXPECT_EQ(acme->Name(), "Acme");
        EXPECT_TRUE(QTest::qWaitFor([&] { return commits > 0; }, 10000));
        QTest::qWait(THVANClientEditor::CommitDelayMs + 150);
        EXPECT_EQ(commits, 1);
        EXPECT_EQ(acme->Name(), "Nova!");
        EXPECT_EQ(ClientsChanged, 1);
        EXPECT_EQ(acme->Information(), QStringLiteral("@@not stored text@@"));
        acme->SetName(QStringLiteral("Acme"));
        editor.SetClient(acme);

        // A number another client has: refused, the edit kept for mending, the rest stored.
        QLineEdit* number = Edit(editor, "edClientNumber");
        number->clear();
        Type(number, "000002");
        Type(Edit(editor, "EdCity"), "Rome");
        EXPECT_FALSE(editor.CommitPending());
        EXPECT_FALSE(editor.Valid());
        EXPECT_EQ(acme->Number(), "000001");
        EXPECT_EQ(number->text(), "000002");
        EXPECT_EQ(acme->City(), "Rome");
        QTest::keyClick(number, Qt::Key_Backspace);
        Type(number, "9");
        EXPECT_TRUE(editor.CommitPending());
        EXPECT_EQ(acme->Number(), "000009");
        acme->ChangeClientNumber(QStringLiteral("000001"));
        acme->SetCity(QString());
        editor.SetClient(acme);

        if (withInformation) {
            // Typed information is stored as rich text.
            auto* info = editor.findChild<QTextEdit*>(QStringLiteral("edInformation"));
            ASSERT_NE(info, nullptr);
            info->activateWindow();
            info->setFocus();
            Type(info, "Call first");
            EXPECT_TRUE(editor.Pending());
            EXPECT_TRUE(editor.CommitPending());
            EXPECT_EQ(DecompressString(acme->Information()), QStringLiteral("Call first"));
            // Bold from the toolbar with the focus elsewhere is a change too.
            Edit(editor, "edName")->setFocus();
            info->selectAll();
            editor.findChild<QAction*>(QStringLiteral("BoldButton"))->trigger();
            EXPECT_TRUE(editor.Pending());
            EXPECT_TRUE(editor.CommitPending());
            EXPECT_TRUE(acme->Information().size() > 0);
            QByteArray rtf;
            ASSERT_TRUE(DecompressRtf(acme->Information(), rtf));
            EXPECT_TRUE(rtf.contains("\\b")) << rtf.toStdString();
            acme->SetInformation(QStringLiteral("@@not stored text@@"));
        }
    }
}

TEST_F(ClientEditorTest, NewClientDialog)
{
    AddClient(QStringLiteral("Acme"));
    const QByteArray before = Snapshot();

    // Cancelled: the list as it was.
    WhenShown([](QDialog& dialog) {
        Type(Edit(dialog, "edName"), "Gone");
        dialog.findChild<QPushButton*>("btnCancel")->click();
    });
    EXPECT_EQ(TClientDialog::NewClient(*Root, {}, nullptr), nullptr);
    EXPECT_EQ(Snapshot(), before);

    // "Ok" right after typing a taken number commits it, is refused and keeps the dialog; "Ok"
    // goes off until a free number is committed; then the client is made as typed.
    bool stayed = false;
    bool disabled = false;
    WhenShown([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add new client");
        EXPECT_EQ(Edit(dialog, "edClientNumber")->text(), "000002");
        Type(Edit(dialog, "edName"), "Nova");
        QLineEdit* number = Edit(dialog, "edClientNumber");
        number->clear();
        Type(number, "000001");
        auto* ok = dialog.findChild<QPushButton*>("btnOK");
        ok->click();
        stayed = dialog.isVisible();
        disabled = !ok->isEnabled();
        number->clear();
        Type(number, "K-7");
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 10000));
        Type(Edit(dialog, "edContact"), "Ann");
        ok->click();
    });
    THourvaneClient* made = TClientDialog::NewClient(*Root, {}, nullptr);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(disabled);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Number(), "K-7");
    EXPECT_EQ(made->Name(), "Nova");
    EXPECT_EQ(made->Contact(), "Ann");
    EXPECT_EQ(Root->Clients().Count(), 2);
}

// The client being typed into "Add new client" is the dialog's own: with the typing committed,
// the list, its listeners and a data file saved at that moment know nothing of it; Cancel leaves
// the list as it was and "Ok" adds the one client as typed.
TEST_F(ClientEditorTest, NewClientKeptUntilOk)
{
    AddClient(QStringLiteral("Acme"));
    const QByteArray before = Snapshot();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("data.hvf"));
    const auto savedClients = [&] {
        TTreeFilerNode document;
        if (!SaveHourvaneData(*Root, file, false) || !document.LoadFromXML(file, false))
            return -1;
        const TTreeFilerNode* clients = document.FindNode(QStringLiteral("Clients"));
        return clients ? clients->GetNodesMax(QStringLiteral("Client")) + 1 : 0;
    };
    ASSERT_EQ(savedClients(), 1);

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        ClientsChanged = 0;
        int listed = -1;
        int told = -1;
        int saved = -1;
        WhenShown([&](QDialog& dialog) {
            Type(Edit(dialog, "edName"), "Nova");
            auto* editor = dialog.findChild<THVANClientEditor*>();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->Pending(); }, 10000));
            listed = Root->Clients().Count();
            told = ClientsChanged;
            saved = savedClients();
            dialog.findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
        });
        THourvaneClient* made = TClientDialog::NewClient(*Root, {}, nullptr);
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(told, 0);
        EXPECT_EQ(saved, 1);
        if (!ok) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Root->Clients().Count(), 2);
        EXPECT_EQ(Root->Clients().IndexOf(made), 1);
        EXPECT_EQ(made->Name(), "Nova");
        EXPECT_EQ(made->Number(), "000002");
        EXPECT_GT(ClientsChanged, 0);
        EXPECT_EQ(savedClients(), 2);
    }

    // The number offered was free when the dialog opened; a client that took it meanwhile (a
    // data file loaded) has "Ok" refuse it, so no two clients share it.
    bool stayed = false;
    WhenShown([&](QDialog& dialog) {
        const QString offered = Edit(dialog, "edClientNumber")->text();
        AddClient(QStringLiteral("Loaded"))->SetNumber(offered);
        auto* ok = dialog.findChild<QPushButton*>("btnOK");
        ok->click();
        stayed = dialog.isVisible() && !ok->isEnabled();
        QLineEdit* number = Edit(dialog, "edClientNumber");
        number->clear();
        Type(number, "K-7");
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 10000));
        ok->click();
    });
    THourvaneClient* made = TClientDialog::NewClient(*Root, {}, nullptr);
    EXPECT_TRUE(stayed);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Number(), "K-7");
    EXPECT_EQ(Root->Clients().Count(), 4);
}

// Tab walks the fields in reading order and then into the information text, never into the
// toolbar's font box, where typing would rename the font.
TEST_F(ClientEditorTest, TabOrder)
{
    THourvaneClient* acme = AddClient(QStringLiteral("Acme"));
    THVANClientEditor editor(*Root, RichTextInformationEditor());
    editor.resize(460, 420);
    editor.show();
    editor.SetClient(acme);
    QLineEdit* name = Edit(editor, "edName");
    name->activateWindow();
    name->setFocus();
    QStringList visited{name->objectName()};
    for (int i = 0; i < 11; ++i) {
        QWidget* focus = editor.focusWidget();
        ASSERT_NE(focus, nullptr) << i;
        QTest::keyClick(focus, Qt::Key_Tab);
        visited << (editor.focusWidget() ? editor.focusWidget()->objectName() : QString());
    }
    EXPECT_EQ(visited, (QStringList{"edName", "edClientNumber", "edContact", "edAddress",
                                    "edPostal", "EdCity", "edCountry", "edEmail", "edTelephone1",
                                    "edTelephone2", "edTaxNumber", "edInformation"}));
}
