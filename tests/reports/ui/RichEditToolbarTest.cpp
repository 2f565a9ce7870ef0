#include "reports/ui/RichEditToolbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontComboBox>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

namespace {

QTextCursor SelectWord(QTextEdit& editor, const QString& word)
{
    QTextCursor cursor = editor.document()->find(word);
    editor.setTextCursor(cursor);
    return cursor;
}

} // namespace

// The buttons follow the caret's formatting without firing; each command changes the text and
// tells the owner once; the stored string carries the formatting and is given back unchanged
// until an edit.
TEST(RichTextTest, Toolbar)
{
    TRichEditToolbar toolbar;
    QTextEdit editor;
    toolbar.SetEditor(&editor);
    int changes = 0;
    toolbar.OnChange = [&] { ++changes; };

    QTextCursor cursor(editor.document());
    cursor.insertText(QStringLiteral("plain "));
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontPointSize(14);
    cursor.insertText(QStringLiteral("slanted"), italic);
    cursor.insertText(QStringLiteral(" end"), QTextCharFormat());
    const QString stored = toolbar.CompressedString();
    EXPECT_FALSE(stored.isEmpty());
    changes = 0;

    // The caret in the italic word: Italic down, its size shown, nothing fired.
    SelectWord(editor, QStringLiteral("slanted"));
    EXPECT_TRUE(toolbar.Action("ItalicButton")->isChecked());
    EXPECT_FALSE(toolbar.Action("BoldButton")->isChecked());
    EXPECT_EQ(toolbar.FontSize()->value(), 14);
    EXPECT_TRUE(toolbar.Action("EditCutCmd")->isEnabled());
    EXPECT_EQ(changes, 0);

    // Bold makes the word bold and fires once.
    toolbar.Action("BoldButton")->trigger();
    EXPECT_EQ(changes, 1);
    QTextCursor probe = editor.document()->find(QStringLiteral("slanted"));
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(probe.charFormat().fontItalic());
    EXPECT_NE(editor.document()->find(QStringLiteral("plain")).charFormat().fontWeight(),
              QFont::Bold);

    // Each other command once: underline, size, centre, bullets on and off.
    struct TCommand
    {
        const char* Name;
        std::function<void()> Run;
        std::function<bool()> Done;
    };
    const std::vector<TCommand> commands = {
        {"underline", [&] { toolbar.Action("UnderlineButton")->trigger(); },
         [&] { return editor.document()->find("slanted").charFormat().fontUnderline(); }},
        {"size", [&] { toolbar.FontSize()->setValue(20); },
         [&] { return editor.document()->find("slanted").charFormat().fontPointSize() == 20; }},
        {"centre", [&] { toolbar.Action("CenterAlign")->trigger(); },
         [&] {
             return editor.document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter;
         }},
        {"bullets", [&] { toolbar.Action("BulletsButton")->trigger(); },
         [&] {
             QTextList* list = editor.document()->firstBlock().textList();
             return list && list->format().style() == QTextListFormat::ListDisc;
         }},
        {"bullets off", [&] { toolbar.Action("BulletsButton")->trigger(); },
         [&] { return editor.document()->firstBlock().textList() == nullptr; }},
    };
    for (const TCommand& c : commands) {
        SelectWord(editor, QStringLiteral("slanted"));
        const int before = changes;
        c.Run();
        EXPECT_EQ(changes, before + 1) << c.Name;
        EXPECT_TRUE(c.Done()) << c.Name;
    }

    // The string carries the formatting through the stored form.
    const QString edited = toolbar.CompressedString();
    EXPECT_NE(edited, stored);
    TRichEditToolbar other;
    QTextEdit otherEditor;
    other.SetEditor(&otherEditor);
    ASSERT_TRUE(other.SetCompressedString(edited));
    const QTextCharFormat back = otherEditor.document()->find("slanted").charFormat();
    EXPECT_EQ(back.fontWeight(), QFont::Bold);
    EXPECT_TRUE(back.fontItalic());
    EXPECT_TRUE(back.fontUnderline());
    EXPECT_EQ(otherEditor.toPlainText(), "plain slanted end");

    // With no selection, Bold applies to what is typed next.
    QTextEdit empty;
    TRichEditToolbar fresh;
    fresh.SetEditor(&empty);
    int freshChanges = 0;
    fresh.OnChange = [&] { ++freshChanges; };
    fresh.Action("BoldButton")->trigger();
    empty.insertPlainText(QStringLiteral("typed"));
    EXPECT_EQ(freshChanges, 1);
    EXPECT_EQ(empty.document()->find("typed").charFormat().fontWeight(), QFont::Bold);

    // A refused string leaves the editor empty and is given back unchanged.
    TRichEditToolbar hostile;
    QTextEdit hostileEditor;
    hostile.SetEditor(&hostileEditor);
    const QString broken = QStringLiteral("AAAA this is no zlib stream");
    QString reason;
    EXPECT_FALSE(hostile.SetCompressedString(broken, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(hostileEditor.toPlainText().isEmpty());
    EXPECT_EQ(hostile.CompressedString(), broken);
}

// `make screenshots`: the toolbar over an editor with formatted text and bullets.
TEST(RichTextScreenshot, ToolbarAndEditor)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* toolbar = new TRichEditToolbar(&window);
    auto* editor = new QTextEdit(&window);
    layout->addWidget(toolbar);
    layout->addWidget(editor);
    toolbar->SetEditor(editor);
    editor->setHtml(QStringLiteral(
        "<p><b>Acme Corporation</b> <i>main office</i></p><ul><li>Invoices by e-mail</li>"
        "<li>Reference on every invoice</li></ul><p align=center>Thank you</p>"));
    window.resize(720, 240);
    window.show();
    SelectWord(*editor, QStringLiteral("main"));
    for (const int ratio : {1, 2}) {
        QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        window.render(&image);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/reports-toolbar-%1x.png").arg(ratio)));
    }
}
