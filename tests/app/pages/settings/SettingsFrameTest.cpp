/*
 * Drives the settings page through its real controls and checks that the program's data, the host
 * window's callbacks and the cloud calls follow. A typical test stores values in the root object,
 * calls ConfigToGUI to fill the page, changes a control or a grid cell, and then reads the root
 * back. Filling comes before acting, because the controls and grid rows show the state of the last
 * fill. The fixture supplies the page with a fake shell and host, while message boxes are answered
 * from a script and cloud calls are recorded as texts. Options, process-wide settings and scripted
 * answers are shared state, so several tests put them back at their end.
 */
#include "app/pages/settings/SettingsOptions.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpIntro.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "reports/InvoiceRules.h"
#include "tests/TestSupport.h"
#include "tests/app/pages/settings/SettingsTestSupport.h"
#include "tests/controls/MessageBoxTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using hvtest::TRecordingCloud;
using hvtest::TSettingsPageFixture;

// Looks a control up by its object name, at any depth below the page. A wrong name is logged as a
// failure but the null pointer is still returned, because a function with a return value cannot
// use ASSERT. Callers use the result at once, so a renamed control shows up here first.
template <class T> T* PageChild(QWidget& page, const char* name)
{
    T* child = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Where a typed key goes: the grid's cell editor once a key opened it, else the grid.
QWidget* SettingsGridKeyTarget(QWidget& grid)
{
    // The editor is looked up afresh for a key, since typing the first key can open one and Enter
    // can close it. Line edits that exist but are hidden do not count.
    for (QLineEdit* editor : grid.findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return &grid;
}

// A cell typed in and committed, as the grid reports a finished edit.
void Type(TFloatGrid* grid, int col, int row, const QString& text)
{
    // The order matters: the new text is in the cell and the cell is named as the changed one
    // before the edit is finished, which is the step the page reacts to. Row 0 is the header, so
    // row 1 belongs to item 0 of the list behind the grid.
    grid->SetCells(col, row, text);
    grid->SetChangedCell(col, row);
    grid->FinishCellChange();
}

TEST(SettingsFrame, OptionTablesBothWays)
{
    // One trip through an option table: the stored number, the text of the item it leads to, and
    // the number that item writes back. Stored and Written differ where no item has the stored
    // number.
    struct TCase
    {
        const TSettingsOptionTable& Table;
        int Stored;
        const char* Shown;
        int Written;
    };
    // The tables round in their own ways. An idle time of 100 becomes "2 hours" and writes 120,
    // while -5 and 1001 both end at "24 hours", 1440. A minimum length of 7200 goes down to 3600,
    // but 8000 falls back to 5. The texts are compared exactly, including the space at the end of
    // "10 minutes ".
    const TCase cases[] = {
        {IdleTimeOutOptions(), 100, "2 hours", 120},
        {IdleTimeOutOptions(), -5, "24 hours", 1440},
        {IdleTimeOutOptions(), 1001, "24 hours", 1440},
        {IdleTimeOutOptions(), 0, "None", 0},
        {MinimumLengthOptions(), 8000, "5 Seconds", 5},
        {MinimumLengthOptions(), -1, "5 Seconds", 5},
        {MinimumLengthOptions(), 7200, "60 minutes (1 hour)", 3600},
        {ReminderIntervalOptions(), 240, "4 hours", 240},
        {ReminderIntervalOptions(), 10, "10 minutes ", 10},
        {ReminderIntervalOptions(), 321, "Disabled (default)", 0},
        {DefaultDurationOptions(), -3, "60 minutes (1 hour)", 60},
        {DefaultDurationOptions(), 500, "60 minutes (1 hour)", 60},
        {DefaultDurationOptions(), 14, "15 minutes", 15},
        {MinimumSyncIntervalOptions(), 4, "5 minutes", 5},
        {MinimumSyncIntervalOptions(), 21, "1 minute (default)", 1},
        {MinimumSyncIntervalOptions(), -1, "1 minute (default)", 1},
        {MinimumLengthOptions(), 60, "1 minute", 60},
    };
    for (const TCase& c : cases) {
        // Text and number are both taken from the same index, so the two lookups must agree on the
        // order of the items. An index outside the list gives an empty text from value(), which
        // fails the comparison and does not crash.
        const int index = OptionIndexOf(c.Table, c.Stored);
        EXPECT_EQ(OptionTexts(c.Table).value(index), QString::fromUtf8(c.Shown)) << c.Stored;
        EXPECT_EQ(OptionValueOf(c.Table, index), c.Written) << c.Stored;
    }
    // Every item written comes back as itself.
    for (const TSettingsOptionTable* table :
         {&IdleTimeOutOptions(), &MinimumLengthOptions(), &ReminderIntervalOptions(),
          &DefaultDurationOptions(), &MinimumSyncIntervalOptions()})
        for (int i = 0; i < static_cast<int>(table->Items.size()); ++i)
            EXPECT_EQ(OptionIndexOf(*table, OptionValueOf(*table, i)), i);
}

// Runs the same texts through both parsers, because they differ in what they accept, and then
// checks that the page's editable combos apply the same rules.
TEST(SettingsFrame, TypedNumbersStayUsable)
{
    struct TCase
    {
        const char* Text;
        int FontSize;
        int DuePeriod;
    };
    // Font size 0 stands for automatic and is the result for whatever is unusable: "5" and "400"
    // are out of range, and "30 days" is no plain number. The due period does take the number in
    // front of a word, so "30 days" gives 30, and it is capped at 3650, which also catches
    // "999999999999", a number too large for a 32-bit int.
    const TCase cases[] = {{"13", 13, 13},        {"(auto)", 0, 0}, {"abc", 0, 0},
                           {"400", 0, 400},       {"5", 0, 5},      {"72", 72, 72},
                           {"30 days", 0, 30},    {" 9", 9, 9},     {"999999999999", 0, 3650},
                           {"3651 days", 0, 3650}};
    for (const TCase& c : cases) {
        EXPECT_EQ(GridFontSizeFromText(QString::fromLatin1(c.Text)), c.FontSize) << c.Text;
        EXPECT_EQ(DuePeriodFromText(QString::fromLatin1(c.Text)), c.DuePeriod) << c.Text;
    }
    // Through the page's combos.
    TSettingsPageFixture f;
    f.Page->ConfigToGUI();
    PageChild<QComboBox>(*f.Page, "cbGridFontSize")->setCurrentText(QStringLiteral("400"));
    // A size out of range must store 0 and not leave the former size in place. The next step shows
    // that a usable size is still taken after a refused one.
    EXPECT_EQ(GetHourvane()->Options().GridFontSize, 0);
    PageChild<QComboBox>(*f.Page, "cbGridFontSize")->setCurrentText(QStringLiteral("13"));
    EXPECT_EQ(GetHourvane()->Options().GridFontSize, 13);
    PageChild<QComboBox>(*f.Page, "cbDuePeriod")->setCurrentText(QStringLiteral("30 days"));
    EXPECT_EQ(GetHourvane()->Invoices().DefaultDuePeriod(), 30);
    // The second fill builds the text from the stored number 30, so the typed "30 days" comes back
    // in the page's own spelling, "30 Days".
    f.Page->ConfigToGUI();
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbDuePeriod")->currentText(),
              QStringLiteral("30 Days"));
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbGridFontSize")->currentText(), QStringLiteral("13"));
}

// Every text the page shows (labels, notes, check boxes, buttons, every combo entry) is plain
// English: no foreign word, no plural after "1", no "options" for one option.
TEST(SettingsFrame, EveryTextReadsAsEnglish)
{
    TSettingsPageFixture f;
    f.Page->ConfigToGUI();
    QStringList texts;
    // The search goes through the whole page, so sections scrolled out of view and hidden controls
    // are read too.
    for (const QLabel* label : f.Page->findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : f.Page->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QComboBox* combo : f.Page->findChildren<QComboBox*>()) {
        // An editable combo can show a text that is not among its items, so the current text is
        // collected in addition to the entries.
        texts << combo->currentText();
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    }
    // Without a lower bound the loop below would also pass on a page that had built no controls.
    ASSERT_GT(texts.size(), 100);
    // The word boundaries keep correct texts out: "1 minute (default)" has no plural s, and in "11
    // minutes" no word starts at the second 1. Case is ignored, so "1 Seconds" would be caught as
    // well.
    const QRegularExpression wrong(
        QStringLiteral("Standaard|\\b1 (minutes|hours|seconds|days|activities)\\b|"
                       "This options|window window"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& text : texts)
        EXPECT_FALSE(wrong.match(text).hasMatch()) << text.toStdString();
    // The empty grid font name reads as the default, both ways.
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbGridFontName")->currentText(),
              QStringLiteral("(Default)"));
    EXPECT_TRUE(GridFontNameFromText(QStringLiteral("(Default)")).isEmpty());
}

// Filling sets controls, and setting a control fires the same change signals as a user's click.
// The test proves that the page holds its handlers back during the fill, even when the fill is
// broken off by an exception.
TEST(SettingsFrame, FillingWritesNothing)
{
    TSettingsPageFixture f;
    THourvane* root = GetHourvane();
    // Numbers that do not fit the offered items are used on purpose: had a handler run during the
    // fill, it could have replaced them by the number of an item, and the comparison with the copy
    // taken below would show it.
    root->SetIdleReminderTimeOut(100);
    root->SetMinimumDuration(8000);
    root->SetReminderInterval(3);
    root->SetGridFontSize(400);
    root->SetCurrency(QStringLiteral("CHF"));
    root->Invoices().SetDefaultDuePeriod(45);
    root->Invoices().SetCompany(QStringLiteral("Acme"));
    const THourvaneOptions before = root->Options();
    int groupingSets = 0;
    // The grouping belongs to the host window and not to the options, so the comparison of options
    // would miss a write to it. Counting the calls to the setter covers that path.
    f.Host.GetProjectGrouping = [] { return 2; };
    f.Host.PutProjectGrouping = [&](int) { ++groupingSets; };
    f.Page->ConfigToGUI();
    EXPECT_EQ(root->Options(), before) << "stored values outside the items stay as they are";
    EXPECT_EQ(root->Invoices().DefaultDuePeriod(), 45);
    EXPECT_EQ(groupingSets, 0);

    // A step that raises leaves the guard down, and still nothing was written.
    f.Host.GetProjectGrouping = []() -> int { throw std::runtime_error("window gone"); };
    EXPECT_THROW(f.Page->ConfigToGUI(), std::runtime_error);
    EXPECT_EQ(root->Options(), before);
    f.Host.GetProjectGrouping = nullptr;
    // If the exception had left the guard up, this toggle would be swallowed and ShowPrices would
    // keep its old value.
    PageChild<QCheckBox>(*f.Page, "cbShowPrices")->toggle();
    EXPECT_NE(root->Options().ShowPrices, before.ShowPrices) << "handlers act again afterwards";
}

// Sets the page's general controls one after the other and asks the model after each of them, so a
// control wired to the wrong option fails under its own name.
TEST(SettingsFrame, GeneralControlsWriteTheModel)
{
    TSettingsPageFixture f;
    THourvane* root = GetHourvane();
    // These locals play the host window's state. The callbacks capture them by reference, so the
    // test sees what the page writes and the page reads it back on the next fill.
    int grouping = 0;
    int groupingRefills = 0;
    int updateUser = 0;
    f.Host.GetProjectGrouping = [&] { return grouping; };
    // The list refills itself when its grouping is set: one set is one refill.
    f.Host.PutProjectGrouping = [&](int value) {
        grouping = value;
        ++groupingRefills;
    };
    f.Host.GetUpdateUser = [&] { return updateUser; };
    f.Host.PutUpdateUser = [&](int value) { updateUser = value; };
    f.Page->ConfigToGUI();
    // Value is read according to the kind of control: a bool for a check box, a text for an
    // editable combo, an item index for other combos. Holds is called after the control was set,
    // so it sees the new state.
    struct TCase
    {
        const char* Control;
        QVariant Value;
        std::function<bool()> Holds;
    };
    // The number given for a combo is an item index, not the stored value: index 7 of the reminder
    // combo stores 240 and index 6 of the idle combo stores 120. Reordering the items of a combo
    // therefore breaks its row here. The two font rows depend on their order, because the check
    // after the refill expects "Arial" to be the last one written.
    const TCase cases[] = {
        {"cbShowPrices", true, [&] { return root->Options().ShowPrices; }},
        {"cbShowProjectPrices", true, [&] { return root->Options().ShowProjectPrices; }},
        {"cbShowSeconds", true, [&] { return IncludeSeconds; }},
        {"cbKeepDuration", true, [&] { return root->Options().KeepDuration; }},
        {"cbStartDefaultTask", true, [&] { return root->Options().StartDefaultTask; }},
        {"cbPopupPosition", 0, [&] { return root->PopupPosition() == dapTopLeft; }},
        {"cbReportPeriod", 3, [&] { return root->Options().ReportPeriod == ptMonth; }},
        {"cbGrouping", 1, [&] { return grouping == 1 && groupingRefills == 1; }},
        {"cbSortMode", 2, [&] { return root->Options().SortMode == smTime; }},
        {"cbClientDisplayMode", 3, [&] { return root->Clients().DisplayMode() == 3; }},
        {"cbDecimalResolution", 4, [&] { return root->Options().DecimalResolution == 4; }},
        {"cbUpdateUser", 2, [&] { return updateUser == 2; }},
        {"cbReminderInterval", 7, [&] { return root->Options().ReminderInterval == 240; }},
        {"cbDefaultDuration", 1, [&] { return root->Options().DefaultDuration == 5; }},
        {"cbIdleTimeOut", 6, [&] { return root->Options().IdleReminderTimeOut == 120; }},
        {"cbMinimumDuration", 4, [&] { return root->Options().MinimumDuration == 60; }},
        {"cbBackupInterval", 4, [&] { return root->Options().BackupInterval == pbiNone; }},
        {"cbMinimumSyncInterval", 3, [&] { return root->Options().MinimumSyncInterval == 5; }},
        {"cbCurrency", QStringLiteral("£"), [&] { return root->Options().Currency == "£"; }},
        {"cbGridFontName", QStringLiteral("(Default)"),
         [&] { return root->Options().GridFontName.isEmpty(); }},
        {"cbGridFontName", QStringLiteral("Arial"),
         [&] { return root->Options().GridFontName == "Arial"; }},
    };
    // Qt sends no change signal when a control is set to what it already shows. A row therefore
    // tests a write only if its value differs from what the page showed before.
    for (const TCase& c : cases) {
        QWidget* control = f.Page->findChild<QWidget*>(QString::fromLatin1(c.Control));
        ASSERT_NE(control, nullptr) << c.Control;
        if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(c.Value.toBool());
        else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
            combo->setCurrentText(c.Value.toString());
        else if (combo)
            combo->setCurrentIndex(c.Value.toInt());
        EXPECT_TRUE(c.Holds()) << c.Control;
    }
    // Filled again, the page shows what it wrote.
    f.Page->ConfigToGUI();
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbReminderInterval")->currentText(), "4 hours");
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbGrouping")->currentIndex(), 1);
    EXPECT_EQ(PageChild<QComboBox>(*f.Page, "cbGridFontName")->currentText(), "Arial");

    // "Reset hints" ticks the box and enables the tour.
    IntroTour().Enabled = false;
    // The refill brings the check box in line with the disabled tour, so that the tick found after
    // the click comes from the button.
    f.Page->ConfigToGUI();
    PageChild<QPushButton>(*f.Page, "btnResetHints")->click();
    EXPECT_TRUE(IntroTour().Enabled);
    EXPECT_TRUE(PageChild<QCheckBox>(*f.Page, "cbShowHints")->isChecked());
    // IncludeSeconds lives outside the root object, so the value written through cbShowSeconds
    // would otherwise stay on for tests that run later in the same process.
    IncludeSeconds = false;
}

// Follows the save button through success, failure, an exception and the state before any save.
TEST(SettingsFrame, SaveTellsHowItWent)
{
    // The clock must be replaced before the page is made and used. Times are counted in days, so
    // 46000.5 is noon and a save at 46000.25 lies six hours earlier, shown as 6:00 on 9-12-25.
    TFakeClock clock(46000.5);
    TScopedClock scoped(clock);
    TSettingsPageFixture f;
    f.Shell.SavedAt = 46000.25;
    f.Page->ConfigToGUI();
    auto* save = PageChild<QPushButton>(*f.Page, "btnSave");
    auto* label = PageChild<QLabel>(*f.Page, "lblSaved");
    EXPECT_EQ(label->text(), "Last saved on 9-12-25 6:00");
    bool result = true;
    // The fake save looks at the cursor from the inside, the only moment at which it should be
    // busy, and moves the clock by three seconds, which is where "Duration: 3 seconds" comes from.
    // It captures result by reference, so that a later step can turn the same callback into a
    // failing save.
    f.Shell.Save = [&] {
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the busy cursor while it saves";
        clock.AdvanceSeconds(3);
        return result;
    };
    save->click();
    EXPECT_EQ(save->text(), "Saved");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(label->text(), "Duration: 3 seconds");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The timer is found by its name and its signal is invoked by name. This spares the test the
    // two seconds of waiting, and a plain emit from outside QTimer is not possible because timeout
    // is a private signal.
    auto* reEnable = f.Page->findChild<QTimer*>(QStringLiteral("tmReEnable"));
    ASSERT_TRUE(reEnable && reEnable->isActive());
    EXPECT_EQ(reEnable->interval(), 2000);
    QMetaObject::invokeMethod(reEnable, "timeout");
    EXPECT_EQ(save->text(), "Save");
    EXPECT_TRUE(save->isEnabled());

    result = false;
    // Calls the handler directly, so this step does not depend on the button being enabled.
    f.Page->SaveClicked();
    EXPECT_EQ(save->text(), "Failed");
    // A save that raises still gives the cursor back.
    f.Shell.Save = []() -> bool { throw std::runtime_error("disk"); };
    // The cursor override is a stack in QApplication. One entry left behind by an exception would
    // keep the whole program's cursor busy, hence the check after the throw.
    EXPECT_THROW(f.Page->SaveClicked(), std::runtime_error);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A save time of 0 means that there was no save yet, and is not shown as a date.
    f.Shell.SavedAt = 0;
    f.Page->ConfigToGUI();
    EXPECT_EQ(label->text(), "Not yet saved...");
}

// Sends wheel events straight to widgets and reads the scroll bar after each. The page has to be
// visible and smaller than its contents, otherwise there is nothing to scroll.
TEST(SettingsFrame, WheelScrollsThePageNotTheComboUnderIt)
{
    TSettingsPageFixture f;
    QWidget window;
    f.Page->setParent(&window);
    window.resize(700, 400);
    f.Page->resize(700, 400);
    f.Page->ConfigToGUI();
    // Giving a widget a new parent hides it in Qt, so the page needs its own show() besides that
    // of the window.
    f.Page->show();
    window.show();
    QScrollBar* bar = f.Page->ScrollBox()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the sections are higher than the page";
    auto* combo = PageChild<QComboBox>(*f.Page, "cbPopupPosition");
    combo->setCurrentIndex(3);
    const QPoint inCombo = combo->rect().center();
    // A delta of 120 is one notch of a common wheel, and negative values scroll down. sendEvent
    // runs the event filters and the handlers before it returns, so the bar can be read directly
    // afterwards.
    auto wheel = [](QWidget* target, const QPoint& at, int delta) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    wheel(combo, inCombo, -120);
    EXPECT_EQ(combo->currentIndex(), 3) << "the combo under the pointer keeps its item";
    // One notch is worth ten single steps, or less where the end of the page comes first. The 240
    // sent next goes twice as far up, past the start, so the bar has to stop at 0.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 10 * bar->singleStep()));
    wheel(combo, inCombo, 240);
    EXPECT_EQ(bar->value(), 0) << "clamped at the top";

    // Another window's wheel is not the page's.
    QComboBox other;
    other.addItems({"a", "b", "c"});
    other.setCurrentIndex(1);
    other.show();
    wheel(&other, other.rect().center(), -120);
    EXPECT_EQ(bar->value(), 0);
    // Hidden, the page takes no wheel at all.
    f.Page->hide();
    // The combo may accept the event itself, so acceptance alone is no failure. Only an accepted
    // wheel that also moved the bar would be.
    EXPECT_FALSE(wheel(combo, inCombo, -120) && bar->value() != 0);
    EXPECT_EQ(bar->value(), 0);
    // The window is destroyed before the fixture and deletes its children with it. Taking the page
    // out first leaves it to the fixture, which still refers to it.
    f.Page->setParent(nullptr);
}

// --- Grids ---

THourvaneTask* AddTask(const char* name, int dbID, double price = 0)
{
    // A dbID of 0 marks a task the cloud does not have yet: on update it is added, while one with
    // a dbID such as 5 is updated. The task belongs to the root's list, so callers use the pointer
    // but do not delete it.
    THourvaneTask* task = GetHourvane()->Tasks().Add(QString::fromLatin1(name));
    task->SetdbID(dbID);
    task->SetPrice(price);
    return task;
}

// The page edits the root it is made with, and only that one: filled, its options, tasks and
// statuses written through its controls, the process's own root never comes into being.
TEST(SettingsFrame, ThePageWorksOnTheRootItIsGiven)
{
    // The root of an earlier test must go first. Only then does HourvaneExists() at the end tell
    // whether the page reached for the process-wide root in place of the one passed in.
    DestroyHourvane();
    TMessageBox::SetNextAnswers({});
    {
        // The page is declared last in this block because it works on the other three, and so it
        // is destroyed before them.
        THourvane root;
        root.SetCurrency(QStringLiteral("CHF"));
        hvtest::TSettingsShell shell;
        hvtest::TSettingsHost host;
        THVANSettingsFrame page(shell, root, host);
        page.ConfigToGUI();
        EXPECT_EQ(PageChild<QComboBox>(page, "cbCurrency")->currentText(), "CHF");
        // Inverting the box makes sure that a change signal is sent. The check for true relies on
        // prices being off in a new root.
        PageChild<QCheckBox>(page, "cbShowPrices")->setChecked(!root.Options().ShowPrices);
        EXPECT_TRUE(root.Options().ShowPrices);
        page.AddTask(QStringLiteral("Design"));
        ASSERT_EQ(root.Tasks().Count(), 1);
        Type(page.TaskGrid(), 0, 1, QStringLiteral("Drafting"));
        EXPECT_EQ(root.Tasks().Task(0)->Name(), "Drafting");
        page.AddStatus(QStringLiteral("Review"));
        // A new root comes with two statuses, Open and Closed, so the added one is the third.
        EXPECT_EQ(root.Statuses().Count(), 3);
        EXPECT_TRUE(page.Leave());
        EXPECT_FALSE(HourvaneExists());
    }
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
    TMessageBox::EndScript();
}

// Covers three ways a name can clash: adding, typing over a cell, and twins that were already in
// the data. Rows are told apart by position, as the name alone cannot decide between twins.
TEST(SettingsGrids, NamesStayUniqueAndDeleteTakesTheRow)
{
    TSettingsPageFixture f;
    THourvaneTaskList& tasks = GetHourvane()->Tasks();
    // An older file left two tasks of one name.
    AddTask("Design", 5);
    AddTask("Design", 7);
    AddTask("Build", 9);
    f.Page->ConfigToGUI();
    TFloatGrid* grid = f.Page->TaskGrid();
    // Three tasks and the header row.
    ASSERT_EQ(grid->RowCount(), 4);

    f.Page->AddTask(QStringLiteral("Build"));
    EXPECT_EQ(tasks.Count(), 3);
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, "A task named \"Build\" already exists.");
    f.Page->AddTask(QString());
    EXPECT_EQ(tasks.Count(), 3) << "an empty name is no task";
    f.Page->AddTask(QStringLiteral("Test"));
    EXPECT_EQ(tasks.Count(), 4);
    EXPECT_EQ(TRecordingCloud::Calls(), QStringList{"Add Test"});
    EXPECT_EQ(grid->RowCount(), 5);

    // One name is taken and the other is empty. Both must leave the task alone and also put
    // "Build" back in the cell, or the grid would show a name the list does not have.
    for (const char* refused : {"Design", ""}) {
        Type(grid, 0, 3, QString::fromLatin1(refused));
        EXPECT_EQ(grid->Cells(0, 3), "Build") << refused;
        EXPECT_EQ(tasks.Task(2)->Name(), "Build");
    }
    Type(grid, 0, 3, QStringLiteral("Construction"));
    EXPECT_EQ(tasks.Task(2)->Name(), "Construction");

    // The second "Design" row removes the second task, in the cloud too.
    TRecordingCloud::Calls().clear();
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    // Row 2 is the task with dbID 7. A deletion by name would have found the first "Design", dbID
    // 5, so the remaining dbID and the recorded "Delete 7" both show that the row decided.
    f.Page->DeleteTaskRow(2);
    ASSERT_EQ(tasks.Count(), 3);
    EXPECT_EQ(tasks.Task(0)->dbID(), 5);
    EXPECT_EQ(TRecordingCloud::Calls(), QStringList{"Delete 7"});

    // Statuses alike.
    THourvaneStatusList& statuses = GetHourvane()->Statuses();
    statuses.Add(QStringLiteral("Review"));
    statuses.Add(QStringLiteral("Review"));
    f.Page->UpdateStatusList();
    // Boxes from the steps before are still in the list, so the next check counts from here.
    const size_t shown = TMessageBox::Shown().size();
    f.Page->AddStatus(QStringLiteral("Open"));
    EXPECT_EQ(statuses.Count(), 4);
    EXPECT_EQ(TMessageBox::Shown().size(), shown + 1);
    EXPECT_EQ(TMessageBox::Shown().back().Text, "A status named \"Open\" already exists.");
    Type(f.Page->StatusGrid(), 0, 3, QStringLiteral("Closed"));
    EXPECT_EQ(f.Page->StatusGrid()->Cells(0, 3), "Review");
    // The twins are made different by closing the first one, index 2 or row 3. Deleting row 4 must
    // leave that one, which its type then proves.
    statuses[2]->SetStatusType(ptsClosed);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    f.Page->DeleteStatusRow(4);
    ASSERT_EQ(statuses.Count(), 3);
    EXPECT_EQ(statuses[2]->StatusType(), ptsClosed) << "the row's own status went";
}

// A name typed over in the grid renames the task or status everywhere: the activities that
// carry it follow, so their rate, budget and closed state still have a list entry.
TEST(SettingsGrids, RenamesCarryTheActivitiesAlong)
{
    struct TCase
    {
        const char* Name;
        bool Status;     // the status grid, else the task grid
        bool CellEditor; // F2, the name, Enter; else typed straight over the cell
    };
    const TCase cases[] = {
        {"task typed over", false, false},
        {"task in the cell editor", false, true},
        {"status typed over", true, false},
        {"status in the cell editor", true, true},
    };
    // A fresh fixture per case, because a rename changes the names the next case looks for.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSettingsPageFixture f;
        THourvane* root = GetHourvane();
        AddTask("Work", 0, 80);
        // "Design" and the status "Open" are the counterpart: the activity that carries them must
        // come through the rename untouched.
        AddTask("Design", 0, 95);
        root->Statuses().Add(QStringLiteral("Review"));
        THourvaneProject* project = root->Projects().Add();
        project->SetName(QStringLiteral("Website"));
        THourvaneActivity* work = project->Activities().Add(true);
        work->SetTaskName(QStringLiteral("Work"));
        work->SetStatus(QStringLiteral("Review"));
        THourvaneActivity* design = project->Activities().Add(true);
        design->SetTaskName(QStringLiteral("Design"));
        design->SetStatus(QStringLiteral("Open"));
        f.Page->resize(900, 700);
        f.Page->ConfigToGUI();
        f.Page->show();
        TFloatGrid* grid = c.Status ? f.Page->StatusGrid() : f.Page->TaskGrid();
        const QString from = c.Status ? QStringLiteral("Review") : QStringLiteral("Work");
        const QString to = c.Status ? QStringLiteral("In review") : QStringLiteral("Consulting");
        int row = 0;
        // The row is searched because it differs by grid: "Work" is the first task, while "Review"
        // stands behind the two built-in statuses. Row 0 is the header, so 0 can mean not found.
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(0, r) == from)
                row = r;
        ASSERT_GT(row, 0);
        grid->setFocus();
        grid->FocusCell(0, row, false);
        if (c.CellEditor) {
            QTest::keyClick(grid, Qt::Key_F2);
            ASSERT_TRUE(grid->EditorActive());
            // Selecting everything first makes the typed name replace the text in the editor and
            // not extend it.
            QTest::keyClick(grid->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(grid->InplaceEditor(), to);
            QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
        } else {
            // The first key opens the cell's editor, which takes the keys after it.
            const QString keys = to + QChar(u'\r');
            for (const QChar ch : keys) {
                // The target is chosen again for every key: the first letter goes to the grid,
                // which opens the editor, and the rest including Enter belong to that editor.
                QWidget* target = grid->EditorActive()
                                      ? static_cast<QWidget*>(grid->InplaceEditor())
                                      : static_cast<QWidget*>(grid);
                if (ch == QChar(u'\r'))
                    QTest::keyClick(target, Qt::Key_Return);
                else
                    QTest::keyClick(target, ch.toLatin1());
            }
        }
        EXPECT_FALSE(grid->EditorActive());
        if (c.Status) {
            ASSERT_NE(root->Statuses().GetByName(to), nullptr);
            EXPECT_EQ(root->Statuses().GetByName(from), nullptr);
            EXPECT_EQ(work->Status(), to);
            EXPECT_EQ(design->Status(), QStringLiteral("Open"));
        } else {
            EXPECT_NE(root->Tasks().GetByName(to), nullptr);
            EXPECT_EQ(root->Tasks().GetByName(from), nullptr);
            EXPECT_EQ(work->TaskName(), to);
            // The price is looked up through the name the activity now carries. With the old name
            // left on the activity, the lookup would not lead to the renamed task and its 80.
            EXPECT_DOUBLE_EQ(root->Tasks().GetPrice(work->TaskName()), 80);
            EXPECT_EQ(design->TaskName(), QStringLiteral("Design"));
        }
        EXPECT_EQ(grid->Cells(0, row), to);
    }
}

// A name typed, Tab, a price typed: the name stays as typed and the price goes to its cell.
TEST(SettingsGrids, TabGoesOnToTheNextCell)
{
    TSettingsPageFixture f;
    THourvaneTask* task = AddTask("Work", 5);
    f.Page->ConfigToGUI();
    f.Page->resize(900, 700);
    f.Page->show();
    TFloatGrid* grid = f.Page->TaskGrid();
    grid->setFocus();
    // The keys below go to whatever widget has the focus, so pending focus and show events are
    // handled first.
    QApplication::processEvents();
    int row = 1;
    while (row < grid->RowCount() && grid->Cells(0, row) != QStringLiteral("Work"))
        ++row;
    ASSERT_LT(row, grid->RowCount());
    grid->FocusCell(0, row, false);
    const auto type = [](const QString& keys) {
        for (const QChar c : keys) {
            // Builds the key code from the character: '8' becomes Key_8 and 'g' becomes Key_G,
            // while the event's text keeps the letter as written. This works for plain letters,
            // digits, Tab and Enter, so other characters need a case of their own here.
            const int key = c == QLatin1Char('\t')   ? int(Qt::Key_Tab)
                            : c == QLatin1Char('\r') ? int(Qt::Key_Return)
                            : c.isDigit()            ? Qt::Key_0 + (c.unicode() - '0')
                                                     : Qt::Key_A + (c.toUpper().unicode() - 'A');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            // The focus is asked for at each key and not fixed at the start. That is the point of
            // the test: after Tab the digits must land in the price cell without the test choosing
            // it.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    };
    // "Design" replaces "Work", Tab commits it and moves on, "85" is typed into the price and
    // Enter commits that.
    type(QStringLiteral("Design\t85\r"));
    EXPECT_EQ(task->Name(), QStringLiteral("Design"));
    EXPECT_DOUBLE_EQ(task->Price(), 85);
    f.Page->setParent(nullptr);
}

// A price or VAT typed in a way the user's numbers are not written is refused in words, and the
// task keeps its number: "59,5" under a decimal point is no price of 0.00.
TEST(SettingsGrids, PricesAndVATThatAreNoNumberAreRefused)
{
    // The separators are fixed so that the outcome does not depend on the machine's regional
    // settings. The scoped object puts the former settings back when the test ends.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ThousandSeparator = QLatin1Char(',');
    const TScopedFormatSettings scoped(settings);
    TSettingsPageFixture f;
    TMessageBox::SetNextAnswers({});
    THourvaneTask* task = AddTask("Work", 5, 42.5);
    task->SetVAT(0.19);
    f.Page->ConfigToGUI();
    f.Page->resize(900, 700);
    f.Page->show();
    TFloatGrid* grid = f.Page->TaskGrid();
    // The column is found by its value name, so this helper does not depend on the column order.
    // It types into row 1, the only task, and presses Enter to commit.
    const auto typeKeys = [&](const char* value, const char* keys) {
        grid->setFocus();
        grid->FocusCell(grid->GetValueIndex(QString::fromLatin1(value)), 1, false);
        for (const char key : std::string(keys))
            QTest::keyClick(SettingsGridKeyTarget(*grid), key);
        QTest::keyClick(SettingsGridKeyTarget(*grid), Qt::Key_Return);
    };
    typeKeys("Price", "59,5");
    typeKeys("VAT", "7,5");
    typeKeys("Price", "abc");
    // The task and the grid are both checked, because a refused text must also disappear from the
    // cell. VAT is stored as a fraction and shown as a percentage: 0.19 in the task is 19 in the
    // grid.
    EXPECT_DOUBLE_EQ(task->Price(), 42.5);
    EXPECT_DOUBLE_EQ(task->VAT(), 0.19);
    EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("Price"), 1), 42.5);
    EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("VAT"), 1), 19);
    EXPECT_EQ(hvtest::MessageTexts(),
              (QStringList{QStringLiteral("\"59,5\" is not a number. The price stays 42.50."),
                           QStringLiteral("\"7,5\" is not a number. The VAT stays 19.0%."),
                           QStringLiteral("\"abc\" is not a number. The price stays 42.50.")}));
    // The same numbers written with the decimal point are taken, and 7.5 percent is stored as
    // 0.075.
    typeKeys("Price", "59.5");
    typeKeys("VAT", "7.5");
    EXPECT_DOUBLE_EQ(task->Price(), 59.5);
    EXPECT_DOUBLE_EQ(task->VAT(), 0.075);
    TMessageBox::EndScript();
    f.Page->setParent(nullptr);
}

// What the page shows is what is in effect: a stored value no item writes shows as itself,
// not as the nearest item (a fresh data file's minimum length of 1 s is no "5 Seconds").
TEST(SettingsFrame, OptionsOutsideTheItemsShowAsTheyAre)
{
    TSettingsPageFixture f;
    THourvane* root = GetHourvane();
    // Store puts a value into the root, Shown is the text the combo must then have, and Value
    // reads the option back. Value is used before the fill, after it and after the user's choices.
    struct TCase
    {
        const char* Control;
        std::function<void()> Store;
        const char* Shown;
        std::function<int()> Value;
    };
    // The cases share one root and run in order. The first stores nothing and relies on the 1
    // second of a fresh root, so it has to stay ahead of those that set the minimum duration. The
    // unit follows from the number: 120 seconds divides evenly and shows as "2 minutes", while
    // 8000 does not and stays in seconds.
    const TCase cases[] = {
        {"cbMinimumDuration", [] {}, "1 Second", [&] { return root->Options().MinimumDuration; }},
        {"cbMinimumDuration", [&] { root->SetMinimumDuration(8000); }, "8000 Seconds",
         [&] { return root->Options().MinimumDuration; }},
        {"cbMinimumDuration", [&] { root->SetMinimumDuration(120); }, "2 minutes",
         [&] { return root->Options().MinimumDuration; }},
        {"cbIdleTimeOut", [&] { root->SetIdleReminderTimeOut(100); }, "100 minutes",
         [&] { return root->Options().IdleReminderTimeOut; }},
        {"cbReminderInterval", [&] { root->SetReminderInterval(180); }, "3 hours",
         [&] { return root->Options().ReminderInterval; }},
        // A value an item writes shows as that item, with nothing added.
        {"cbMinimumDuration", [&] { root->SetMinimumDuration(5); }, "5 Seconds",
         [&] { return root->Options().MinimumDuration; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        c.Store();
        const int stored = c.Value();
        f.Page->ConfigToGUI();
        auto* combo = PageChild<QComboBox>(*f.Page, c.Control);
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(c.Value(), stored);
        // findText returns the first match. If the text had been added a second time behind an
        // existing item, the current index would be the later one and the two would differ.
        EXPECT_EQ(combo->findText(QString::fromLatin1(c.Shown)), combo->currentIndex())
            << "shown once";
        // Another item chosen and the shown one again: the value comes back.
        combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
        // The added item must write its own number. Looked up in the option table alone, 8000
        // would lead to "5 Seconds" and come back as 5.
        EXPECT_NE(c.Value(), stored);
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(c.Shown)));
        EXPECT_EQ(c.Value(), stored);
    }
}

// Checks that a default moves rather than multiplies or vanishes: tasks have one, and statuses
// have one among the open and one among the closed.
TEST(SettingsGrids, DefaultRules)
{
    TSettingsPageFixture f;
    AddTask("Design", 0);
    AddTask("Build", 0);
    GetHourvane()->Tasks().Task(0)->SetIsDefault(true);
    THourvaneStatusList& statuses = GetHourvane()->Statuses();
    statuses.Add(QStringLiteral("Waiting")); // open, not default
    THourvaneStatus* archived = statuses.Add(QStringLiteral("Archived"));
    archived->SetStatusType(ptsClosed);
    f.Page->ConfigToGUI();

    // Column 2 of the task grid is the default tick and the text "1" sets it. Ticking Build has to
    // clear Design in the list and in the grid.
    Type(f.Page->TaskGrid(), 2, 2, QStringLiteral("1"));
    EXPECT_TRUE(GetHourvane()->Tasks().Task(1)->IsDefault());
    EXPECT_FALSE(GetHourvane()->Tasks().Task(0)->IsDefault());
    EXPECT_FALSE(f.Page->TaskGrid()->GetCellBool(2, 1));

    TFloatGrid* grid = f.Page->StatusGrid();
    // Rows: Open (default), Closed (default), Waiting, Archived.
    Type(grid, 1, 3, QStringLiteral("1"));
    EXPECT_TRUE(statuses[2]->IsDefault());
    EXPECT_FALSE(statuses[0]->IsDefault()) << "the open default moved";
    EXPECT_TRUE(statuses[1]->IsDefault()) << "the closed default stays";
    // Clearing the tick would leave the open statuses without a default, so the page restores it.
    // The default is moved by ticking another status.
    Type(grid, 1, 3, QStringLiteral("0"));
    EXPECT_TRUE(statuses[2]->IsDefault()) << "clearing the tick puts it back";
    EXPECT_TRUE(grid->GetCellBool(1, 3));
    // Column 2 of the status grid sets the closed type. It is refused for Waiting, now the open
    // default, but works on row 1 below, since Open has lost its default by then.
    Type(grid, 2, 3, QStringLiteral("1"));
    EXPECT_EQ(statuses[2]->StatusType(), ptsOpen) << "a default keeps its type";
    EXPECT_FALSE(grid->GetCellEnabled(2, 3));
    Type(grid, 2, 1, QStringLiteral("1"));
    EXPECT_EQ(statuses[0]->StatusType(), ptsClosed);

    // The last task cannot go; nothing is asked.
    GetHourvane()->Tasks().Delete(QStringLiteral("Design"));
    // The task was deleted in the list directly, without the page, so the grid needs a refill
    // before its row numbers are right again.
    f.Page->ConfigToGUI();
    f.Page->DeleteTaskRow(1);
    EXPECT_EQ(GetHourvane()->Tasks().Count(), 1);
    EXPECT_TRUE(TMessageBox::Shown().empty());
}

TEST(SettingsGrids, FailedCloudDeleteKeepsTheTask)
{
    TSettingsPageFixture f;
    AddTask("Design", 5);
    AddTask("Build", 9);
    f.Page->ConfigToGUI();
    // Names the recorded call that is to fail, in the same form in which it appears in Calls().
    TRecordingCloud::Fail() << "Delete 9";
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    f.Page->DeleteTaskRow(2);
    // The cloud is asked first and the task leaves the list only if that succeeds. Otherwise its
    // dbID would be lost here while the cloud still had the task.
    ASSERT_EQ(GetHourvane()->Tasks().Count(), 2);
    EXPECT_EQ(GetHourvane()->Tasks().Task(1)->dbID(), 9) << "still known to the cloud";
    EXPECT_EQ(TRecordingCloud::Calls(), QStringList{"Delete 9"});
}

// Edits to tasks are collected in a queue and sent together. The test empties the queue in both
// ways: by leaving without a connection, and by an update while connected.
TEST(SettingsGrids, ChangedTasksReachTheCloudWhenThePageIsLeft)
{
    TSettingsPageFixture f;
    THourvane* root = GetHourvane();
    AddTask("Design", 5);
    AddTask("Build", 0);
    f.Page->ConfigToGUI();
    Type(f.Page->TaskGrid(), 1, 1, QStringLiteral("80"));
    EXPECT_DOUBLE_EQ(root->Tasks().Task(0)->Price(), 80);
    ASSERT_EQ(f.Page->TasksToUpdate().size(), 1u);
    // Not connected: the queue is forgotten.
    EXPECT_TRUE(f.Page->Leave());
    EXPECT_TRUE(f.Page->TasksToUpdate().empty());
    EXPECT_TRUE(TRecordingCloud::Calls().isEmpty());

    root->SetCloudConnectionMode(cmConnected);
    // Column 4 takes a percentage, so 19 is stored as 0.19. The comparison allows a tiny
    // difference because the number results from a calculation.
    Type(f.Page->TaskGrid(), 4, 1, QStringLiteral("19"));
    EXPECT_NEAR(root->Tasks().Task(0)->VAT(), 0.19, 1e-12);
    Type(f.Page->TaskGrid(), 3, 2, QStringLiteral("1"));
    EXPECT_EQ(root->Tasks().Task(1)->TaskType(), ttFixPrice);
    // The second change to Design must not queue it again: two tasks remain in the queue after
    // three edits.
    Type(f.Page->TaskGrid(), 1, 1, QStringLiteral("90"));
    EXPECT_EQ(f.Page->TasksToUpdate().size(), 2u) << "each task once";
    f.Page->UpdateCloud();
    // The calls follow the order in which the tasks were first changed. Design has dbID 5 and is
    // updated, while Build has 0 and is added, after which it must carry a dbID of its own.
    EXPECT_EQ(TRecordingCloud::Calls(), (QStringList{"Update Design", "Add Build"}));
    EXPECT_GT(root->Tasks().Task(1)->dbID(), 0);
    EXPECT_TRUE(f.Page->TasksToUpdate().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

TEST(SettingsFrame, Screenshot)
{
    // Pictures are made only on request, when the variable names a folder. In an ordinary run the
    // test is reported as skipped.
    const QByteArray folder = qgetenv("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QTemporaryDir data;
    // Many files with long names fill the backup list well beyond its height and width. The number
    // in the name simply counts up and need not be a real date.
    for (int i = 0; i < 200; ++i)
        hvtest::WriteFileBytes(
            data.filePath(QStringLiteral("HourvaneData_%1_with_a_rather_long_backup_name.bak")
                              .arg(20250101 + i)),
            "x");
    TSettingsPageFixture f;
    THourvane* root = GetHourvane();
    root->SetCurrency(QStringLiteral("€"));
    for (int i = 0; i < 40; ++i) {
        THourvaneTask* task = AddTask(
            QStringLiteral("Consulting and design work, part %1").arg(i + 1).toLatin1().constData(),
            0, 45.5 + i);
        task->SetVAT(0.21);
        // Goes through the type values 0, 1 and 2 in turn, so that the picture has rows of
        // different types.
        task->SetTaskType(static_cast<THourvaneTaskType>(i % 3));
    }
    root->Tasks().Task(0)->SetIsDefault(true);
    root->Statuses().Add(QStringLiteral("Waiting for the client's approval"));
    root->Invoices().SetUse(true);
    root->Invoices().SetCompany(QStringLiteral("Mervo Consulting and Software Engineering Ltd."));
    root->Invoices().SetPaymentInformation(
        QStringLiteral("Please pay within the due period to IBAN NL00 BANK 0123 4567 89."));
    // Must be set before the fill, which is when the page gets to know the folder with the backup
    // files written above.
    f.Host.GetDataFileName = [&] { return data.filePath(QStringLiteral("HourvaneData.xml")); };
    f.Page->resize(900, 700);
    f.Page->ConfigToGUI();
    f.Page->show();
    QApplication::processEvents();
    // The pixel ratio becomes part of the file name, so runs on a normal and on a high-resolution
    // screen do not overwrite each other's pictures.
    const QString ratio = QString::number(qRound(f.Page->devicePixelRatioF()));
    const QString base = QString::fromLocal8Bit(folder) + QStringLiteral("/settings-page");
    EXPECT_TRUE(f.Page->grab().save(base + QStringLiteral("@%1x.png").arg(ratio)));
    // Each section whole, as the page scrolls over it.
    for (const char* section :
         {"pnlGeneral", "pnlTasks", "pnlBackups", "pnlStatus", "pnlInvoices", "pnlCloud"}) {
        // Grabbing the section's own widget draws all of it, including what the scroll area cuts
        // off in the picture of the page.
        QWidget* widget = f.Page->findChild<QWidget*>(QString::fromLatin1(section));
        ASSERT_NE(widget, nullptr) << section;
        EXPECT_TRUE(widget->grab().save(
            base + QStringLiteral("-%1@%2x.png").arg(QString::fromLatin1(section), ratio)));
    }
}

} // namespace
