// The desktop side of the data file's questions.

#include "app/datafile/DataFilePrompter.h"

#include <gtest/gtest.h>

#include <QTimer>

// Each question offers its three buttons, and a box closed without a choice goes on as
// "Ignore" does; the old line breaks become real ones.
TEST(DataFilePrompter, QuestionBoxesAndTheirWayOut)
{
    const QString text = QStringLiteral("First line.\r\rSecond\r\nThird");
    for (const QMessageBox::StandardButton first : {QMessageBox::Ok, QMessageBox::Retry}) {
        std::unique_ptr<QMessageBox> box = TDataFilePrompter::QuestionBox(nullptr, text, first);
        EXPECT_EQ(box->standardButtons(), first | QMessageBox::Ignore | QMessageBox::Close);
        EXPECT_EQ(box->text(), QStringLiteral("First line.\n\nSecond\nThird"));
        QTimer::singleShot(0, box.get(), [&box] { box->close(); });
        EXPECT_EQ(TDataFilePrompter::AnswerOf(box->exec()), IDataFilePrompter::paIgnore);
    }
    EXPECT_EQ(TDataFilePrompter::AnswerOf(QMessageBox::Ok), IDataFilePrompter::paOK);
    EXPECT_EQ(TDataFilePrompter::AnswerOf(QMessageBox::Retry), IDataFilePrompter::paRetry);
    EXPECT_EQ(TDataFilePrompter::AnswerOf(QMessageBox::Close), IDataFilePrompter::paClose);
    EXPECT_EQ(TDataFilePrompter::QtFilter(
                  QStringLiteral("Hourvane files (*.xml)|*.xml|Hourvane Backups (*.bak)|*.bak")),
              QStringLiteral("Hourvane files (*.xml);;Hourvane Backups (*.bak)"));
}
