/*
 * Builds a modal dialog that cuts typed, pasted or loaded text into grid cells and carries out the
 * import. Changes to the text, delimiter, qualifier, column list or field positions lead to
 * Button1Click, which has ImportData rewrite a small preview grid; after OK the same ImportData
 * writes the target grid, so both follow one set of splitting rules. The controls themselves hold
 * the settings: ImportData reads them afresh on each call and hands them to a TTextSplitter. Setup
 * has to run before the dialog is shown, because it sets OrgColCount, from which the resulting
 * column count is computed.
 */
#include "grid/TextImportDialog.h"

#include "grid/FloatGrid.h"
#include "grid/GridTextFiles.h"
#include "grid/TextSplitter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TImportTableForm* ImportTableForm = nullptr;

namespace {

// Serves both as the row count of the preview grid and as the number of lines ImportData splits
// for it, so only these lines are cut into cells however long the text is.
constexpr int PreviewLines = 5;
// Cell texts in the window's text colour: here they are data, not the grid's own captions.
constexpr TColor WindowTextColor = 0xFF000008;

const char* const SampleText = "Sample\tdata\nField 1\tField 2\tField 3\nField A\tField B\tField C";

} // namespace

TImportTableForm::TImportTableForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import data from text"));
    BuildControls();
}

TImportTableForm::~TImportTableForm() = default;

// Each widget has the dialog or GroupBox1 as its parent, and each inner layout is handed to an
// outer one, so Qt deletes them all with the dialog and the raw pointers need no cleanup.
void TImportTableForm::BuildControls()
{
    Label2 = new QLabel(QStringLiteral("Import data:"), this);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    RichEdit1->setPlainText(QString::fromUtf8(SampleText));
    RichEdit1->setMinimumHeight(145);
    Label2->setBuddy(RichEdit1);

    RadioButton1 = new QRadioButton(QStringLiteral("Import delimited:"), this);
    RadioButton1->setChecked(true);
    GroupBox1 = new QGroupBox(QStringLiteral("Delimiter options"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Tab delimited"), GroupBox1);
    RadioButton2->setChecked(true);
    RadioButton3 = new QRadioButton(QStringLiteral("Comma delimited"), GroupBox1);
    RadioButton6 = new QRadioButton(QStringLiteral("Space delimited"), GroupBox1);
    RadioButton4 = new QRadioButton(QStringLiteral("Other:"), GroupBox1);
    Edit1 = new QLineEdit(QStringLiteral(","), GroupBox1);
    Edit1->setMaximumWidth(Edit1->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 5);
    auto* groupLayout = new QGridLayout(GroupBox1);
    groupLayout->addWidget(RadioButton2, 0, 0, 1, 2);
    groupLayout->addWidget(RadioButton3, 1, 0, 1, 2);
    groupLayout->addWidget(RadioButton6, 2, 0, 1, 2);
    groupLayout->addWidget(RadioButton4, 3, 0);
    groupLayout->addWidget(Edit1, 3, 1);
    groupLayout->setRowStretch(4, 1);
    // The delimiter buttons and the two mode buttons form separate exclusive groups, so choosing a
    // delimiter can't change the mode, nor the mode the delimiter.
    fDelimiterGroup = new QButtonGroup(this);
    for (QRadioButton* b : {RadioButton2, RadioButton3, RadioButton6, RadioButton4})
        fDelimiterGroup->addButton(b);

    Label3 = new QLabel(QStringLiteral("Import only columns:"), this);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setMaximumWidth(170);
    Label3->setBuddy(CheckListBox1);

    RadioButton5 = new QRadioButton(QStringLiteral("Import fixed width:"), this);
    fModeGroup = new QButtonGroup(this);
    fModeGroup->addButton(RadioButton1);
    fModeGroup->addButton(RadioButton5);
    FloatGrid1 = new TFloatGrid(this);
    FloatGrid1->SetColCount(3);
    FloatGrid1->SetRowCount(2);
    // Positions are typed or set from the editor's selection; an empty one means no field.
    FloatGrid1->SetFormats({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")});
    FloatGrid1->SetFormatType(ftColumn);
    FloatGrid1->SetColumnHeaders(
        {QStringLiteral("Field"), QStringLiteral("From"), QStringLiteral("To")});
    FloatGrid1->InitializeGrid();
    FloatGrid1->SetColWidths(0, 64);
    FloatGrid1->SetColWidths(1, 48);
    FloatGrid1->SetColWidths(2, 48);
    FloatGrid1->SetStringColor(WindowTextColor);
    FloatGrid1->setMinimumWidth(64 + 2 * 48 + 24);
    SpeedButton1 = new QPushButton(QStringLiteral("Add selection as field"), this);

    Label4 = new QLabel(QStringLiteral("Extra options:"), this);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    CheckBox1 = new QCheckBox(QStringLiteral("Automatic append rows"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Automatic append columns"), this);
    Label5 = new QLabel(QStringLiteral("Text qualifier:"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
    ComboBox1->setCurrentIndex(0);
    Label5->setBuddy(ComboBox1);

    Label1 = new QLabel(QStringLiteral("Data preview:"), this);
    StringGrid1 = new TFloatGrid(this);
    // The preview shows the texts as they will be stored.
    StringGrid1->OnGetCellFormat = [](TFloatGridModel*, int, int, QString& format,
                                      const TGridStrings*&,
                                      bool&) { format = QStringLiteral("$"); };
    StringGrid1->SetMayEdit(false);
    StringGrid1->SetStringColor(WindowTextColor);
    StringGrid1->setMinimumHeight(120);

    Button3 = new QPushButton(QStringLiteral("Load File..."), this);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setDefault(true);

    // Layout: editor on top, the two modes side by side, options and preview, buttons.
    auto* main = new QVBoxLayout(this);
    main->addWidget(Label2);
    main->addWidget(RichEdit1, 3);

    auto* modes = new QHBoxLayout;
    auto* delimited = new QVBoxLayout;
    delimited->addWidget(RadioButton1);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(16);
    indented->addWidget(GroupBox1);
    delimited->addLayout(indented, 1);
    modes->addLayout(delimited);
    auto* columns = new QVBoxLayout;
    columns->addWidget(Label3);
    columns->addWidget(CheckListBox1, 1);
    modes->addLayout(columns);
    auto* fixed = new QVBoxLayout;
    fixed->addWidget(RadioButton5);
    fixed->addWidget(FloatGrid1, 1);
    fixed->addWidget(SpeedButton1);
    modes->addLayout(fixed, 1);
    main->addLayout(modes, 2);

    auto* lower = new QHBoxLayout;
    auto* options = new QVBoxLayout;
    options->addWidget(Label4);
    options->addWidget(Bevel1);
    options->addWidget(CheckBox1);
    options->addWidget(CheckBox2);
    auto* qualifier = new QHBoxLayout;
    qualifier->addWidget(Label5);
    qualifier->addWidget(ComboBox1);
    qualifier->addStretch(1);
    options->addLayout(qualifier);
    options->addStretch(1);
    lower->addLayout(options);
    auto* preview = new QVBoxLayout;
    preview->addWidget(Label1);
    preview->addWidget(StringGrid1, 1);
    lower->addLayout(preview, 1);
    main->addLayout(lower, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    main->addLayout(buttons);
    resize(760, 560);

    // The signals are connected only now, when all widgets exist: a handler ends in ImportData,
    // which reads the editor, both grids, the column list and the options. Connected earlier, the
    // setChecked and setPlainText calls above would reach null pointers.
    connect(RichEdit1, &QPlainTextEdit::textChanged, this, [this] { RichEdit1Change(); });
    for (QRadioButton* b : {RadioButton2, RadioButton3, RadioButton6, RadioButton4})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Button1Click();
        });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Button1Click(); });
    // RadioButton5 needs no connection: the two modes exclude each other, so choosing it turns
    // RadioButton1 off and fires this signal as well.
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
    // The signal also fires when CheckListBox1Update sets the check state of an item it has just
    // added; the flag keeps that from calling the update again from within itself.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
        if (!fUpdatingList)
            CheckListBox1ClickCheck();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    // CheckBox1 is left unconnected because ImportData ignores it for the preview, whose row count
    // is fixed.
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { Button1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // OK only refreshes the preview and closes the dialog; the target is written by
    // ExecuteImportTableForm once exec has returned.
    connect(Button2, &QPushButton::clicked, this, [this] {
        Button1Click();
        accept();
    });
    FloatGrid1->OnChange = [this](TFloatGridModel*) { Button1Click(); };
    // RadioButton1 was checked before its signal was connected, so the enabled states for the
    // starting mode are set by hand here.
    RadioButton1Click();
}

// The preview's columns come first, since the field rows and the column list are both sized from
// them. Setting the text or ticking a box may already run previews on the way; the call at the end
// shows the final state.
void TImportTableForm::Setup(TFloatGrid* target, const QStringList* lines)
{
    const int dataCols = target ? target->ColCount() - target->FixedCols() : 5;
    // At least one column, so that a target with nothing but fixed columns still gets a preview.
    OrgColCount = std::max(dataCols, 1);
    StringGrid1->SetFixedRows(0);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetColCount(OrgColCount);
    StringGrid1->SetRowCount(PreviewLines);
    StringGrid1->SetDefaultColWidth(120);
    StringGrid1->InitializeGrid();
    // Without fixed rows the first line is row 0: scrolled into view with the current cell.
    StringGrid1->FocusCell(0, 0, false);
    StringGrid1->SetTopRow(0);
    StringGrid1->SetLeftCol(0);

    // Both options stay off without a target. With one, row appending starts ticked if the grid
    // allows it, while column appending is merely offered, so the target keeps its width unless
    // the user asks otherwise.
    CheckBox1->setEnabled(false);
    CheckBox1->setChecked(false);
    CheckBox2->setEnabled(false);
    CheckBox2->setChecked(false);
    if (target) {
        CheckBox1->setEnabled(target->MayAddDelRows());
        CheckBox1->setChecked(target->MayAddDelRows());
        CheckBox2->setEnabled(target->MayAddDelCols());
    }
    // The new text guesses its delimiter as typed text does.
    if (lines)
        RichEdit1->setPlainText(lines->join(u'\n'));
    {
        // One field row per preview column, numbered.
        const QSignalBlocker block(this);
        // The handler is taken off while the rows are filled, so that no preview starts from a
        // half-filled field list, and is put back afterwards. Five preview columns give six rows:
        // the header and "Field 1" to "Field 5".
        auto handler = std::move(FloatGrid1->OnChange);
        FloatGrid1->OnChange = nullptr;
        FloatGrid1->SetRowCount(StringGrid1->ColCount() + 1);
        for (int r = 1; r < FloatGrid1->RowCount(); ++r)
            FloatGrid1->SetCells(0, r, QStringLiteral("Field %1").arg(r));
        FloatGrid1->OnChange = std::move(handler);
    }
    CheckListBox1Update();
    Button1Click();
}

QStringList TImportTableForm::EditorLines() const
{
    return SplitGridLines(RichEdit1->toPlainText());
}

void TImportTableForm::Button1Click()
{
    if (StringGrid1->ColCount() == 0)
        return;
    ImportData(*StringGrid1);
}

// Enables the controls of the chosen mode and disables those of the other. Disabled controls keep
// their contents, so switching back restores the earlier settings.
void TImportTableForm::RadioButton1Click()
{
    const bool delimited = RadioButton1->isChecked();
    GroupBox1->setEnabled(delimited);
    CheckListBox1->setEnabled(delimited);
    Label3->setEnabled(delimited);
    FloatGrid1->setEnabled(!delimited);
    SpeedButton1->setEnabled(!delimited);
    Button1Click();
}

// Guesses the delimiter from the first line alone, trying TAB, then comma, then space: "a, b"
// contains both a comma and a space and is taken as comma delimited. An empty first line, or one
// with none of the three, leaves the choice as it is.
void TImportTableForm::RichEdit1Change()
{
    const QString text = RichEdit1->toPlainText();
    // Without a line break indexOf gives -1, and left(-1) returns the whole text, so a single line
    // works too.
    const QString first = text.left(text.indexOf(u'\n'));
    if (!first.isEmpty()) {
        QRadioButton* guess = nullptr;
        if (first.contains(u'\t'))
            guess = RadioButton2;
        else if (first.contains(u','))
            guess = RadioButton3;
        else if (first.contains(u' '))
            guess = RadioButton6;
        if (guess && !guess->isChecked()) {
            guess->setChecked(true); // its toggle refreshes the preview
            return;
        }
    }
    Button1Click();
}

QString TImportTableForm::PromptOpenFile()
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open datafile"));
}

void TImportTableForm::ShowMessage(const QString& text)
{
    QMessageBox::information(this, windowTitle(), text);
}

void TImportTableForm::Button3Click()
{
    const QString fileName = PromptOpenFile();
    // The file dialog returns an empty name when the user cancels.
    if (fileName.isEmpty())
        return;
    QString error;
    if (!LoadFile(fileName, &error))
        ShowMessage(error);
}

// A file that can't be read leaves the editor as it was, because the text is replaced only after
// the read has succeeded.
bool TImportTableForm::LoadFile(const QString& fileName, QString* error)
{
    QString text;
    if (!ReadGridTextFile(fileName, text, error))
        return false;
    {
        // With the editor's signals blocked, setPlainText doesn't trigger RichEdit1Change; the
        // direct call below then runs it exactly once.
        const QSignalBlocker block(RichEdit1);
        RichEdit1->setPlainText(SplitGridLines(text).join(u'\n'));
    }
    RichEdit1Change();
    return true;
}

// Turns the editor's selection into the From and To of the current field row, then moves on to the
// next row, so that repeated use fills one field after another.
void TImportTableForm::SpeedButton1Click()
{
    const QStringList lines = EditorLines();
    if (lines.isEmpty()) {
        ShowMessage(QStringLiteral("Please type, paste or load data in import editor..."));
        return;
    }
    const QTextCursor cursor = RichEdit1->textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    // Cursor positions count from the start of the whole text, so they equal character columns
    // only in the first line; a selection starting further down would give meaningless positions.
    if (start > lines.first().size()) {
        ShowMessage(QStringLiteral("Only select text in first line..."));
        return;
    }
    {
        // OnChange is detached so that no preview runs between setting From and To; the call at
        // the end shows both at once.
        auto handler = std::move(FloatGrid1->OnChange);
        FloatGrid1->OnChange = nullptr;
        // Never the header row, even if the current cell is there.
        const int r = std::max(FloatGrid1->Row(), FloatGrid1->FixedRows());
        // Positions count from 1 with both ends included: selecting the 4th to 6th characters
        // gives start 3 and length 3, hence From 4 and To 6. With nothing selected, To is one less
        // than From, which ImportData skips as no field.
        FloatGrid1->SetCells(1, r, QString::number(start + 1));
        FloatGrid1->SetCells(2, r, QString::number(start + length));
        // Only when columns may be appended does the last row get a successor, since another field
        // means another column.
        if (r == FloatGrid1->RowCount() - 1 && CheckBox2->isChecked()) {
            FloatGrid1->AddRow();
            FloatGrid1->SetCells(0, r + 1, QStringLiteral("Field %1").arg(r + 1));
        }
        if (r + 1 < FloatGrid1->RowCount())
            FloatGrid1->FocusCell(1, r + 1, false);
        FloatGrid1->OnChange = std::move(handler);
    }
    Button1Click();
}

// The list must be updated before the preview. The splitter gives the last list entry a column of
// its own even if unchecked, so unticking the last of five takes effect only once a sixth entry
// follows it.
void TImportTableForm::CheckListBox1ClickCheck()
{
    CheckListBox1Update();
    Button1Click();
}

void TImportTableForm::CheckListBox1Update()
{
    fUpdatingList = true;
    int unchecked = 0;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() != Qt::Checked)
            ++unchecked;
    // An unchecked field shares its column with the next one, so each needs one more field to fill
    // the same columns: five preview columns with two entries unchecked need seven entries.
    // Ticking one again drops the list back to six.
    const int wanted = unchecked + StringGrid1->ColCount() - StringGrid1->FixedCols();
    while (CheckListBox1->count() < wanted) {
        auto* item = new QListWidgetItem(
            QStringLiteral("Column %1").arg(CheckListBox1->count() + 1), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // takeItem hands the item over to the caller, so it has to be deleted here.
    while (CheckListBox1->count() > std::max(wanted, 0))
        delete CheckListBox1->takeItem(CheckListBox1->count() - 1);
    fUpdatingList = false;
}

// Works in three stages: read the settings and split the lines, work out the new size and refuse
// it if too large, and only then change the grid. Keep anything that can fail ahead of the
// clearing loop, so that a refusal leaves the grid untouched.
bool TImportTableForm::ImportData(TFloatGrid& grid, QString* error)
{
    const bool preview = &grid == StringGrid1;
    // Stays null for "{none}", which the splitter takes as no qualifier.
    QChar q;
    if (ComboBox1->currentIndex() == 0)
        q = u'"';
    else if (ComboBox1->currentIndex() == 1)
        q = u'\'';

    QStringList lines = EditorLines();
    int count = 0;
    const bool appendRows = !preview && CheckBox1->isChecked();
    const bool appendCols = CheckBox2->isChecked();
    if (preview) {
        count = PreviewLines;
        while (lines.size() < count)
            lines.append(QString());
    } else {
        // At least one, so that appending rows with an empty text still leaves one data row.
        // Without row appending, lines beyond the grid's last row are dropped.
        count = std::max<int>(static_cast<int>(lines.size()), 1);
        if (!appendRows)
            count = std::min(count, grid.RowCount() - grid.FixedRows());
    }

    const int firstRow = grid.FixedRows();
    const int firstCol = grid.FixedCols();
    TTextSplitter splitter;
    splitter.Qualifier = q;
    // Columns may not grow past the grid's without "Automatic append columns".
    splitter.ColumnLimit = appendCols ? -1 : std::max(grid.ColCount() - firstCol, 0);
    if (RadioButton1->isChecked()) {
        splitter.Mode = TTextSplitter::TMode::Delimited;
        if (RadioButton2->isChecked())
            splitter.Delimiter = QStringLiteral("\t");
        else if (RadioButton3->isChecked())
            splitter.Delimiter = QStringLiteral(",");
        else if (RadioButton6->isChecked())
            splitter.Delimiter = QStringLiteral(" ");
        else
            splitter.Delimiter = Edit1->text();
        // Entry i of the list decides about field i, so the order of the items matters.
        for (int i = 0; i < CheckListBox1->count(); ++i)
            splitter.FieldColumns.push_back(CheckListBox1->item(i)->checkState() == Qt::Checked);
    } else {
        splitter.Mode = TTextSplitter::TMode::FixedWidth;
        for (int r = FloatGrid1->FixedRows(); r < FloatGrid1->RowCount(); ++r) {
            const double from = std::trunc(FloatGrid1->GetCell(1, r));
            const double to = std::trunc(FloatGrid1->GetCell(2, r));
            // The fraction is cut off, so 3.7 counts as 3. The upper bound keeps both values
            // within int for the casts, and a NaN fails the comparisons, so such a row is left
            // out.
            if (from >= 1 && to >= from && to <= 1e9)
                splitter.Fields.push_back({static_cast<int>(from), static_cast<int>(to)});
        }
    }
    const std::vector<QStringList> cells = splitter.Split(lines.mid(0, count));
    // Starts just left of the data columns, so rows without cells don't widen the grid.
    int lastCol = firstCol - 1;
    for (const QStringList& row : cells)
        lastCol = std::max(lastCol, firstCol + static_cast<int>(row.size()) - 1);

    // With row appending the data rows become exactly the line count, which can also be fewer than
    // before.
    const int64_t rows = appendRows ? int64_t(firstRow) + count : grid.RowCount();
    // Columns grow to the widest row but never below the original width: with one fixed column,
    // OrgColCount 5 and a row of seven cells, lastCol is 7 and the total max(6, 8) = 8. Without
    // appending the width goes back to the original, which shrinks a preview widened earlier.
    const int64_t cols = appendCols ? std::max<int64_t>(firstCol + OrgColCount, lastCol + 1)
                                    : int64_t(firstCol) + OrgColCount;
    // The product is taken in 64 bits, so it can't wrap around before the comparison, and at least
    // one data row is counted.
    if (cols * std::max<int64_t>(rows, firstRow + 1) > MaxGridCells) {
        if (error)
            *error = QStringLiteral("The data needs more cells than a grid can hold");
        return false;
    }
    const int oldCols = grid.ColCount();
    // All data cells are emptied first, so that those the new text doesn't reach keep nothing old;
    // fixed rows and columns are left alone.
    for (int r = firstRow; r < grid.RowCount(); ++r)
        for (int c = firstCol; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, QString());
    if (appendRows)
        grid.SetRowCount(static_cast<int>(rows));
    if (grid.ColCount() != cols)
        grid.SetColCount(static_cast<int>(cols));
    for (size_t i = 0; i < cells.size(); ++i) {
        const int row = firstRow + static_cast<int>(i);
        // The bounds matter when the preview has just shrunk: after unticking column appending,
        // the splitter was still limited by the old width, say 8, while the grid now has 5
        // columns, so the extra cells are skipped.
        for (qsizetype k = 0; k < cells[i].size() && row < grid.RowCount(); ++k)
            if (firstCol + k < grid.ColCount())
                grid.SetCells(firstCol + static_cast<int>(k), row, cells[i][k]);
    }
    // The column list follows the preview's width. The update changes only the list and starts no
    // new preview, so this can't recurse.
    if (preview && grid.ColCount() != oldCols)
        CheckListBox1Update();
    grid.viewport()->update();
    return true;
}

// The form lives on the stack and outlasts exec, so its controls can still be read for the import.
// The global pointer is cleared as soon as exec returns, before the form is destroyed, and
// cancelling leaves the target untouched.
void ExecuteImportTableForm(TFloatGrid& grid, const QStringList* lines)
{
    TImportTableForm form(grid.window());
    form.Setup(&grid, lines);
    ImportTableForm = &form;
    const int result = form.exec();
    ImportTableForm = nullptr;
    if (result != QDialog::Accepted)
        return;
    QString error;
    if (!form.ImportData(grid, &error))
        QMessageBox::warning(grid.window(), form.windowTitle(), error);
}
