/*
 * Drives the project selection dialog without a user: each test puts a function into the dialog's
 * Run, and that function presses buttons, reads both lists and returns the code the dialog would
 * have closed with. Execute works on the report's own projects, from either a checkable list or a
 * vector of choices, and ExecuteList on a cloud catalogue. What a script sees is checked inside
 * Run, and what the caller gets back is checked after the call. Run therefore has to be set before
 * Execute or ExecuteList, and its captures have to live until that call returns.
 */
#include "../ReportTestSupport.h"
#include "controls/CheckedComboBox.h"
#include "core/model/HourvaneReportConfig.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "reports/ui/HourvaneReportSelectProjects.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

using namespace hvtest;

namespace {

// Selects the entries of a list whose texts are named.
void Pick(QDialog& dialog, const char* list, const QStringList& texts)
{
    // Clears the old selection first, so that a second Pick on the same list does not add to the
    // first. Texts are compared whole and with case, and entries sharing a text are all selected.
    // The ASSERT leaves only this helper, not the calling test.
    auto* widget = dialog.findChild<QListWidget*>(QString::fromLatin1(list));
    ASSERT_NE(widget, nullptr);
    widget->clearSelection();
    for (int i = 0; i < widget->count(); ++i)
        if (texts.contains(widget->item(i)->text()))
            widget->item(i)->setSelected(true);
}

// click() runs the connected handlers before it returns, so the lists can be read on the next
// line. A disabled button ignores it.
void Press(QDialog& dialog, const char* button)
{
    dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

// Calls the filter directly after setting the text, so the result is there at once, even when the
// text is the same as before and Qt sends no change signal.
void Search(THourvaneProjectSelect& dialog, const QString& text)
{
    dialog.findChild<QLineEdit*>(QStringLiteral("edLocate"))->setText(text);
    dialog.ApplyProjectFilter();
}

} // namespace

class ProjectSelectDialogTest : public TReportTest
{
protected:
    // The base fixture has to be set up first, since Alpha is inherited from it. Beta gets no tags
    // here, and the tag search in the Search test counts on that.
    void SetUp() override
    {
        TReportTest::SetUp();
        Gamma = AddProject(QStringLiteral("Gamma"));
        Alpha->SetAttributes(QStringLiteral("web;design"));
        Gamma->SetAttributes(QStringLiteral("print"));
    }
    // The order Alpha, Beta, Gamma matters: the tests compare list texts and check states by
    // position.
    std::vector<TProjectChoice> Choices(bool checked) const
    {
        std::vector<TProjectChoice> list;
        for (THourvaneProject* p : {Alpha, Beta, Gamma})
            list.push_back({p->Name(), p->Serial(), checked});
        return list;
    }
    THourvaneProject* Gamma = nullptr;
};

// The report's projects: what is checked starts selected; confirmed, the checks follow the
// selected side ("[Select all]" checked, unchecked or partly); cancelled, nothing changes.
TEST_F(ProjectSelectDialogTest, Execute)
{
    // Act is the script run inside the dialog and Accept decides how it closes. Checked holds the
    // expected states in the order of Choices, and All the expected state of the "[Select all]"
    // entry.
    struct TCase
    {
        const char* Name;
        bool StartChecked;
        std::function<void(THourvaneProjectSelect&)> Act;
        bool Accept;
        std::vector<bool> Checked;
        Qt::CheckState All;
    };
    const std::vector<TCase> cases = {
        {"unchanged",
         true,
         [](THourvaneProjectSelect& d) { EXPECT_TRUE(d.AvailableTexts().isEmpty()); },
         true,
         {true, true, true},
         Qt::Checked},
        {"all back",
         true,
         [](THourvaneProjectSelect& d) { Press(d, "btnDeleteAll"); },
         true,
         {false, false, false},
         Qt::Unchecked},
        {"one",
         false,
         [](THourvaneProjectSelect& d) {
             // Beta alone moves over, so one of three entries ends up checked and "[Select all]"
             // becomes partly checked.
             Pick(d, "lbAvailableProject", {"Beta"});
             Press(d, "btnAddCurrent");
             EXPECT_EQ(d.AvailableTexts(), QStringList({"Alpha", "Gamma"}));
         },
         true,
         {false, true, false},
         Qt::PartiallyChecked},
        {"cancelled",
         false,
         [](THourvaneProjectSelect& d) { Press(d, "btnAddAll"); },
         false,
         {false, false, false},
         Qt::Unchecked},
    };
    for (const TCase& c : cases) {
        QListWidget list;
        // This has to be the first entry added: the projects then sit in rows 1 to 3, which is why
        // the check below reads item(i + 1). The list given as parent owns the items.
        auto* all = new QListWidgetItem(QStringLiteral("[Select all]"), &list);
        all->setCheckState(c.StartChecked ? Qt::Checked : Qt::Unchecked);
        for (const TProjectChoice& choice : Choices(c.StartChecked)) {
            auto* item = new QListWidgetItem(choice.Text, &list);
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(choice.Serial));
            item->setCheckState(choice.Checked ? Qt::Checked : Qt::Unchecked);
        }
        THourvaneProjectSelect dialog(Root->Projects());
        dialog.Run = [&](QDialog&) {
            c.Act(dialog);
            return c.Accept ? QDialog::Accepted : QDialog::Rejected;
        };
        EXPECT_EQ(dialog.Execute(list), c.Accept) << c.Name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.item(i + 1)->checkState() == Qt::Checked, c.Checked[size_t(i)])
                << c.Name << " entry " << i;
        EXPECT_EQ(list.item(0)->checkState(), c.All) << c.Name;
    }

    // ">>" moves from the last to the first: the group arrives reversed.
    std::vector<TProjectChoice> choices = Choices(false);
    THourvaneProjectSelect dialog(Root->Projects());
    dialog.Run = [&](QDialog&) {
        Press(dialog, "btnAddAll");
        EXPECT_EQ(dialog.SelectedTexts(), QStringList({"Gamma", "Beta", "Alpha"}));
        return QDialog::Accepted;
    };
    ASSERT_TRUE(dialog.Execute(choices));
    for (const TProjectChoice& choice : choices)
        EXPECT_TRUE(choice.Checked);
}

// The cloud catalogue: local copies start selected; confirmed, only the selected entries stay
// (Data 1); cancelled, the catalogue keeps every entry.
TEST_F(ProjectSelectDialogTest, ExecuteList)
{
    // Gives Alpha the number of the first catalogue entry, 11, which makes it the local copy. No
    // project gets 12 or 13 here, so those two entries start on the available side.
    Alpha->SetdbID(11);
    const auto fill = [](THourvaneProjectInfoList& list) {
        for (const auto& [name, id] :
             {std::pair("Alpha", 11), std::pair("Shared", 12), std::pair("Archive", 13)}) {
            THourvaneProjectInfo* info = list.Add();
            info->Name = QString::fromLatin1(name);
            info->dbID = id;
        }
    };
    {
        THourvaneProjectInfoList list;
        fill(list);
        THourvaneProjectSelect dialog(Root->Projects());
        dialog.Run = [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Select cloud projects...");
            EXPECT_EQ(dialog.SelectedTexts(), QStringList{"Alpha"});
            EXPECT_EQ(dialog.AvailableTexts(), QStringList({"Shared", "Archive"}));
            // isHidden() tells whether the box itself was hidden. isVisible() would also be false
            // merely because the dialog is not on screen.
            EXPECT_TRUE(d.findChild<TCheckedComboBox*>("ccbAttributes")->isHidden());
            Press(dialog, "btnAddAll");
            return QDialog::Rejected;
        };
        EXPECT_FALSE(dialog.ExecuteList(list));
        EXPECT_EQ(list.Count(), 3);
    }
    THourvaneProjectInfoList list;
    fill(list);
    THourvaneProjectSelect dialog(Root->Projects());
    dialog.Run = [&](QDialog&) {
        // The selected side goes from Alpha to empty to Archive, so three catalogue entries shrink
        // to one. Alpha is dropped although it started selected.
        Pick(dialog, "lbSelectedProjects", {"Alpha"});
        Press(dialog, "btnDeleteCurrent");
        Pick(dialog, "lbAvailableProject", {"Archive"});
        Press(dialog, "btnAddCurrent");
        return QDialog::Accepted;
    };
    ASSERT_TRUE(dialog.ExecuteList(list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name, "Archive");
    EXPECT_EQ(list.Items(0)->Data, 1);
}

// The search narrows the available side in any case, tags match any one checked, "<<" under a
// search shows only what matches, and "from:" reads a date as the user writes dates: in the
// cloud list it keeps what was active since, in the report's list it is ignored.
TEST_F(ProjectSelectDialogTest, Search)
{
    std::vector<TProjectChoice> choices = Choices(false);
    // Starts checked and so on the selected side, which is why the first search for "ALP" finds
    // only Alpha. After "<<" it is available too and matches.
    choices.push_back({QStringLiteral("alphabet"), 0, true});
    THourvaneProjectSelect dialog(Root->Projects());
    dialog.Run = [&](QDialog&) {
        Search(dialog, "ALP");
        EXPECT_EQ(dialog.AvailableTexts(), QStringList{"Alpha"});
        Press(dialog, "btnDeleteAll");
        dialog.ApplyProjectFilter();
        EXPECT_EQ(dialog.AvailableTexts(), QStringList({"Alpha", "alphabet"}));
        Search(dialog, "");
        EXPECT_EQ(dialog.AvailableTexts().size(), 4);
        // Tags: one of the checked suffices; the date part is ignored here.
        auto* tags = dialog.findChild<TCheckedComboBox*>("ccbAttributes");
        EXPECT_FALSE(tags->isHidden());
        // Checks "print", which Gamma has, and "web", which Alpha has. Alpha passes although its
        // other tag, "design", stays unchecked; Beta and "alphabet" have no tag and drop out.
        for (int i = 0; i < tags->Count(); ++i)
            tags->SetChecked(i, tags->ItemText(i) == "print" || tags->ItemText(i) == "web");
        Search(dialog, "from:2024-01-01");
        EXPECT_EQ(dialog.AvailableTexts(), QStringList({"Alpha", "Gamma"}));
        tags->UncheckAll();
        // All four names contain an "a". With the tags unchecked again, only a date that counted
        // could remove any of them, and 2099 would.
        Search(dialog, "a from:2099-01-01");
        EXPECT_EQ(dialog.AvailableTexts(), QStringList({"Alpha", "Beta", "Gamma", "alphabet"}));
        return QDialog::Rejected;
    };
    dialog.Execute(choices);

    // "from:" in the cloud list, as the C locale and de_DE write dates.
    const double march = EncodeDate(2024, 3, 1);
    for (const auto& [locale, date] :
         {std::pair(QLocale::c(), QString("2024-03-01")),
          std::pair(QLocale(QLocale::German, QLocale::Germany), QString("01.03.2024"))}) {
        // Sets the date format for one pass of the loop; the dialog below has to run while it is
        // in force, because it reads the date typed in that format.
        const TScopedFormatSettings settings(locale);
        double read = 0;
        EXPECT_EQ(SplitFromDate("Cloud from:" + date, read), "cloud") << date.toStdString();
        EXPECT_DOUBLE_EQ(read, march) << date.toStdString();
        // read still holds March 1 from the call before, so this shows that an unreadable date
        // resets it to 0 rather than leaving the old value.
        EXPECT_EQ(SplitFromDate("from:not a date", read), "");
        EXPECT_EQ(read, 0);

        THourvaneProjectInfoList list;
        // Days are counted from February 1, 2024: Old was last active on February 11 and New on
        // March 12, either side of the March 1 limit.
        for (const auto& [name, day] : {std::pair("Old", 10), std::pair("New", 40)}) {
            THourvaneProjectInfo* info = list.Add();
            info->Name = QString::fromLatin1(name);
            info->dbID = 100 + day;
            info->Lastactivity =
                static_cast<int32_t>(SerialToUnixSeconds(EncodeDate(2024, 2, 1) + day));
        }
        THourvaneProjectSelect cloud(Root->Projects());
        cloud.Run = [&](QDialog&) {
            Search(cloud, "from:" + date);
            EXPECT_EQ(cloud.AvailableTexts(), QStringList{"New"}) << date.toStdString();
            // Text and date must both match: "ol" fits only Old, which is too early, and New fails
            // on the text.
            Search(cloud, "ol from:" + date);
            EXPECT_TRUE(cloud.AvailableTexts().isEmpty()) << date.toStdString();
            return QDialog::Rejected;
        };
        cloud.ExecuteList(list);
    }
}

// `make screenshots`: both runs of the dialog with long names, tags and cloud remarks.
TEST_F(ProjectSelectDialogTest, ScreenshotBothRuns)
{
    // Without HV_SHOT_DIR no picture is drawn or saved, but both dialogs still run with the long
    // names.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    const auto shot = [&](QWidget& widget, const QString& name) {
        if (folder.isEmpty())
            return;
        for (const int ratio : {1, 2}) {
            // At ratio 2 the image has twice the pixels each way but the same logical size, so the
            // layout stays the same and is only drawn finer.
            QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
            image.fill(Qt::white);
            widget.render(&image);
            EXPECT_TRUE(
                image.save(folder + QStringLiteral("/reports-%1-%2x.png").arg(name).arg(ratio)));
        }
    };
    std::vector<TProjectChoice> choices = Choices(false);
    for (int i = 0; i < 12; ++i) {
        THourvaneProject* p =
            AddProject(QStringLiteral("Customer portal relaunch phase %1 with a long name").arg(i));
        p->SetColor(static_cast<TColor>(0x203040 * (i + 1)));
        p->SetAttributes(i % 2 ? QStringLiteral("web") : QStringLiteral("print;archive"));
        // Entries 0, 4 and 8 start checked, so the picture shows both sides filled.
        choices.push_back({p->Name(), p->Serial(), i % 4 == 0});
    }
    THourvaneProjectSelect dialog(Root->Projects());
    dialog.Run = [&](QDialog& d) {
        d.resize(d.sizeHint().width(), 420);
        d.show();
        shot(d, "select-projects");
        return QDialog::Rejected;
    };
    dialog.Execute(choices);

    THourvaneProjectInfoList list;
    for (int i = 0; i < 8; ++i) {
        THourvaneProjectInfo* info = list.Add();
        info->Name = QStringLiteral("Shared cloud project number %1").arg(i);
        info->dbID = 500 + i;
        info->Color = static_cast<TColor>(0x4080C0 + i * 0x101010);
        info->SyncCode = i == 2 ? -1 : 0;
        // Last activity runs from now back to 70 days ago in steps of ten days.
        info->Lastactivity = static_cast<int32_t>(SerialToUnixSeconds(Now() - i * 10));
    }
    THourvaneProjectSelect cloud(Root->Projects());
    cloud.Run = [&](QDialog& d) {
        d.resize(d.sizeHint().width(), 420);
        d.show();
        shot(d, "select-cloud-projects");
        return QDialog::Rejected;
    };
    cloud.ExecuteList(list);
}
