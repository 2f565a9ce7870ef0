#pragma once

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class THourvaneProject;
class THourvaneInvoiceActivity;
enum THourvaneInvoiceGrouping : uint8_t;

// Which activities belong to a selection: dates, statuses, tasks, users, status and task
// types, weeks, invoiced or not. A new filter accepts every activity.
class THourvaneFilter
{
public:
    double StartTime() const { return fStartTime; }
    void SetStartTime(double value) { fStartTime = value; }
    double EndTime() const { return fEndTime; }
    void SetEndTime(double value) { fEndTime = value; }
    // "|" + each accepted status name + "|"; empty accepts any.
    const QString& Status() const { return fStatus; }
    THourvaneStatusTypeSet StatusTypes() const { return fStatusTypes; }
    void SetStatusTypes(THourvaneStatusTypeSet value) { fStatusTypes = value; }
    THourvaneTaskTypeSet TaskTypes() const { return fTaskTypes; }
    void SetTaskTypes(THourvaneTaskTypeSet value) { fTaskTypes = value; }
    const QString& Tasks() const { return fTasks; }
    void SetTasks(const QString& value) { fTasks = value; }
    int32_t StartWeek() const { return fStartWeek; }
    void SetStartWeek(int32_t value) { fStartWeek = value; }
    int32_t EndWeek() const { return fEndWeek; }
    void SetEndWeek(int32_t value) { fEndWeek = value; }
    const QString& Users() const { return fUsers; }
    void SetUsers(const QString& value) { fUsers = value; }
    bool IncludeInvoiced() const { return fIncludeInvoiced; }
    void SetIncludeInvoiced(bool value) { fIncludeInvoiced = value; }

    void AddStatus(const THourvaneStatus& status);
    void AddTask(const THourvaneTask& task);
    void AddUser(const QString& user);
    void FilterWeek(int32_t week);

    bool Match(const THourvaneActivity& activity) const;
    // The filter as the match function of THourvaneProject::GetFilteredList; the filter must
    // outlive the function.
    std::function<bool(const THourvaneActivity&)> AsMatch() const
    {
        return [this](const THourvaneActivity& activity) { return Match(activity); };
    }

private:
    double fStartTime = 0;
    double fEndTime = 0;
    QString fStatus;
    THourvaneStatusTypeSet fStatusTypes = StatusTypeBit(ptsOpen) | StatusTypeBit(ptsClosed);
    THourvaneTaskTypeSet fTaskTypes =
        TaskTypeBit(ttStandard) | TaskTypeBit(ttFixPrice) | TaskTypeBit(ttBudget);
    QString fTasks;
    int32_t fStartWeek = 0;
    int32_t fEndWeek = 0;
    QString fUsers;
    bool fIncludeInvoiced = true;
};

// The fields a report row is grouped by, compared one by one (text fields ignoring case), so
// that no separator inside a name can make two groups one. Rows are ordered by the same
// fields in the same order.
struct THourvaneReportKey
{
    // Activity rows: the invoice number with koInvoiceNumber. Invoice-copy rows: the project
    // name by the grouping.
    QString Head;
    int32_t Period = 0;
    int32_t ProjectIndex = 0;
    QString Task;
    QString Status;
    // Thousandths, as the key shows the price with three decimals.
    int64_t PriceMilli = 0;
    uint8_t TaskType = 0;
    // Invoice-copy rows: the VAT fraction in millionths (each rate is billed on its own line).
    int64_t VATMillionths = 0;
    QString User;
};

// Grouping: equal fields, texts ignoring case; the hash agrees with that equality.
struct THourvaneReportKeyHash
{
    size_t operator()(const THourvaneReportKey* key) const;
    size_t operator()(const THourvaneReportKey& key) const { return (*this)(&key); }
};
struct THourvaneReportKeyEqual
{
    bool operator()(const THourvaneReportKey* a, const THourvaneReportKey* b) const;
    bool operator()(const THourvaneReportKey& a, const THourvaneReportKey& b) const
    {
        return (*this)(&a, &b);
    }
};

class THourvaneReportItemList;

// One row of a report or of an invoice's grouping of activity copies.
class THourvaneReportItem
{
public:
    THourvaneProject* Project() const { return fProject; }
    // The live project's name while the row has its project, else the stored one.
    QString ProjectName() const;
    // Client name, "|", contact, refreshed from the project on each read.
    QString ClientInfo() const;
    QString Client() const;
    QString Contact() const;
    const QString& Task() const { return fTask; }
    const QString& Status() const { return fStatus; }
    const QString& User() const { return fUser; }
    const QString& InvoiceNumber() const { return fInvoiceNumber; }
    double Price() const { return fPrice; }
    double Euro() const { return fPrice; }
    // A fraction; -1 for rows built from activities.
    double VAT() const { return fVAT; }
    THourvaneTaskType TaskType() const { return fTaskType; }
    double Duration() const { return fDuration; }
    int32_t Period() const { return fPeriod; }
    QString PeriodStr() const;
    QString PeriodLongStr() const;
    double StartTime() const { return fStartTime; }
    double EndTime() const { return fEndTime; }
    // Invoice copies merged into the row; 0 for activity rows.
    int32_t TotalItems() const { return fTotalItems; }
    double Total() const;
    // The row's grouping key as text (nothing groups by this text).
    QString Key() const;
    // The fields the row is grouped by.
    const THourvaneReportKey& KeyFields() const { return fKey; }

private:
    friend class THourvaneReportItemList;

    // What finding and adding to a row touches comes first.
    size_t fHash = 0;
    THourvaneReportKey fKey;
    double fDuration = 0;
    double fStartTime = 0;
    double fEndTime = 0;
    double fPrice = 0;
    // Activity rows of budget work: the money of each activity added up, as the budget
    // summary of a report adds it (the rate of one activity times the row's hours is not).
    double fBudgetMoney = 0;
    int32_t fTotalItems = 0;
    THourvaneTaskType fTaskType = ttStandard;
    bool fInvoiceRow = false;
    int fGrouping = 0;
    double fVAT = -1;
    int32_t fPeriod = 0;
    const THourvaneReportItemList* fReport = nullptr;
    THourvaneProject* fProject = nullptr;
    QString fProjectName;
    mutable QString fClientInfo;
    QString fTask;
    QString fStatus;
    QString fUser;
    QString fInvoiceNumber;
};

// Rows keyed by their grouping fields, in key order; the list owns its rows.
class THourvaneReportItemList
{
public:
    THourvaneReportItemList(THourvanePeriodType periodType, THourvaneKeyOptions keyOptions);
    ~THourvaneReportItemList();
    THourvaneReportItemList(const THourvaneReportItemList&) = delete;
    THourvaneReportItemList& operator=(const THourvaneReportItemList&) = delete;

    THourvanePeriodType PeriodType() const { return fPeriodType; }
    THourvaneKeyOptions KeyOptions() const { return fKeyOptions; }
    int Count() const { return static_cast<int>(fRowCount); }
    // Rows in key order; EListError outside the list.
    THourvaneReportItem* GetItem(int index) const;
    THourvaneReportItem* Item(int index) const { return GetItem(index); }
    THourvaneReportItem* operator[](int index) const { return GetItem(index); }
    // The row whose Key text equals Key ignoring case; null when none.
    THourvaneReportItem* GetItemByKey(const QString& key) const;
    THourvaneReportItem* ItemByKey(const QString& key) const { return GetItemByKey(key); }

    // Deleted activities are left out.
    void AddActivity(const THourvaneActivity& activity);
    void AddActivities(const THourvaneActivityList& activities);
    void AddActivities(const THourvaneActivityListOwner& activities);

    // The key of an activity for this list's period and options.
    THourvaneReportKey ActivityKey(const THourvaneActivity& activity) const;

    // Invoice copies: grouped by the invoice's grouping (0 task, 1 project and price, 2 price
    // only), as the invoice lines are. The values are those of the copy.
    struct TInvoiceCopy
    {
        THourvaneProject* Project = nullptr;
        QString ProjectName;
        QString Task;
        double OriginalPrice = 0;
        double OriginalVAT = 0;
        THourvaneTaskType TaskType = ttStandard;
        double StartTime = 0;
        double Duration = 0;
    };
    void AddInvoiceCopy(const TInvoiceCopy& copy, int grouping);
    // The same for a copy kept by an invoice.
    void AddInvoiceActivity(const THourvaneInvoiceActivity& copy,
                            THourvaneInvoiceGrouping grouping);
    static THourvaneReportKey InvoiceCopyKey(const TInvoiceCopy& copy, int grouping);

private:
    THourvaneReportItem* FindRow(const THourvaneReportKey& key, size_t hash) const;
    THourvaneReportItem* NewRow(THourvaneReportKey&& key, size_t hash);
    void Ordered() const;
    // Whether the project hides its prices, asked once per run of its activities.
    bool HidesPrices(const THourvaneProject* project);

    THourvanePeriodType fPeriodType;
    THourvaneKeyOptions fKeyOptions;
    // The rows in the order they were made, in blocks: one allocation for many rows.
    static constexpr size_t RowsPerBlock = 128;
    std::vector<std::unique_ptr<THourvaneReportItem[]>> fRowBlocks;
    size_t fRowCount = 0;
    THourvaneReportItem& Row(size_t index) const
    {
        return fRowBlocks[index / RowsPerBlock][index % RowsPerBlock];
    }
    // Open addressing by the key's hash; a power of two in size, at most half full.
    std::vector<THourvaneReportItem*> fTable;
    mutable std::vector<THourvaneReportItem*> fOrder; // rows in key order, built on demand
    std::array<THourvaneReportItem*, 256> fRecent{};
    const THourvaneProject* fPriceProject = nullptr;
    bool fPriceProjectHides = false;
};
