/*
 * Drives TCheckedComboBox both through its own methods and through mouse events sent to the open
 * list. The first test follows one box through checking, inverting and clearing while a running
 * counter records how often Changed is emitted, so its expected counts depend on the order of the
 * steps. The second covers the click that opens the list, and the list's width.
 */
#include "controls/CheckedComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Checks by code and by the open list: one Changed per action, the list stays open, the
// shown text follows, values stay with their entries, and the menu's three commands.
TEST(CheckedComboBox, ChecksAndShows)
{
    TCheckedComboBox box;
    box.SetEmptyText(QStringLiteral("(All)"));
    box.AddItem(QStringLiteral("(No client)"), QString());
    box.AddItem(QStringLiteral("Acme"), QStringLiteral("C1"));
    box.AddItem(QStringLiteral("Bolt"), QStringLiteral("C2"));
    // Never reset, so each later expectation is the sum of all actions so far.
    int changes = 0;
    QObject::connect(&box, &TCheckedComboBox::Changed, [&] { ++changes; });

    box.SetChecked(2, true);
    box.SetChecked(2, true); // no change, no signal
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.DisplayText(), QStringLiteral("Bolt"));
    EXPECT_EQ(box.ItemValue(2).toString(), QStringLiteral("C2"));

    box.resize(200, 28);
    box.show();
    box.showPopup();
    // Lets the popup be shown and laid out before the position of a row is asked for.
    QApplication::processEvents();
    QAbstractItemView* view = box.view();
    // visualRect answers in viewport coordinates, which is why the events go to the viewport and
    // not to the view.
    const QPoint acme = view->visualRect(view->model()->index(1, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, acme, view->viewport()->mapToGlobal(acme),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, acme, view->viewport()->mapToGlobal(acme),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QApplication::sendEvent(view->viewport(), &release);
    EXPECT_TRUE(box.Checked(1));
    EXPECT_TRUE(view->isVisible()) << "the list stays open for the next check";
    EXPECT_EQ(changes, 2);
    // The text follows the order of the list, not of checking: Bolt was checked first but stands
    // second.
    EXPECT_EQ(box.DisplayText(), QStringLiteral("Acme, Bolt"));
    box.hidePopup();

    box.InvertAll();
    EXPECT_EQ(box.CheckedIndexes(), std::vector<int>{0});
    box.CheckAll();
    EXPECT_EQ(box.CheckedIndexes(), (std::vector<int>{0, 1, 2}));
    box.UncheckAll();
    box.UncheckAll(); // nothing to change
    EXPECT_FALSE(box.AnyChecked());
    // Two from before, then one each for InvertAll, CheckAll and the first UncheckAll. A command
    // covering several entries emits one signal, and the repeated UncheckAll none.
    EXPECT_EQ(changes, 5);
    // With nothing checked this is empty; it does not return the text given to SetEmptyText.
    EXPECT_TRUE(box.DisplayText().isEmpty());

    box.SetChecked(1, true);
    box.ClearItems();
    EXPECT_EQ(box.Count(), 0);
    // The sixth signal comes from SetChecked. ClearItems removes a checked entry without emitting
    // Changed.
    EXPECT_EQ(changes, 6);
}

} // namespace

namespace {

// A release still names the left button as its cause but reports no button as held, as Qt does for
// a real one.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The click that opens the list checks nothing, though its release lands on the first entry
// of the list that opened under the pointer; the list is as wide as its longest entry.
TEST(CheckedComboBox, OpeningChecksNothingAndEntriesShowWhole)
{
    TCheckedComboBox box;
    box.AddItem(QStringLiteral("Show only projects with open invoiceable activities"));
    box.AddItem(QStringLiteral("Cloud"));
    box.resize(120, 28);
    box.show();
    QApplication::processEvents();
    // This press gets no release on the box. The release is sent to the list further down, as
    // happens when the popup opens under a pointer still held down.
    SendMouse(&box, QEvent::MouseButtonPress, box.rect().center());
    box.showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = box.view();
    // Stops the test here if the list is closed, since the positions below only make sense for an
    // open one.
    ASSERT_TRUE(view->isVisible());
    const QPoint first = view->visualRect(view->model()->index(0, 0)).center();
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, first);
    EXPECT_FALSE(box.AnyChecked()) << "the opening click's release checks nothing";
    EXPECT_TRUE(view->isVisible());
    // The next click does.
    SendMouse(view->viewport(), QEvent::MouseButtonPress, first);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, first);
    EXPECT_TRUE(box.Checked(0));

    // The box is only 120 wide, so the list has to take its width from the entry's text, measured
    // in the view's own font.
    const int text = view->fontMetrics().horizontalAdvance(box.ItemText(0));
    EXPECT_GT(view->viewport()->width(), text + 16) << "the longest entry fits, its box too";
    // Saves a picture only when the variable is set. The pixel ratio is part of the file name, so
    // runs at different ratios do not overwrite each other.
    if (const QString folder = qEnvironmentVariable("HV_SHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        view->window()->grab().save(QStringLiteral("%1/checked-combo-open@%2x.png")
                                        .arg(folder)
                                        .arg(qRound(view->devicePixelRatioF())));
    }
    box.hidePopup();
}

} // namespace
