// The resume question until the tray popup is built: a non-modal Yes/No box, answered once.

#include "app/tray/HourvanePopupStandIn.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>

namespace {

// Runs one question through three endings: a click on Yes, a click on No, and no click at all. The
// popup is built anew in each round, so a box left open in one case cannot block the next.
TEST(PopupStandIn, AQuestionIsAnsweredOnceByTheUserOrTheTimeOut)
{
    struct TCase
    {
        const char* Name;
        QMessageBox::StandardButton Click; // NoButton: let the time-out end it
        bool Confirmed;
    };
    const TCase cases[] = {{"yes", QMessageBox::Yes, true},
                           {"no", QMessageBox::No, false},
                           {"time-out", QMessageBox::NoButton, false}};
    for (const TCase& c : cases) {
        THourvanePopupStandIn popup;
        int answers = 0;
        // Starts as the opposite of the expected answer, so a callback that never sets it fails
        // the check below.
        bool confirmed = !c.Confirmed;
        int marker = 7;
        void* seen = nullptr;
        ASSERT_TRUE(popup.AddQuestion(
            "You were 2 hours away!", "Resume?", &marker, 1,
            [&](void*, void*& data, int32_t dataType, bool yes) {
                ++answers;
                confirmed = yes;
                seen = data;
                EXPECT_EQ(dataType, 1);
            },
            c.Click == QMessageBox::NoButton ? 1 : 0))
            << c.Name;
        QMessageBox* box = popup.OpenQuestion();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isModal());
        // One question of a kind at a time.
        EXPECT_FALSE(popup.AddQuestion("again", "again", nullptr, 1, nullptr, 0));
        if (c.Click != QMessageBox::NoButton)
            box->button(c.Click)->click();
        QElapsedTimer timer;
        timer.start();
        // Keeps Qt's events running, which a timer needs to fire, until the first answer arrives.
        // After 3000 ms it gives up, and the count of 0 fails the check.
        while (answers == 0 && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(answers, 1) << c.Name;
        EXPECT_EQ(confirmed, c.Confirmed) << c.Name;
        EXPECT_EQ(seen, &marker);
        // The box may outlast the callback by one pass over the event queue, not longer.
        QCoreApplication::processEvents();
        EXPECT_EQ(popup.OpenQuestion(), nullptr) << "the box goes with the answer";
    }
}

} // namespace
