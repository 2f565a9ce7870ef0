#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a paste into the activity table means, without a widget: text as a spreadsheet or the
// table itself copies it (lines, TAB between fields) read onto the table's columns.

// One pasted line: the values it gives, each read in the column it went to. A value left out
// (no field, or an empty one) keeps what the activity has.
struct TPastedActivity
{
    std::optional<double> StartDate; // whole days
    std::optional<double> StartTime; // fraction of a day
    std::optional<double> EndDate;
    std::optional<double> EndTime;
    std::optional<double> Duration; // days
    std::optional<double> Price;
    std::optional<QString> Description;
    std::optional<QString> Status;
    std::optional<QString> Task;
    // A field that did not read in its column (a date, time, duration or price): the line is
    // not taken.
    bool Readable = true;

    bool GivesTimes() const { return StartDate || StartTime || EndDate || EndTime || Duration; }
};

struct TActivityPaste
{
    // One per line after a header line, in order; an empty line gives a row that changes
    // nothing.
    std::vector<TPastedActivity> Rows;
    // The column each field of a line went to; empty for a field no column takes.
    QStringList Targets;
    // The first line named the columns rather than giving values, and was left out.
    bool HeaderSkipped = false;
};

// Reads Text onto Columns: the value names of the columns the table shows, from the paste's
// first cell to the right (hidden columns left out). Fields go to the columns in order, except
// that a time of day meeting a date column goes to the time column after it (a spreadsheet
// has one date for both times: the out date follows the in date) and a field that is no
// duration meeting the Duration column goes on to the next column (the duration follows from
// the times). Which column takes a field is decided by the first line with something in that
// place and holds for every line. A first line that reads in none of its value columns while
// the lines after it do is a header. Trailing empty fields (a trailing TAB) and the final line
// break are no data.
// Columns no paste changes (Total, User, Invoice) take their fields and drop them.
TActivityPaste ReadActivityPaste(const QString& text, const QStringList& columns);

// Reads one field into the value of a column; false when the column takes values and the text
// does not read as one. An empty text gives nothing and reads.
bool ReadPastedField(const QString& valueName, const QString& text, TPastedActivity& into);

// The start and end a pasted row gives an activity that ran from Start to End (for a new row
// the add command's defaults): a pasted date or time replaces that part of the start; an out
// time without an out date is the first such moment from the start on (a spreadsheet's
// 22:00-02:00 ends the next day); without any end the duration pasted, else the one it had,
// runs from the start.
struct TPastedTimes
{
    double Start = 0;
    double End = 0;
};
TPastedTimes PastedTimes(const TPastedActivity& row, double start, double end);

// The one message after a paste that left rows out: the running activity (never changed by a
// paste), rows on closed or unavailable invoices, rows whose values did not read. Empty when
// the paste took everything.
QString PasteReport(bool runningLeft, int onInvoices, int unreadable);
