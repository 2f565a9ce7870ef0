// A user's text put into a caption Qt reads "&" in (buttons, check boxes, radio buttons, menu
// items) shows as written: "Müller & Söhne Bakery", never "Müller _Söhne Bakery".

#include "app/dialogs/MoveMergeDialogs.h"
#include "app/dropdowns/ProjectMenuFrame.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/Registry.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The caption as Qt draws it: "&&" one "&", any other "&" the unseen mark of the next letter.
QString Shown(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // At "&" the index moves on first, so the character after it is what gets appended: "Q&&A"
        // gives "Q&A", while an unescaped "Q&A" gives "QA" and fails the comparison. A lone "&" at
        // the end has nothing after it, and the break keeps the read inside the string.
        if (caption[i] == QLatin1Char('&') && ++i == caption.size())
            break;
        shown += caption[i];
    }
    return shown;
}

// Finds the item by its data, which holds the plain name, because the text under test may carry
// doubled ampersands. The fallback text matches no expected caption, so a missing item fails the
// test.
QString MenuItem(const QMenu& menu, const QString& data)
{
    for (const QAction* action : menu.actions())
        if (action->data().toString() == data)
            return action->text();
    return QStringLiteral("(no item)");
}

TEST(UserTextCaptions, ShowAsWritten)
{
    // Serial dates count in days, so + 0.5 is noon and the 1.0 / 24 below is one hour.
    TFakeClock clock{EncodeDate(2024, 3, 20) + 0.5};
    TScopedClock scopedClock{clock};
    QTemporaryDir settings;
    TScopedRegistryRoot registry{settings.path()};
    THourvane* root = hvtest::FreshHourvane();
    TMessageBox::SetNextAnswers({});
    THourvaneClient* client = root->Clients().AddNew();
    client->SetName(QStringLiteral("Müller & Söhne Bakery"));
    THourvaneProject* project = root->Projects().Add();
    project->SetName(QStringLiteral("R&D Website"));
    project->SetClientNumber(client->Number());
    project->SetAttributesField(QStringLiteral("Q&A"));
    THourvaneActivity* activity = project->Activities().Add(true);
    activity->SetStartTime(EncodeDate(2024, 3, 18) + 0.5);
    activity->SetDuration(1.0 / 24);
    THourvaneIdleShell shell;

    // What the invoice-scope dialog shows for the project.
    const auto scope = [&](const char* radio) {
        QString caption;
        THourvaneActivityList list;
        list.Add(activity);
        // The callback has to be set before Execute, since the caption can only be read while the
        // dialog is up. It goes into a local by reference, which is still alive then.
        hvtest::WhenShown([&caption, radio](QDialog& d) {
            caption = hvtest::Child<QRadioButton>(d, radio)->text();
            hvtest::Shot(d, QStringLiteral("invoice-scope-ampersand"));
        });
        TCreateInvoiceOptionsDialog::Execute(*root, list, true);
        return caption;
    };
    struct TCase
    {
        const char* Place;
        // A function rather than a string, so each dialog, frame or page is built only when the
        // loop reaches its case, under that case's trace.
        std::function<QString()> Caption;
        QString Expected;
    };
    const std::vector<TCase> cases = {
        {"invoice scope dialog, the client's radio button", [&] { return scope("rbClient"); },
         QStringLiteral("This client: Müller & Söhne Bakery")},
        {"invoice scope dialog, the project's radio button", [&] { return scope("rbProject"); },
         QStringLiteral("This project: R&D Website")},
        {"project settings drop-down, the attribute menu",
         [&] {
             TProjectMenuFrame frame;
             frame.SetProject(project);
             frame.Fill();
             // The text is returned by value, so it outlives the frame and its menu.
             return MenuItem(*frame.TagMenu(), QStringLiteral("Q&A"));
         },
         QStringLiteral("Q&A")},
        {"project page, a web link's button",
         [&] {
             TWebViewFrame frame;
             frame.resize(800, 300);
             frame.Interpret(QStringLiteral("[Q&A board=https://qa.example.org]"));
             // value(0) gives null when no button was made, where [0] would be out of range; the
             // empty string then fails as an ordinary mismatch.
             return frame.Buttons().value(0) ? frame.Buttons()[0]->text() : QString();
         },
         QStringLiteral("Q&A board")},
        {"reports page, the saved settings menu",
         [&] {
             TReportPageServices services;
             // Stands in for the user typing a name and accepting it. It must be set before
             // services is moved into the page.
             services.AskSettingName = [](QWidget*, QString& name) {
                 name = QStringLiteral("Smith & Sons");
                 return true;
             };
             TReportFrame page(shell, *root, std::move(services));
             page.InitializeFor(project->Serial());
             page.StoreCurrentSettings();
             return MenuItem(page.SettingsMenu(), QStringLiteral("Smith & Sons"));
         },
         QStringLiteral("Smith & Sons")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Place);
        // EXPECT rather than ASSERT, so one wrong caption doesn't hide the results of the later
        // places.
        EXPECT_EQ(Shown(c.Caption()), c.Expected);
    }
    TMessageBox::EndScript();
    DestroyHourvane();
}

} // namespace
