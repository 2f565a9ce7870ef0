#include "reports/RichText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <zlib.h>

namespace {

QByteArray Fixture(const QString& name)
{
    return hvtest::ReadFileBytes(hvtest::SourceDir() + "/tests/reports/fixtures/richtext/" + name);
}

// The RTF bytes of a stored string, by zlib itself.
QByteArray Inflate(const QString& stored)
{
    const QByteArray packed = QByteArray::fromBase64(stored.toLatin1());
    QByteArray out(64 << 20, Qt::Uninitialized);
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.constData()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        return QByteArray("<not a zlib stream>");
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

QString Stored(const QByteArray& rtf)
{
    return CompressRtf(rtf);
}

// The first character's format of each block.
QTextCharFormat FormatAt(const QTextDocument& document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

// The stored form: a zlib stream (never Qt's length-prefixed one) in Base64, CR LF after
// every 76 characters and after a full last line; the samples decode to their texts; a
// document survives writing and reading with its formatting, bullets and every script.
TEST(RichTextTest, Codec)
{
    // Line breaks: every length of an incompressible text, also one whose code fills its last
    // line exactly.
    bool sawFullLastLine = false;
    QRandomGenerator random(42);
    for (int n = 1; n < 400; n += 7) {
        QByteArray bytes(n, Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(random.bounded(256));
        const QString stored = Stored(bytes);
        ASSERT_TRUE(stored.startsWith("eJ")) << n; // 0x78 0x9C: zlib at the default level
        const QStringList lines = stored.split("\r\n");
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i].size(), 76) << n;
        const bool full = QString(stored).remove("\r\n").size() % 76 == 0;
        sawFullLastLine |= full;
        EXPECT_EQ(lines.last().isEmpty(), full) << n;
        EXPECT_EQ(Inflate(stored), bytes);
        QByteArray back;
        ASSERT_TRUE(DecompressRtf(QString(stored).remove("\r\n"), back));
        EXPECT_EQ(back, bytes);
        // Characters outside the alphabet are skipped.
        ASSERT_TRUE(DecompressRtf(" " + QString(stored).replace("\r\n", "\n \t*"), back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_TRUE(sawFullLastLine);
    EXPECT_EQ(Stored(QByteArray()), "");
    EXPECT_EQ(DecompressString(QString()), "");

    // Hand-made samples of what a rich edit control stores.
    const struct
    {
        const char* Name;
        const char* Text;
    } samples[] = {
        {"formatted", "Caf\u00E9 bold italic under red\r\nCentered \u20AC 12"},
        {"bullets", "Items:\r\nfirst\r\nsecond\r\nafter"},
        {"codepages", "\u03B1\u03B2\u03B3 \u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C "
                      "\U0001F600"},
        {"destinations", "Visit link now."},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.Name);
        const QString stored = QString::fromLatin1(Fixture(QString(sample.Name) + ".stored"));
        QString error;
        EXPECT_EQ(DecompressString(stored, &error), QString::fromUtf8(sample.Text))
            << error.toStdString();
        QByteArray rtf;
        ASSERT_TRUE(DecompressRtf(stored, rtf));
        EXPECT_EQ(rtf, Fixture(QString(sample.Name) + ".rtf"));
    }

    // The samples' formatting reaches the document.
    QTextDocument formatted;
    ASSERT_TRUE(RtfToDocument(Fixture("formatted.rtf"), formatted));
    ASSERT_EQ(formatted.blockCount(), 2);
    const QString first = formatted.begin().text();
    EXPECT_EQ(FormatAt(formatted, first.indexOf("bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(formatted, first.indexOf("italic")).fontItalic());
    EXPECT_TRUE(FormatAt(formatted, first.indexOf("under")).fontUnderline());
    EXPECT_EQ(FormatAt(formatted, first.indexOf("red")).foreground().color(), QColor(192, 0, 0));
    EXPECT_EQ(FormatAt(formatted, 0).fontFamilies().toStringList(), QStringList({"Calibri"}));
    EXPECT_EQ(FormatAt(formatted, 0).fontPointSize(), 11);
    const QTextBlock second = formatted.begin().next();
    EXPECT_EQ(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(FormatAt(formatted, second.position()).fontPointSize(), 14);
    QTextDocument bullets;
    ASSERT_TRUE(RtfToDocument(Fixture("bullets.rtf"), bullets));
    ASSERT_EQ(bullets.blockCount(), 4);
    EXPECT_EQ(bullets.begin().textList(), nullptr);
    const QTextList* list = bullets.begin().next().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(bullets.lastBlock().textList(), nullptr);

    // A document written and read again.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(16);
    bold.setFontFamilies({"DejaVu Serif"});
    cursor.insertText("Bold {braces} \\ and \u20AC", bold);
    QTextCharFormat plain;
    plain.setFontItalic(true);
    plain.setForeground(QColor(0, 128, 255));
    cursor.insertText(" \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u6642\u9593\u8A18\u9332 "
                      "\U0001F600\ttab",
                      plain);
    cursor.insertBlock();
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText("one");
    cursor.insertBlock();
    cursor.insertText("two\u2028soft");
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignRight);
    cursor.insertBlock(centred);
    cursor.insertText("right");
    cursor.insertBlock(QTextBlockFormat());

    const QString stored = Stored(DocumentToRtf(document));
    TRichTextStore store;
    QString error;
    ASSERT_TRUE(store.SetCompressedString(stored, &error)) << error.toStdString();
    const QTextDocument& read = store.Document();
    EXPECT_EQ(read.toPlainText(), document.toPlainText());
    ASSERT_EQ(read.blockCount(), document.blockCount());
    EXPECT_EQ(FormatAt(read, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(read, 0).fontPointSize(), 16);
    EXPECT_EQ(FormatAt(read, 0).fontFamilies().toStringList(), QStringList({"DejaVu Serif"}));
    const int italic = read.begin().text().indexOf("\u0395");
    EXPECT_TRUE(FormatAt(read, italic).fontItalic());
    EXPECT_EQ(FormatAt(read, italic).foreground().color(), QColor(0, 128, 255));
    ASSERT_NE(read.begin().next().textList(), nullptr);
    EXPECT_EQ(read.begin().next().textList()->count(), 2);
    EXPECT_EQ(read.findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(DecompressString(stored),
              "Bold {braces} \\ and \u20AC \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC "
              "\u6642\u9593\u8A18\u9332 \U0001F600\ttab\r\none\r\ntwo\r\nsoft\r\nright\r\n");
    // Read and not edited, the string stays byte for byte what it was.
    EXPECT_EQ(store.CompressedString(), stored);
    EXPECT_FALSE(store.Edited());
}

// Stored strings come from data files and CSV imports: whatever they hold, reading is bounded
// and raises nothing; a refused string gives an empty text, false and the reason, and is
// given back unchanged until the user edits the text.
TEST(RichTextTest, Hostile)
{
    const QByteArray good = Fixture("formatted.rtf");
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(300, '{') + "deep" + QByteArray(300, '}') + "}";
    QByteArray shallow = "{\\rtf1 ";
    shallow += QByteArray(250, '{') + "deep" + QByteArray(250, '}') + "}";
    QByteArray longText = "{\\rtf1 " + QByteArray(1100000, 'x') + "}";
    QByteArray manyParagraphs = "{\\rtf1 ";
    for (int i = 0; i < 600000; ++i)
        manyParagraphs += "\\par ";
    manyParagraphs += "}";
    const QString cut = Stored(good).left(Stored(good).size() / 2);
    QString damaged = Stored(good);
    damaged[20] = damaged[20] == 'A' ? 'B' : 'A';
    const struct
    {
        const char* Name;
        QString Value;
        const char* Reason; // empty: taken
        const char* Text;
    } cases[] = {
        {"not Base64", "!!!! ----", "no data", ""},
        {"no zlib stream", QString::fromLatin1(QByteArray("just some bytes").toBase64()), "damaged",
         ""},
        {"cut short", cut, "cut short", ""},
        {"damaged", damaged, "damaged", ""},
        {"16 MiB of spaces", Stored(QByteArray((16 << 20) + 1, ' ')), "16 MiB", ""},
        {"groups 300 deep", Stored(deep), "256", ""},
        {"groups 250 deep", Stored(shallow), "", "deep"},
        {"over 1 MiB of text", Stored(longText), "1 MiB", ""},
        {"paragraphs over 1 MiB", Stored(manyParagraphs), "1 MiB", ""},
        {"lone surrogates and odd words",
         Stored("{\\rtf1\\uc0 a\\u-10179 b\\u99999999999 c\\ufoo\\'zz\\'4 d\\uc99\\u65 \\'41\\'42"
                "\\ucx e}"),
         "", "a\uFFFDb\uFFFDczz\u0004 dAe"},
        {"unbalanced", Stored("{\\rtf1 {{open}} end"), "", "open end"},
        {"no RTF", Stored("plain \xE9t\xE9"), "", "plain \u00E9t\u00E9"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        QString error;
        const QString text = DecompressString(test.Value, &error);
        TRichTextStore store;
        QString storeError;
        const bool taken = store.SetCompressedString(test.Value, &storeError);
        EXPECT_EQ(taken, QString(test.Reason).isEmpty()) << storeError.toStdString();
        if (taken) {
            EXPECT_EQ(text, QString::fromUtf8(test.Text)) << error.toStdString();
        } else {
            EXPECT_EQ(text, "");
            EXPECT_TRUE(error.contains(test.Reason)) << error.toStdString();
            EXPECT_TRUE(storeError.contains(test.Reason)) << storeError.toStdString();
            EXPECT_TRUE(store.Document().isEmpty());
        }
        // Shown and committed without an edit: the stored string stays as it was.
        EXPECT_EQ(store.CompressedString(), test.Value);
    }

    // Skipped: {\*...}, pictures, objects, the field's instruction; kept: the field's text.
    EXPECT_EQ(DecompressString(Stored(Fixture("destinations.rtf"))), "Visit link now.");

    // Once the user edits a refused string's (empty) text, the edit is what is stored.
    TRichTextStore store;
    EXPECT_FALSE(store.SetCompressedString("!!!!"));
    QTextCursor(&store.Document()).insertText("typed anew");
    EXPECT_TRUE(store.Edited());
    EXPECT_EQ(DecompressString(store.CompressedString()), "typed anew");
    // An edit that empties the text stores an empty string.
    ASSERT_TRUE(store.SetCompressedString(Stored(good)));
    QTextCursor all(&store.Document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    EXPECT_EQ(store.CompressedString(), "");
}
