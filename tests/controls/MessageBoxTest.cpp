// The one message box: what a box offers, what closing it counts as, and the scripted answers
// the program's tests drive their questions with.

#include "controls/MessageBox.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

using TButton = TMessageBox::TButton;

// A real box, shown and then closed by its title bar (or Escape): the answer is the escape
// button, named or taken from the offered ones.
TEST(MessageBox, DefaultAndEscapeOfEveryKindOfBox)
{
    const struct
    {
        TMessageBox::TMessage Message;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButton Default;
        TButton Closed;
    } cases[] = {
        {{TMessageBox::TKind::Information, "Told"},
         QMessageBox::Information,
         QMessageBox::Ok,
         TMessageBox::Ok},
        {{TMessageBox::TKind::Question, "Sure?", TMessageBox::Yes | TMessageBox::No,
          TMessageBox::No},
         QMessageBox::Question,
         QMessageBox::No,
         TMessageBox::No},
        {{TMessageBox::TKind::Error, "Broken",
          TMessageBox::Retry | TMessageBox::Ignore | TMessageBox::Close, TMessageBox::Retry,
          TMessageBox::Ignore},
         QMessageBox::Critical,
         QMessageBox::Retry,
         TMessageBox::Ignore},
        {{TMessageBox::TKind::Warning, "Save?", TMessageBox::Yes | TMessageBox::Cancel},
         QMessageBox::Warning,
         QMessageBox::Yes,
         TMessageBox::Cancel},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMessageBox> box = TMessageBox::MakeBox(nullptr, c.Message);
        EXPECT_EQ(box->icon(), c.Icon) << qPrintable(c.Message.Text);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.Default)
            << qPrintable(c.Message.Text);
        QTimer::singleShot(0, box.get(), [&box] { box->close(); });
        EXPECT_EQ(TMessageBox::AnswerOf(box->exec(), c.Message), c.Closed)
            << qPrintable(c.Message.Text);
    }
    // A result for a button the box did not offer is no answer either.
    const TMessageBox::TMessage question{TMessageBox::TKind::Question, "?",
                                         TMessageBox::Yes | TMessageBox::No};
    EXPECT_EQ(TMessageBox::AnswerOf(QMessageBox::Retry, question), TMessageBox::No);
    EXPECT_EQ(TMessageBox::AnswerOf(QMessageBox::Yes, question), TMessageBox::Yes);
    EXPECT_EQ(TMessageBox::DisplayText("One\r\rTwo\r\nThree"), "One\n\nTwo\nThree");
}

TEST(MessageBox, ScriptedAnswersGoToQuestionsInOrder)
{
    TMessageBox::SetNextAnswers({TMessageBox::No, TMessageBox::Retry});
    EXPECT_TRUE(TMessageBox::Scripted());
    // A plain message takes no answer; the questions take theirs in order.
    TMessageBox::Information(nullptr, "Saved");
    EXPECT_EQ(TMessageBox::Question(nullptr, "Delete?", TMessageBox::Yes | TMessageBox::No,
                                    TMessageBox::Yes),
              TMessageBox::No);
    EXPECT_EQ(TMessageBox::Show(nullptr, {TMessageBox::TKind::Error, "Missing",
                                          TMessageBox::Retry | TMessageBox::Ignore,
                                          TMessageBox::Retry, TMessageBox::Ignore}),
              TMessageBox::Retry);
    EXPECT_EQ(TMessageBox::AnswersLeft(), 0u);
    // Past the script a question goes the escape way and is counted.
    EXPECT_EQ(TMessageBox::Question(nullptr, "Again?", TMessageBox::Yes | TMessageBox::No,
                                    TMessageBox::Yes),
              TMessageBox::No);
    EXPECT_EQ(TMessageBox::Unscripted(), 1);
    ASSERT_EQ(TMessageBox::Shown().size(), 4u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, "Saved");
    EXPECT_EQ(TMessageBox::Shown()[3].Text, "Again?");
    TMessageBox::EndScript();
    EXPECT_FALSE(TMessageBox::Scripted());
    EXPECT_TRUE(TMessageBox::Shown().empty());
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
}

} // namespace
