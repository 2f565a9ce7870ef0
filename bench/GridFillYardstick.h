/*
 * Prepares a TFloatGridModel and fills it with repeatable rows. Configure has to run before Fill,
 * since it gives the grid the value names by which Fill addresses every cell. The names and the
 * formats are matched by position, so a column added or moved in one list has to change in the
 * other too. The unnamed namespace gives each source file that includes this its own copy.
 */
#pragma once

// The activity table's fill by value name: 12 columns of every kind written row by row. The
// grid benchmarks time it and others measure against it in their own run.

#include "grid/FloatGridModel.h"
#include "platform/DateTimeSerial.h"

#include <QString>
#include <QStringList>

namespace {

const QStringList Names = {
    QStringLiteral("Nr"),     QStringLiteral("Description"), QStringLiteral("Task"),
    QStringLiteral("Start"),  QStringLiteral("End"),         QStringLiteral("Duration"),
    QStringLiteral("Price"),  QStringLiteral("Amount"),      QStringLiteral("Billable"),
    QStringLiteral("Status"), QStringLiteral("Hours"),       QStringLiteral("User")};

void Configure(TFloatGridModel& grid, const TGridStrings& tasks)
{
    grid.SetColCount(12);
    grid.SetFormats({QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("lookuplist string"),
                     QStringLiteral("&DateTime"), QStringLiteral("&DateTime"),
                     QStringLiteral("&Duration"), QStringLiteral(".\u20ac 0.00"),
                     QStringLiteral("0.00;-"), QStringLiteral("b"), QStringLiteral("[Open,Closed]"),
                     QStringLiteral("&h:0.00"), QStringLiteral("$")});
    // Column 2, counted from 0, is Task, the one with the lookup list format.
    grid.SetFormatStrings(2, &tasks);
    grid.SetFormatType(ftColumn);
    grid.SetValueNames(Names);
}

// Rows × 12 columns written the way the activity table writes a row.
void Fill(TFloatGridModel& grid, int rows)
{
    // One row more than the data: row 0 is left unwritten and the loop starts at 1.
    grid.SetRowCount(rows + 1);
    const double start = EncodeDate(2024, 1, 1);
    for (int r = 1; r <= rows; ++r) {
        grid.SetValueAsInteger(QStringLiteral("Nr"), r, r);
        grid.SetValueAsString(QStringLiteral("Description"), r, QStringLiteral("Design meeting"));
        grid.SetValueAsString(QStringLiteral("Task"), r, QStringLiteral("Support"));
        // Times are in days, so row 10 starts one day after row 0 would. Each row lasts 0.05 day,
        // which is 1.2 hours, and at a price of 85 that gives the amount of 102 below.
        grid.SetValueAsDateTime(QStringLiteral("Start"), r, start + r * 0.1);
        grid.SetValueAsDateTime(QStringLiteral("End"), r, start + r * 0.1 + 0.05);
        grid.SetValueAsDouble(QStringLiteral("Duration"), r, 0.05);
        grid.SetValueAsDouble(QStringLiteral("Price"), r, 85);
        grid.SetValueAsDouble(QStringLiteral("Amount"), r, 102);
        grid.SetValueAsBool(QStringLiteral("Billable"), r, r % 2 == 0);
        grid.SetValueAsInteger(QStringLiteral("Status"), r, r % 3 == 0 ? 1 : 0);
        grid.SetValueAsDouble(QStringLiteral("Hours"), r, 1.2);
        grid.SetValueID(QStringLiteral("User"), r, r);
    }
}

// Holds "Support", the task Fill writes in each row.
TGridStrings Tasks()
{
    TGridStrings tasks;
    for (const char* t : {"Design", "Development", "Support", "Management"})
        tasks.Add(QString::fromLatin1(t));
    return tasks;
}

} // namespace
