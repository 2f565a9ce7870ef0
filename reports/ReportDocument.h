#pragma once

#include "core/model/HourvaneFolders.h"
#include "platform/Color.h"
#include "reports/FloatGridEx.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class THourvaneProject;

// The reports page's choices, as plain values. The projects are those checked in the page's
// list, in list order; they are read during one build only.
struct TReportOptions
{
    std::vector<THourvaneProject*> Projects;
    // Checked statuses; none restricts nothing.
    QStringList Statuses;
    // Checked tasks, read when AllTasks ("[Select all]") is off.
    bool AllTasks = true;
    QStringList Tasks;
    // The chosen user; empty for all.
    QString User;
    bool HasFromDate = false;
    double FromDate = 0;
    bool HasToDate = false;
    double ToDate = 0;
    // The number of the chosen client; empty for "None".
    QString ClientNumber;

    bool Overview = true;
    bool Details = true;
    bool Timeline = false;
    THourvanePeriodType PeriodType = ptpNone;

    bool ShowInOutTimes = true;
    bool ShowPrices = true;
    bool ShowDecimalTimes = false;
    // "Show user names" exists and is checked.
    bool DisplayUsers = false;
    // "Show only invoiceable activities" exists (invoices are used) and is checked.
    bool OnlyInvoiceable = false;
    bool ShowBudgets = false;
};

// A heading of a report: its text, what level it is (Tag 1 main headings, 2 period and
// budget headings) and its face.
struct TReportHeading
{
    QString Text;
    int Tag = 0;
    QString Face;
    double Points = 0;
    bool Bold = false;
    TColor Color = 0x353535;
};

// One object of a report, top to bottom: a heading or a table. A table is either the
// report's own grid or a table that belongs to someone else (the invoice overview).
struct TReportObject
{
    bool IsHeading() const { return Table == nullptr; }

    TReportHeading Heading;
    const IReportTable* Table = nullptr;
    std::unique_ptr<TFloatGridEx> OwnedGrid;
};

// The list of headings and tables that a report shows and that the exports and the
// template data read, in order.
class TReportDocument
{
public:
    void Clear() { fObjects.clear(); }
    int Count() const { return static_cast<int>(fObjects.size()); }
    const TReportObject& Object(int index) const { return fObjects[static_cast<size_t>(index)]; }
    const std::vector<TReportObject>& Objects() const { return fObjects; }

    const TReportHeading& AddHeading(const QString& text, int tag, const QString& face,
                                     double points, bool bold);
    // Takes the grid over.
    TFloatGridEx* AddGrid(std::unique_ptr<TFloatGridEx> grid);
    // A table owned elsewhere; it must outlive every use of the document.
    void AddTable(const IReportTable* table);
    // The report grids, in order.
    std::vector<const TFloatGridEx*> Grids() const;

private:
    std::vector<TReportObject> fObjects;
};
