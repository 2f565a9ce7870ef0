/*
 * Carries the grid's cells out and in as text, as a picture and as files. Copying builds
 * TAB-separated lines cell by cell; pasting and reading string lists choose one separator for the
 * whole text, split it into fields and write those from a start cell. Exporting writes delimited
 * or fixed-width lines with masked cells starred out, while saving and loading form a pair that
 * keeps the stored text and a locale-independent decimal point. Wherever incoming data may grow
 * the grid, the new size is worked out in 64 bits and held against MaxGridCells before the first
 * resize, so data refused for its size leaves the grid as it was.
 */
#include "grid/FloatGrid.h"

#include "grid/GridFormatCodes.h"
#include "grid/GridTextFiles.h"
#include "grid/SaveBox.h"
#include "grid/TextImportDialog.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/HugePages.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The most pixels a picture may have along either side.
constexpr int64_t MaxPictureSide = 32767;

QString TooManyCells()
{
    return QStringLiteral("The data needs more than %1 cells, more than a grid can hold")
        .arg(QLocale().toString(static_cast<qlonglong>(MaxGridCells)));
}

// Lets a caller leave with "return Fail(...)": the result is false in every case, and the reason
// is dropped when the caller passed no error string.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Matches only the bare "*" behind an access prefix. IsFileTextFormat further down is wider and
// takes every code that starts with "*".
bool IsMaskedCode(const QString& code)
{
    return StripAccessPrefix(code) == QLatin1String("*");
}

// Fields of one line; no separator keeps the line whole.
QStringList SplitFields(const QString& line, QChar separator)
{
    // A null QChar stands for "no separator". Given to split, it would be searched for as a NUL
    // character.
    if (separator.isNull())
        return {line};
    return line.split(separator);
}

// The fields of every line (a blank-separated line trimmed first); width is the most fields of
// one line.
std::vector<QStringList> SplitLines(const QStringList& lines, QChar separator, qsizetype& width)
{
    std::vector<QStringList> fields;
    fields.reserve(static_cast<size_t>(lines.size()));
    width = 0;
    for (const QString& line : lines) {
        // Without the trim, a line indented by a blank would begin with an empty field and shift
        // its values one column to the right.
        fields.push_back(SplitFields(separator == u' ' ? line.trimmed() : line, separator));
        width = std::max(width, fields.back().size());
    }
    return fields;
}

// The separator of clipboard text and string lists: TAB wherever the text has one, else the
// locale's list separator where it has that, else none.
QChar ChooseSeparator(const QString& text)
{
    // One TAB anywhere decides for all lines, so list separators inside cells survive: with ";" as
    // list separator, "a;b", TAB, "c" gives the two fields "a;b" and "c".
    if (text.contains(u'\t'))
        return u'\t';
    const QChar list = FormatSettings().ListSeparator;
    if (text.contains(list))
        return list;
    return QChar();
}

} // namespace

// --- Clipboard ---

QString TFloatGrid::ExchangeCellText(int col, int row, bool asDisplay) const
{
    QString text;
    if (asDisplay) {
        text = GetCellDisplay(col, row);
    } else {
        // Numbers in shown units; a text that is no number (or nothing) goes as it is, so an
        // empty cell stays empty and a caption keeps its words.
        text = GetCellString(col, row);
        // The value itself is not used; the parse only decides whether the cell counts as a number
        // and so goes out in shown units.
        double value = 0;
        if (!text.isEmpty() && TryTextToFloat(text, value))
            text = GetCellsConverted(col, row);
    }
    text = OneLine(TrimControls(text));
    // Comes last so that it overrides whichever text was built above. An empty masked cell gives
    // "***" as well. Fixed cells have no mask, so their format is not asked for.
    if (IsDataCell(col, row) && IsMaskedCode(GetFormat(col, row)))
        return QStringLiteral("***");
    return text;
}

// Joins the cells of an inclusive range with TABs and ends each row, the last one too, with CR LF.
// The range is first cut to the grid; if nothing remains, the text is empty. With fixedAsStored,
// header cells skip ExchangeCellText and go out in converted form even when asDisplay is set.
QString TFloatGrid::RangeText(const TGridRect& range, bool asDisplay, bool fixedAsStored) const
{
    const int left = std::max(range.Left, 0);
    const int top = std::max(range.Top, 0);
    const int right = std::min(range.Right, ColCount() - 1);
    const int bottom = std::min(range.Bottom, RowCount() - 1);
    QString text;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (c > left)
                text += u'\t';
            if (fixedAsStored && !IsDataCell(c, r))
                text += OneLine(GetCellsConverted(c, r));
            else
                text += ExchangeCellText(c, r, asDisplay);
        }
        text += QLatin1String("\r\n");
        // Gets rows done and rows in total, both counted from the top of the range: for rows 5 to
        // 9 the first call passes 1 and 5.
        ReserveForRows(text, r - top + 1, bottom - top + 1);
    }
    return text;
}

QString TFloatGrid::SelectionText(bool asDisplay) const
{
    return RangeText(Selection(), asDisplay, false);
}

// Takes in the fixed rows and columns. Right and Bottom are inclusive, hence the counts less one.
QString TFloatGrid::AllText(bool asDisplay) const
{
    return RangeText({0, 0, ColCount() - 1, RowCount() - 1}, asDisplay, true);
}

void TFloatGrid::CopyToClipboard(bool asDisplay)
{
    QGuiApplication::clipboard()->setText(SelectionText(asDisplay));
}

void TFloatGrid::CopyAlltoClipboard(bool asDisplay)
{
    QGuiApplication::clipboard()->setText(AllText(asDisplay));
}

// Paints the whole grid into a new image. A ratio of zero or less means the widget's own pixel
// density, and a ratio below 1 is raised to 1. Throws when either side would exceed
// MaxPictureSide, before any image memory is taken.
QImage TFloatGrid::GridPicture(qreal ratio) const
{
    if (ratio <= 0)
        ratio = devicePixelRatioF();
    ratio = std::max<qreal>(ratio, 1);
    // One pixel for the outer line, then each column's width plus one for its own line. A width of
    // -1 or less adds nothing: columns of 64, -1 and 20 give 1 + 65 + 0 + 21 = 87.
    int64_t width = 1;
    for (int c = 0; c < ColCount(); ++c)
        width += std::max(ColWidths(c), -1) + 1;
    int64_t height = 1;
    for (int r = 0; r < RowCount(); ++r)
        height += std::max(RowHeights(r), -1) + 1;
    // Rounds up so that a partly covered last pixel still belongs to the picture: 87 at a ratio of
    // 1.5 is 130.5 and becomes 131.
    const auto pixels = [ratio](int64_t side) {
        return static_cast<int64_t>(std::ceil(double(side) * ratio));
    };
    // Must stay ahead of the casts to int below; the sums are 64-bit because many rows can exceed
    // what an int holds.
    if (pixels(width) > MaxPictureSide || pixels(height) > MaxPictureSide)
        throw Exception(
            QStringLiteral("The grid is too large for a picture (%1 x %2 pixels, at most %3)")
                .arg(pixels(width))
                .arg(pixels(height))
                .arg(MaxPictureSide));
    // Drawn at the screen's pixel density: on a 200 % screen the picture is as sharp as the
    // grid itself, and keeps the grid's size in points.
    QImage image(static_cast<int>(pixels(width)), static_cast<int>(pixels(height)),
                 QImage::Format_RGB32);
    // Has to be set before the painter is opened: the painter then scales by it, and the drawing
    // code can go on using the grid's own coordinates.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so whatever the drawing leaves out would otherwise show
    // garbage.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Painting reads the grid only; the painter's entry is not const because the screen
    // path shares it.
    auto* self = const_cast<TFloatGrid*>(this);
    self->DrawGridToEx(painter, 0, 0, {FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1},
                       1);
    return image;
}

void TFloatGrid::CopyToClipboardAsPicture()
{
    // No metafile on this platform: the bitmap alone, which image viewers and office
    // programs take as PNG.
    auto* mime = new QMimeData;
    mime->setImageData(GridPicture());
    // The clipboard takes ownership of the mime object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

TPasteResizeAnswer TFloatGrid::PromptPasteResize()
{
    const auto answer = QMessageBox::question(
        this, QGuiApplication::applicationDisplayName(),
        QStringLiteral("The data on the clipboard exceeds the dimensions of the \rgrid, resize "
                       "grid to fit?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return TPasteResizeAnswer::Yes;
    if (answer == QMessageBox::No)
        return TPasteResizeAnswer::No;
    // Any answer other than Yes or No ends up here, so dismissing the box leaves the grid
    // untouched.
    return TPasteResizeAnswer::Cancel;
}

void TFloatGrid::PasteFromClipboard()
{
    if (!MayEdit())
        return;
    PasteText(QGuiApplication::clipboard()->text());
}

// Writes text into the cells from the top left of the selection. The text is split first, then the
// grid is grown if allowed and confirmed, then the fields are written and the touched range is
// reported once. Lines and fields that still do not fit are dropped. Throws when the confirmed
// size would exceed MaxGridCells.
void TFloatGrid::PasteText(const QString& clipText)
{
    if (!MayEdit() || clipText.isEmpty())
        return;
    const TGridRect sel = Selection();
    int startRow = sel.Top;
    int startCol = sel.Left;
    // A selection that starts in the header rows sends the paste to the first data cell, whatever
    // its column. One that starts only in the fixed columns keeps its row.
    if (startRow < FixedRows()) {
        startRow = FixedRows();
        startCol = FixedCols();
    } else if (startCol < FixedCols()) {
        startCol = FixedCols();
    }

    QString text = clipText;
    const QChar separator = ChooseSeparator(text);
    // With a blank as list separator, a run of blanks counts as one; otherwise aligned text would
    // yield empty fields. One pass only halves a run (four blanks become two), hence the loop.
    if (separator == u' ')
        while (text.contains(QLatin1String("  ")))
            text.replace(QLatin1String("  "), QLatin1String(" "));
    // Every kind of line end ends a line: text from this platform's programs ends its lines
    // with LF alone.
    const QStringList lines = SplitGridLines(text);
    if (lines.isEmpty())
        return;
    qsizetype width = 0;
    const std::vector<QStringList> fields = SplitLines(lines, separator, width);
    // The widest line decides the columns, so that no written cell lies outside the range
    // that is reported.
    const int64_t neededRows = int64_t(startRow) + lines.size();
    const int64_t neededCols = int64_t(startCol) + width;

    bool asked = false;
    if ((neededCols > ColCount() && MayAddDelCols()) ||
        (neededRows > RowCount() && MayAddDelRows())) {
        // Remembers that the user has been asked, so that a No is not bypassed by the row inserts
        // requested further down.
        asked = true;
        const TPasteResizeAnswer answer = PromptPasteResize();
        if (answer == TPasteResizeAnswer::Cancel)
            return;
        // Only a dimension the grid may change grows, and neither shrinks: five lines pasted at
        // row 3 need 8 rows, but a grid of 20 keeps its 20.
        if (answer == TPasteResizeAnswer::Yes) {
            const int64_t cols =
                MayAddDelCols() ? std::max<int64_t>(neededCols, ColCount()) : ColCount();
            const int64_t rows =
                MayAddDelRows() ? std::max<int64_t>(neededRows, RowCount()) : RowCount();
            if (cols * std::max<int64_t>(rows, FixedRows() + 1) > MaxGridCells)
                throw Exception(TooManyCells());
            SetColCount(static_cast<int>(cols));
            SetRowCount(static_cast<int>(rows));
        }
    }
    // Reached only when rows are lacking and the grid may not add them itself; the owner is then
    // asked for each one through OnModify. The number missing is fixed before the loop because
    // RowCount can change with every call. Rows the handler does not add are cut off below.
    if (!asked && neededRows > RowCount() && OnModify) {
        const int64_t missing = neededRows - RowCount();
        for (int64_t i = 0; i < missing; ++i) {
            bool defaultAction = true;
            OnModify(this, RowCount() - 1, 0, gmoInsertRow, defaultAction);
        }
    }
    // The start cell can still lie outside the grid, for example when there is no data row and the
    // user declined to resize.
    if (startRow >= RowCount() || startCol >= ColCount())
        return;

    TGridRect range{startCol, startRow, startCol, startRow};
    // The maxima matter when the start was moved out of the fixed cells: the selection's right or
    // bottom edge may then lie before the start, and the start cell still gets the value. Two
    // columns by three rows selected means six cells written.
    if (lines.size() == 1 && fields[0].size() == 1) {
        // One value fills the whole selection.
        range.Right = std::min(std::max(sel.Right, startCol), ColCount() - 1);
        range.Bottom = std::min(std::max(sel.Bottom, startRow), RowCount() - 1);
        const QString& value = fields[0][0];
        for (int r = range.Top; r <= range.Bottom; ++r)
            for (int c = range.Left; c <= range.Right; ++c)
                if (CellCanChange(c, r))
                    SetCellInput(c, r, value, true);
    } else {
        range.Bottom = static_cast<int>(std::min<int64_t>(neededRows, RowCount()) - 1);
        range.Right = static_cast<int>(std::min<int64_t>(neededCols, ColCount()) - 1);
        for (int r = startRow; r <= range.Bottom; ++r) {
            const QStringList& line = fields[static_cast<size_t>(r - startRow)];
            // A line shorter than the widest ends early, so the cells to its right keep their
            // contents.
            const int last = std::min<int>(startCol + static_cast<int>(line.size()), ColCount());
            for (int c = startCol; c < last; ++c)
                if (CellCanChange(c, r))
                    SetCellInput(c, r, line[c - startCol], true);
        }
        SetSelection(range);
    }
    // Marks every row and column of the rectangle, including those whose cells CellCanChange
    // refused.
    for (int r = range.Top; r <= range.Bottom; ++r)
        SetRowUpdate(r, true);
    for (int c = range.Left; c <= range.Right; ++c)
        SetColUpdate(c, true);
    NotifyChange();
    SetChangedCell(range.Left, range.Top);
    DoChangedRange(range, csPaste);
    viewport()->update();
}

// --- Text export and string lists ---

bool TFloatGrid::PromptExportFile(QString& fileName, bool& commaSeparated)
{
    // The program's save box: it starts where the last export went and offers a name.
    TSaveBox box;
    box.Kind = TFileKind::Export;
    box.Title = QStringLiteral("Export to");
    box.Filters = {QStringLiteral("Comma separated file (*.csv)"),
                   QStringLiteral("Tab delimited file (*.txt)")};
    box.ProposedName = fExportTitle.isEmpty() ? QStringLiteral("Export") : fExportTitle;
    int entry = 1;
    fileName = AskSaveFile(this, box, &entry);
    // The entry counts from 1 in the order of Filters, so anything but the second one means comma
    // separated.
    commaSeparated = entry != 2;
    return !fileName.isEmpty();
}

// Writes the cells as lines, either appended to strings or into a file. The delimiter "f" asks for
// fixed-width columns, and an empty one means the locale's list separator. With neither a file
// name nor strings the user is asked, and the chosen file type then replaces the delimiter passed
// in. False without an error text means that the user cancelled.
bool TFloatGrid::ExportData(const QString& delimiter, const QString& fileName, QStringList* strings,
                            bool exportSelection, bool formated, bool includeHeaders,
                            QString* error)
{
    const QChar listSeparator = FormatSettings().ListSeparator;
    QString delim = delimiter;
    QString target = fileName;
    if (target.isEmpty() && !strings) {
        bool comma = true;
        if (!PromptExportFile(target, comma))
            return false;
        // The "comma separated" type uses the locale's list separator, which may well be a
        // semicolon.
        delim = comma ? QString(listSeparator) : QStringLiteral("\t");
        if (QFileInfo(target).suffix().isEmpty())
            target += comma ? QLatin1String(".csv") : QLatin1String(".txt");
    }
    if (delim.isEmpty())
        delim = listSeparator;
    const bool fixedWidth = delim == QLatin1String("f");
    // Quotes are used only with the list separator; TAB-delimited and other output goes out
    // unquoted.
    const bool quoting = delim == QString(listSeparator);

    const TGridRect sel = Selection();
    // A single selected cell does not count as a selection, so the whole grid is exported then.
    // With a real selection, includeHeaders has no effect.
    const bool selectionOnly = exportSelection && (sel.Left != sel.Right || sel.Top != sel.Bottom);
    TGridRect range{includeHeaders ? 0 : FixedCols(), includeHeaders ? 0 : FixedRows(),
                    ColCount() - 1, RowCount() - 1};
    if (selectionOnly)
        range = sel;
    range.Right = std::min(range.Right, ColCount() - 1);
    range.Bottom = std::min(range.Bottom, RowCount() - 1);

    const int cols = std::max(0, range.Right - range.Left + 1);
    auto cellText = [&](int c, int r) {
        QString text = OneLine(TrimControls(formated ? FormatCellText(c, r, false) : Cells(c, r)));
        if (IsDataCell(c, r) && IsMaskedCode(GetFormat(c, r)))
            text = QStringLiteral("***");
        return text;
    };
    std::vector<qsizetype> widths(static_cast<size_t>(cols), 0);
    // Padding needs the widest text of each column, so every cell is built once here and again
    // while the lines are written.
    if (fixedWidth)
        for (int r = range.Top; r <= range.Bottom; ++r)
            for (int c = range.Left; c <= range.Right; ++c)
                widths[size_t(c - range.Left)] =
                    std::max(widths[size_t(c - range.Left)], cellText(c, r).size());

    QStringList lines;
    for (int r = range.Top; r <= range.Bottom; ++r) {
        QString line;
        for (int c = range.Left; c <= range.Right; ++c) {
            QString text = cellText(c, r);
            if (fixedWidth) {
                // In a column 5 wide, "12" becomes "12" and four blanks in a selection, but three
                // blanks, "12" and one blank for the whole grid. Either way the field takes 6
                // characters.
                const qsizetype w = widths[size_t(c - range.Left)];
                if (selectionOnly)
                    line += text.leftJustified(w + 1);
                else
                    line += text.rightJustified(w) + u' ';
                continue;
            }
            // Inner quotes are doubled and the field is wrapped: a"b becomes "a""b". Quotes alone
            // are reason enough, even without a delimiter in the text.
            if (quoting && (text.contains(delim) || text.contains(u'"')))
                text = QLatin1Char('"') + text.replace(QLatin1String("\""), QLatin1String("\"\"")) +
                       QLatin1Char('"');
            line += text;
            line += delim;
        }
        // The trailing delimiter or the last padding blank.
        line.chop(fixedWidth ? 1 : delim.size());
        lines.append(line);
    }
    // Strings take precedence: when they are given, no file is written even if a name was passed.
    // Lines already in the list stay.
    if (strings) {
        strings->append(lines);
        return true;
    }
    if (!WriteGridTextFile(target, lines, true, error))
        return false;
    return true;
}

bool TFloatGrid::WriteToStrings(QStringList& strings, bool includeHeaders)
{
    return ExportData(QString(FormatSettings().ListSeparator), QString(), &strings, false, false,
                      includeHeaders);
}

// Fills cells from a list of lines, starting at the top left cell or, without headers, at the
// first data cell. With adaptSize the grid grows to fit but never shrinks; without it the excess
// is dropped. Cells beyond the end of a short line keep their text, unlike in LoadFromFile.
bool TFloatGrid::ReadFromStrings(const QStringList& strings, bool includeHeaders, bool adaptSize,
                                 QString* error)
{
    const int firstRow = includeHeaders ? 0 : FixedRows();
    const int firstCol = includeHeaders ? 0 : FixedCols();
    // Joining and splitting again means that a list entry with line breaks inside becomes several
    // rows, and that one separator is chosen for all entries.
    const QString text = strings.join(QLatin1String("\r\n"));
    const QChar separator = ChooseSeparator(text);
    QStringList lines = SplitGridLines(text);
    // Blank lines at the end are no rows.
    auto blank = [](const QString& line) {
        // Also true for a line made of TABs alone, so trailing rows of empty cells are dropped as
        // well.
        return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; });
    };
    while (lines.size() > 1 && blank(lines.back()))
        lines.removeLast();
    // Guarantees one line with one empty field, so an empty list clears the first target cell.
    if (lines.isEmpty())
        lines.append(QString());

    qsizetype width = 0;
    const std::vector<QStringList> fields = SplitLines(lines, separator, width);
    int64_t cols = ColCount();
    int64_t rows = RowCount();
    if (adaptSize) {
        cols = std::max<int64_t>(cols, int64_t(firstCol) + width);
        rows = std::max<int64_t>(rows, int64_t(firstRow) + lines.size());
        if (cols * std::max<int64_t>(rows, FixedRows() + 1) > MaxGridCells)
            return Fail(error, TooManyCells());
        SetColCount(static_cast<int>(cols));
        SetRowCount(static_cast<int>(rows));
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const int64_t r = firstRow + int64_t(i);
        if (r >= RowCount())
            break;
        const QStringList& line = fields[i];
        for (qsizetype k = 0; k < line.size() && firstCol + k < ColCount(); ++k)
            SetCells(firstCol + static_cast<int>(k), static_cast<int>(r), line[k]);
    }
    NotifyChange();
    viewport()->update();
    return true;
}

// --- The grid's own tab-delimited files ---

namespace {

// Cells the file keeps as they are: texts, and secrets whatever they look like.
bool IsFileTextFormat(QStringView code)
{
    return IsTextFormat(code) || StripAccessPrefix(code).startsWith(u'*');
}

} // namespace

// True for a data cell whose stored text reads as a number and whose format is neither text nor
// masked. SaveToFile changes the decimal separator of these cells only; LoadFromFile applies the
// same format test when it changes it back.
bool TFloatGrid::StoresAsNumber(int col, int row) const
{
    if (!IsDataCell(col, row))
        return false;
    const QString& text = Cells(col, row);
    double value = 0;
    return !text.isEmpty() && !IsFileTextFormat(GetFormat(col, row)) && TryTextToFloat(text, value);
}

bool TFloatGrid::SaveToFile(const QString& fileName, QString* error) const
{
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString text;
    for (int r = 0; r < RowCount(); ++r) {
        for (int c = 0; c < ColCount(); ++c) {
            if (c > 0)
                text += u'\t';
            if (StoresAsNumber(c, r)) {
                QString number = Cells(c, r);
                // Makes the file independent of the locale: "1,5" is written as "1.5", and a
                // reader whose separator is a comma gets "1,5" again.
                number.replace(decimal, u'.');
                text += number;
            } else {
                // A TAB or line break inside would split the cell when it is read back.
                text += OneLine(Cells(c, r));
            }
        }
        // An empty line is no row to the reader: a row of one empty cell keeps its place
        // with a TAB, whose final empty field the reader does not count.
        if (ColCount() == 1 && Cells(0, r).isEmpty())
            text += u'\t';
        text += QLatin1String("\r\n");
        ReserveForRows(text, r + 1, RowCount());
    }
    return WriteGridText(fileName, text, false, error);
}

// Reads the text in two passes: the first measures lines and columns, the second writes the cells
// once the grid has its size. A dimension the grid may not change keeps its count, and fields
// beyond it are ignored. Fixed cells change only with overwriteFixed.
bool TFloatGrid::LoadFromFile(const QString& fileName, bool overwriteFixed, QString* error)
{
    QString text;
    if (!ReadGridTextFile(fileName, text, error))
        return false;
    // A final empty field (a line ended by a TAB) is no field of its own.
    auto skipped = [](int column, QStringView field, bool last) {
        // "a", TAB, "b", TAB therefore counts as two columns, while a line with nothing but one
        // empty field still counts as one.
        return last && column > 0 && field.isEmpty();
    };
    // The shape first, then the cells straight from the text: no copy of every line and field.
    int64_t lines = 0;
    int64_t width = 0;
    ForEachGridField(text, [&](int line, int column, QStringView field, bool last) {
        lines = line + 1;
        if (!skipped(column, field, last))
            width = std::max<int64_t>(width, column + 1);
    });
    const int64_t cols = MayAddDelCols() ? width : ColCount();
    const int64_t rowCount = MayAddDelRows() ? lines : RowCount();
    // Counts at least one data row and one data column beside the fixed ones, even for an empty
    // file.
    if (std::max<int64_t>(cols, FixedCols() + 1) * std::max<int64_t>(rowCount, FixedRows() + 1) >
        MaxGridCells)
        return Fail(error, TooManyCells());
    if (MayAddDelCols())
        SetColCount(static_cast<int>(cols));
    if (MayAddDelRows())
        SetRowCount(static_cast<int>(rowCount));

    const QChar decimal = FormatSettings().DecimalSeparator;
    // Read back after the resize, so the second pass is bounded by the size the grid really has.
    // Rows below the last line of the file are not touched.
    const int rows = RowCount();
    const int columns = ColCount();
    ForEachGridField(text, [&](int r, int c, QStringView field, bool last) {
        if (r >= rows)
            return;
        // Column 0 comes up once per line, so each row is marked once.
        if (c == 0)
            SetRowUpdate(r, true);
        // A line is the whole row: the cells past its last field are empty ones (the writer
        // ends a row whose last cells are empty early, or with a TAB).
        if (last)
            for (int rest = c + 1; rest < columns; ++rest)
                if (overwriteFixed || IsDataCell(rest, r))
                    SetCells(rest, r, QString());
        if (c >= columns)
            return;
        if (!IsDataCell(c, r)) {
            if (overwriteFixed)
                SetCells(c, r, field.toString());
            return;
        }
        double value = 0;
        // The field is parsed with a point whatever the locale. Text and masked formats skip this,
        // so a text such as "1.5" is not turned into "1,5".
        if (!IsFileTextFormat(GetFormat(c, r)) && TryTextToFloat(field, value, u'.')) {
            QString number = field.toString();
            number.replace(u'.', decimal);
            SetCells(c, r, number);
        } else {
            SetCells(c, r, field.toString());
        }
    });
    for (int c = FixedCols(); c < ColCount(); ++c)
        SetColUpdate(c, true);
    viewport()->update();
    return true;
}

// Lays out one row as right-aligned columns of columnWidth characters, each followed by a blank.
// At width 6, "12.5" gets two leading blanks, and a longer text keeps only its last 6 characters.
// The 65 blanks in front fill any width up to 65.
QString TFloatGrid::RowToText(int aRow, bool includeFixed, int columnWidth) const
{
    static const QString blanks(65, u' ');
    QString result;
    for (int c = includeFixed ? 0 : FixedCols(); c < ColCount(); ++c) {
        const QString padded = blanks + GetCellDisplay(c, aRow);
        // A negative count would make right() return the whole padded string, hence the floor of
        // zero.
        result += padded.right(std::max(columnWidth, 0));
        result += u' ';
    }
    return result;
}

void TFloatGrid::ImportData(const QStringList* lines)
{
    ExecuteImportTableForm(*this, lines);
}
