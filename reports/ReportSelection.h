#pragma once

#include "core/model/HourvaneFilter.h"
#include "reports/ReportDocument.h"

#include <QStringList>

class THourvaneActivity;
class THourvaneProject;

// Which activities a report (and an invoice made from it) takes. An activity belongs to the
// range by its start: From <= start < the day after To, so that an activity across midnight
// at a month's end is in exactly one of two adjacent reports, and a running one is in the
// range of its start. Checked tasks compare ignoring case, as the page's list merges task
// names: "design" of one project is "Design" of another. Statuses, users, task types and
// invoiced activities go by the model's filter.
class TReportSelection
{
public:
    // Everything passes.
    TReportSelection() = default;
    explicit TReportSelection(const TReportOptions& options);

    // The model's filter of the rest; its own dates and tasks stay unused.
    THourvaneFilter Filter;

    bool HasFrom() const { return fHasFrom; }
    // The first moment of the "from" day.
    double From() const { return fFrom; }
    bool HasTo() const { return fHasTo; }
    // The first moment after the "to" day.
    double EndBound() const { return fEndBound; }
    // Empty: every task.
    const QStringList& Tasks() const { return fTasks; }

    void SetFrom(double day);
    void SetTo(double day);
    void AddTask(const QString& task);

    bool Match(const THourvaneActivity& activity) const;

private:
    bool fHasFrom = false;
    double fFrom = 0;
    bool fHasTo = false;
    double fEndBound = 0;
    QStringList fTasks;
};

// The selection of the page's choices.
void BuildReportFilter(const TReportOptions& options, TReportSelection& selection);
// Checked, invoiceable when only invoiceable activities are asked for, and of the chosen
// client.
bool ProjectAdmitted(const TReportOptions& options, const THourvaneProject& project);
