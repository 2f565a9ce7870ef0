// The typed date edit: the keys that work on a typed entry without ending it.

#include "controls/TypedDateEdit.h"
#include "controls/MessageBox.h"
#include "platform/FormatSettings.h"
#include "tests/controls/MessageBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <string>
#include <vector>

// While a date is being typed, editing keys work on the typed text (Backspace, Delete, the
// cursor keys, Home) and a modifier on its way to a character passes: none of them ends the
// entry, which would read the half-typed text as a date, or refuse it, before the user is done.
// Enter then reads the text as edited. A read-only edit takes no entry at all.
TEST(TypedDateEdit, EditingKeysWorkOnTheTypedTextWithoutEndingTheEntry)
{
    const TScopedFormatSettings settings(QLocale::c());
    const struct
    {
        const char* what;
        const char* typed;
        std::vector<Qt::Key> keys;
        const char* thenTyped;
        bool readOnly;
        QDate read;
    } cases[] = {
        {"Backspace", "2026-02-29", {Qt::Key_Backspace}, "8", false, QDate(2026, 2, 28)},
        {"Left, Delete",
         "2026-02-2",
         {Qt::Key_Left, Qt::Key_Delete},
         "15",
         false,
         QDate(2026, 2, 15)},
        {"Home", "026-02-28", {Qt::Key_Home}, "2", false, QDate(2026, 2, 28)},
        {"Left, Right", "2026-02-2", {Qt::Key_Left, Qt::Key_Right}, "8", false, QDate(2026, 2, 28)},
        {"Shift", "2026-02-2", {Qt::Key_Shift}, "8", false, QDate(2026, 2, 28)},
        {"read-only", "2026-02-28", {}, "", true, QDate(2026, 1, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        TTypedDateEdit edit(QStringLiteral("from date"));
        edit.setDate(QDate(2026, 1, 10));
        edit.setReadOnly(c.readOnly);
        edit.show();
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        for (const Qt::Key key : c.keys)
            QTest::keyClick(&edit, key);
        EXPECT_EQ(edit.Typing(), !c.readOnly);
        QTest::keyClicks(&edit, QString::fromLatin1(c.thenTyped));
        QTest::keyClick(&edit, Qt::Key_Enter);
        QCoreApplication::processEvents();
        const std::string read = c.read.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(edit.date().toString(Qt::ISODate).toStdString(), read);
        EXPECT_EQ(edit.text().toStdString(), read);
        EXPECT_EQ(hvtest::MessageTexts().join(u'\n').toStdString(), "");
    }
    TMessageBox::EndScript();
}
