/*
 * Drives the import form through its own controls: text comes in by Setup, by LoadFile or straight
 * into the editor, the radio buttons and the field table say how to split it, and ImportData
 * writes the result to a target grid. Row then reads the cells back for comparison, at times from
 * the form's preview as well. Setup runs first on every form and gets the target grid, whose
 * permissions show in the form's check boxes. The last test only renders the form.
 */
#include "grid/TextImportDialog.h"
#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

// Keeps the form's messages in a list instead of showing them, so a test can compare the texts and
// runs without a user.
class TTestImportForm : public TImportTableForm
{
public:
    QStringList Messages;

protected:
    void ShowMessage(const QString& text) override { Messages.append(text); }
};

// A target of three data columns and four data rows under a header row and a number column.
void Target(TFloatGrid& grid, int dataRows = 4)
{
    grid.SetColCount(4);
    // Row 0 is the header, so the default of four data rows makes five.
    grid.SetRowCount(dataRows + 1);
    // One format for each of the four columns, as ftColumn below applies them by column.
    grid.SetFormats({Q("f"), Q("$"), Q("$"), Q("$")});
    grid.SetFormatType(ftColumn);
    grid.InitializeGrid();
}

// Starts at the first column that is not fixed, so the number column stays out of the comparison.
// The same helper reads the preview, whose text begins at row 0.
QStringList Row(const TFloatGrid& grid, int row)
{
    QStringList cells;
    for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
        cells.append(grid.Cells(c, row));
    return cells;
}

} // namespace

// Each case gets a fresh grid and form, so no setting carries over. The target has three data
// columns, so three cells are expected: missing fields read as empty ("a;b" gives a, b and an
// empty cell) and fields past the third are dropped.
TEST(TextImportDialog, DelimitedSplittingCases)
{
    struct TCase
    {
        const char* name;
        QString text;
        // A pointer to member, because the button to check belongs to a form that is only made in
        // the loop.
        QRadioButton* TImportTableForm::*delimiter;
        // Goes into Edit1, the delimiter used with RadioButton4; the other cases leave it empty.
        QString other;
        // The index in ComboBox1: 0 takes the double quote as qualifier, 2 takes none.
        int qualifier;
        QStringList expected;
    };
    const std::vector<TCase> cases = {
        {"qualified comma",
         Q("a,\"b,c\",d"),
         &TImportTableForm::RadioButton3,
         {},
         0,
         {Q("a"), Q("b,c"), Q("d")}},
        {"doubled qualifier",
         Q("\"say \"\"hi\"\"\",x"),
         &TImportTableForm::RadioButton3,
         {},
         0,
         {Q("say \"hi\""), Q("x"), Q("")}},
        {"no qualifier",
         Q("a,\"b,c\""),
         &TImportTableForm::RadioButton3,
         {},
         2,
         {Q("a"), Q("\"b"), Q("c\"")}},
        {"adjacent TABs keep the empty field",
         Q("a\t\tc"),
         &TImportTableForm::RadioButton2,
         {},
         0,
         {Q("a"), Q(""), Q("c")}},
        {"spaces merge",
         Q("a   b c"),
         &TImportTableForm::RadioButton6,
         {},
         0,
         {Q("a"), Q("b"), Q("c")}},
        {"other", Q("a;b"), &TImportTableForm::RadioButton4, Q(";"), 0, {Q("a"), Q("b"), Q("")}},
        {"empty other: one field",
         Q("a;b"),
         &TImportTableForm::RadioButton4,
         Q(""),
         0,
         {Q("a;b"), Q(""), Q("")}},
        {"too many fields end the line",
         Q("1,2,3,4,5"),
         &TImportTableForm::RadioButton3,
         {},
         0,
         {Q("1"), Q("2"), Q("3")}},
    };
    for (const TCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        TFloatGrid grid;
        Target(grid);
        TTestImportForm form;
        form.Setup(&grid, nullptr);
        form.RichEdit1->setPlainText(tc.text);
        (form.*tc.delimiter)->setChecked(true);
        form.Edit1->setText(tc.other);
        form.ComboBox1->setCurrentIndex(tc.qualifier);
        ASSERT_TRUE(form.ImportData(grid));
        EXPECT_EQ(Row(grid, 1), tc.expected);
        // The preview must split as the import does; its first text line is row 0, the grid's is
        // row 1 under the header.
        EXPECT_EQ(Row(*form.StringGrid1, 0), tc.expected);
    }
}

TEST(TextImportDialog, ColumnListRowsAndFixedWidth)
{
    TFloatGrid grid;
    Target(grid, 2);
    grid.SetCells(1, 2, Q("emptied first"));
    TTestImportForm form;
    // Three lines for two data rows, so the last one has no place until rows may be added.
    const QStringList data = {Q("f1\tf2\tf3"), Q("g1\tg2\tg3"), Q("h1\th2\th3")};
    form.Setup(&grid, &data);
    ASSERT_EQ(form.CheckListBox1->count(), 3);
    // The grid does not let rows be added yet, so the box for appending them is disabled.
    EXPECT_FALSE(form.CheckBox1->isEnabled());

    // Unchecking the second entry puts the third field into the second column and makes
    // room for one more.
    form.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.CheckListBox1->count(), 4);
    EXPECT_EQ(form.CheckListBox1->item(3)->text(), Q("Column 4"));
    EXPECT_EQ(Row(*form.StringGrid1, 0), (QStringList{Q("f1"), Q("f3"), Q("")}));

    // Without appending rows only the grid's rows fill.
    ASSERT_TRUE(form.ImportData(grid));
    // Two data rows and the header: the line "h1..." is dropped.
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(Row(grid, 2), (QStringList{Q("g1"), Q("g3"), Q("")}));

    // Appending rows and columns sizes the grid to the text.
    grid.SetMayAddDelRows(true);
    // Both permissions are given before the next form's Setup, after which CheckBox1 is already
    // checked.
    grid.SetMayAddDelCols(true);
    TTestImportForm grow;
    // No delimiter button is chosen for this form, yet the commas split the line.
    const QStringList wide = {Q("1,2,3,4,5"), Q("6")};
    grow.Setup(&grid, &wide);
    EXPECT_TRUE(grow.CheckBox1->isChecked());
    grow.CheckBox2->setChecked(true);
    ASSERT_TRUE(grow.ImportData(grid));
    EXPECT_EQ(grid.RowCount(), 3);
    // Five fields and the number column.
    EXPECT_EQ(grid.ColCount(), 6);
    EXPECT_EQ(Row(grid, 1), (QStringList{Q("1"), Q("2"), Q("3"), Q("4"), Q("5")}));

    // Fixed width: fields from the editor's selection; a reversed or zero field is skipped.
    TTestImportForm fixed;
    const QStringList lines = {Q("2024-03-01 Design   4.5"), Q("2024-03-02 Support  1.0")};
    fixed.Setup(&grid, &lines);
    fixed.RadioButton5->setChecked(true);
    QTextCursor cursor = fixed.RichEdit1->textCursor();
    // Editor positions count from 0 with the end left out, so 11 to 19 are the characters 12 to 19
    // counted from 1. On the second line that is "Support" and a blank, which the import trims.
    cursor.setPosition(11);
    cursor.setPosition(19, QTextCursor::KeepAnchor);
    fixed.RichEdit1->setTextCursor(cursor);
    fixed.SpeedButton1Click();
    // The click filled row 1 of the field table; these rows add 5 to 3 (reversed), 1 to 10 (the
    // date) and 0 to 4 (before the start). Only the second of them yields a column.
    fixed.FloatGrid1->SetCells(1, 2, Q("5"));
    fixed.FloatGrid1->SetCells(2, 2, Q("3"));
    fixed.FloatGrid1->SetCells(1, 3, Q("1"));
    fixed.FloatGrid1->SetCells(2, 3, Q("10"));
    fixed.FloatGrid1->SetCells(1, 4, Q("0"));
    fixed.FloatGrid1->SetCells(2, 4, Q("4"));
    ASSERT_TRUE(fixed.ImportData(grid));
    // Columns follow the order of the field table, not the place in the line, so the date comes
    // second. The grid has five data columns by now, hence only the first two are compared.
    EXPECT_EQ(Row(grid, 2).mid(0, 2), (QStringList{Q("Support"), Q("2024-03-02")}));

    // Nothing to select from, or a selection past the first line: a message, nothing else.
    fixed.RichEdit1->clear();
    fixed.SpeedButton1Click();
    // Exactly one message: the earlier click with a proper selection gave none.
    EXPECT_EQ(fixed.Messages,
              QStringList{Q("Please type, paste or load data in import editor...")});
}

TEST(TextImportDialogLocale, ExportedFileImportsBack)
{
    QTemporaryDir dir;
    TFloatGrid source;
    Target(source, 3);
    // The text holds a semicolon, a comma and quotes, so the export has to qualify it whichever of
    // the two separates the list.
    source.SetCells(1, 1, Q("Smith; \"Jo\", Ann"));
    source.SetCells(2, 1, Q("Zoë"));
    source.SetCells(3, 2, Q("1") + FormatSettings().DecimalSeparator + Q("5"));
    const QString path = dir.filePath(Q("out.csv"));
    ASSERT_TRUE(source.ExportData(QString(FormatSettings().ListSeparator), path, nullptr, false,
                                  false, false));

    TFloatGrid target;
    Target(target, 3);
    TTestImportForm form;
    form.Setup(&target, nullptr);
    ASSERT_TRUE(form.LoadFile(path));
    form.RadioButton4->setChecked(true);
    // The same separator as in the export, since the locale decides which one the file holds.
    form.Edit1->setText(QString(FormatSettings().ListSeparator));
    ASSERT_TRUE(form.ImportData(target));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(Row(target, r), Row(source, r)) << r;
}

TEST(TextImportDialog, RendersAsADialog)
{
    TFloatGrid grid;
    Target(grid, 40);
    TTestImportForm form;
    QStringList data;
    // The day runs from 1 to 28 and starts over, so all 60 lines stay within March.
    for (int i = 0; i < 60; ++i)
        data.append(Q("2024-03-%1\tClient meeting about the quarterly planning and the budget "
                      "of the next year\t%2,5\tBillable")
                        .arg(i % 28 + 1)
                        .arg(i));
    form.Setup(&grid, &data);
    form.show();
    // Lets the events that show has queued run before the picture is taken.
    QApplication::processEvents();
    const QImage image = form.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture is written only when this variable names a folder; otherwise the test just
    // checks that rendering gives an image.
    const QString out = qEnvironmentVariable("HV_SHOT_DIR");
    if (!out.isEmpty())
        image.save(out + Q("/import_dialog.png"));
}
