#pragma once

#include "core/model/HourvaneTask.h"
#include "core/model/InvoiceMoney.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class THourvane;
class THourvaneActivity;
class THourvaneInvoice;
class THourvaneProject;
class TTreeFilerNode;
struct THourvaneReportKey;

// How an invoice groups the copies of its activities into time lines.
enum THourvaneInvoiceGrouping : uint8_t
{
    iaTask,
    iaProjectPrice,
    iaPriceOnly
};

// Which lines of an invoice count in its totals: the work, the budget, the work over the
// budget, or only the amounts entered by hand.
enum THourvaneInvoiceKind : uint8_t
{
    ptikActivities,
    ptikBudget,
    ptikOverspend,
    ptikNoActivities
};

enum THourvaneInvoiceItemType : uint8_t
{
    iiuTime,  // computed from the activities
    iiuAmount // entered by the user: quantity x price
};

// Stored ordinals clamped into the enumerations.
THourvaneInvoiceGrouping InvoiceGroupingFromOrdinal(int32_t ordinal);
THourvaneInvoiceKind InvoiceKindFromOrdinal(int32_t ordinal);
THourvaneInvoiceItemType InvoiceItemTypeFromOrdinal(int32_t ordinal);

// A grouping key as its separate fields: project name, task, task type, price with three
// decimals and VAT rate, as far as the grouping uses them (task type and rate always). Kept apart
// so that a "." inside a project or task name cannot make two different groups meet; the text form
// (GetGroupKey) is for display only. It is the key the copies are grouped into lines by, and
// compares as that grouping does (texts ignoring case, THourvaneReportKeyEqual), so that whatever
// finds a copy's line or an edited line's copies agrees with the grouping.
THourvaneReportKey InvoiceGroupKey(THourvaneInvoiceGrouping grouping, const QString& projectName,
                                   const QString& task, THourvaneTaskType taskType, double price,
                                   double vat);
// "%s.%s.%.3f", "%s.task.%.3f", "project.task.%.3f" or empty, the price with the user's
// decimal separator.
QString InvoiceGroupKeyText(THourvaneInvoiceGrouping grouping, const QString& projectName,
                            const QString& task, double price);

class THourvaneInvoiceCustomItemList;

// The money-bearing entry shared by the lines of an invoice and the copies of its
// activities. A value that changes is told as a change of the invoice (InvoicesChanged) while
// the entry is in one of the invoice's own lists and the invoice in the root's list.
class THourvaneInvoiceCustomItem
{
public:
    explicit THourvaneInvoiceCustomItem(THourvaneInvoice* invoice = nullptr) : fInvoice(invoice) {}
    virtual ~THourvaneInvoiceCustomItem() = default;
    THourvaneInvoiceCustomItem(const THourvaneInvoiceCustomItem&) = delete;
    THourvaneInvoiceCustomItem& operator=(const THourvaneInvoiceCustomItem&) = delete;

    THourvaneInvoice* Invoice() const { return fInvoice; }
    void SetInvoice(THourvaneInvoice* invoice) { fInvoice = invoice; }

    THourvaneProject* Project() const { return fProject; }
    // A project (not null) also leaves its name in the stored name.
    void SetProject(THourvaneProject* value);
    // The linked project's name, else the stored name.
    QString ProjectName() const;
    void SetProjectName(const QString& value) { Change(fProjectName, value); }
    const QString& StoredProjectName() const { return fProjectName; }
    // Before a project goes: keeps its name and drops the link.
    void DetachProject();

    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value) { Change(fDescription, value); }
    const QString& Task() const { return fTask; }
    // Also takes TaskType from the task of that name (ignoring case) in the project's task
    // list, or in the global list without a project; an unknown name keeps the type.
    void SetTask(const QString& value);
    // The name alone, without the type lookup.
    void SetTaskField(const QString& value) { Change(fTask, value); }
    THourvaneTaskType TaskType() const { return fTaskType; }
    void SetTaskType(THourvaneTaskType value) { Change(fTaskType, value); }
    double Amount() const { return fAmount; }
    void SetAmount(double value) { Change(fAmount, value); }
    double Price() const { return fPrice; }
    void SetPrice(double value) { Change(fPrice, value); }
    double VAT() const { return fVAT; }
    void SetVAT(double value) { Change(fVAT, value); }
    double OriginalPrice() const { return fOriginalPrice; }
    void SetOriginalPrice(double value) { Change(fOriginalPrice, value); }
    double OriginalVAT() const { return fOriginalVAT; }
    void SetOriginalVAT(double value) { Change(fOriginalVAT, value); }
    // The owning invoice's kind when there is an owner, else the entry's own.
    THourvaneInvoiceKind InvoiceKind() const;
    void SetInvoiceKind(THourvaneInvoiceKind value) { Change(fInvoiceKind, value); }

    bool PriceModified() const;
    bool VATModified() const;

    // The line amount filtered by the invoice kind, in cents (InvoiceMoney.h).
    virtual double Total() const;
    // The same before it is rounded to cents.
    double ExactTotal() const { return KindFilteredTotal(); }
    // Rate x hours, or the fixed price, or a budget without hours.
    virtual double GetLineAmount() const;
    // The quantity billed: hours in whole seconds, as they are listed; a line's quantity in
    // another unit as it stands.
    virtual double BilledAmount() const;
    virtual void WriteToFiler(TTreeFilerNode& filer) const;
    virtual void ReadFromFiler(TTreeFilerNode& filer);
    // Project, Description, Task, Amount, Price, VAT, OriginalPrice and OriginalVAT; the
    // owner only when this entry has none.
    virtual void Assign(const THourvaneInvoiceCustomItem& source);

    QString GetGroupKey(THourvaneInvoiceGrouping grouping) const;
    THourvaneReportKey GroupKey(THourvaneInvoiceGrouping grouping) const;

    // The linked project, else the root's first project of exactly the stored name.
    THourvaneProject* FindProject() const;

    // The stored values (the project by its name), for comparing models.
    bool SameValues(const THourvaneInvoiceCustomItem& other) const;

protected:
    friend class THourvaneInvoiceCustomItemList;

    THourvane* Root() const;
    double KindFilteredTotal() const;
    template <class T> void Change(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            Changed();
    }
    void Changed() const;

    // The list that holds the entry; null outside one.
    THourvaneInvoiceCustomItemList* fOwner = nullptr;
    THourvaneInvoice* fInvoice;
    THourvaneProject* fProject = nullptr;
    QString fProjectName;
    QString fDescription;
    QString fTask;
    THourvaneTaskType fTaskType = ttStandard;
    double fAmount = 0;
    double fPrice = 0;
    double fVAT = 0;
    double fOriginalPrice = 0;
    double fOriginalVAT = 0;
    THourvaneInvoiceKind fInvoiceKind = ptikActivities;
};

// A line of an invoice: a time line computed from the copies, or an amount line.
class THourvaneInvoiceItem : public THourvaneInvoiceCustomItem
{
public:
    using THourvaneInvoiceCustomItem::THourvaneInvoiceCustomItem;

    THourvaneInvoiceItemType ItemType() const { return fItemType; }
    void SetItemType(THourvaneInvoiceItemType value) { Change(fItemType, value); }
    // "hours" for a time line, else the stored unit.
    QString ItemUnit() const;
    const QString& StoredItemUnit() const { return fItemUnit; }
    void SetItemUnit(const QString& value) { Change(fItemUnit, value); }
    bool Visible() const { return fVisible; }
    void SetVisible(bool value) { Change(fVisible, value); }
    // A quantity of time: a time line, or an amount line whose unit is hours ("hours", "hour",
    // "hrs", "hr", "h", ignoring case). Its amount is typed as h:mm as well as a number.
    bool TimeQuantity() const;
    // The quantity as printed: a time quantity as DurationExactText of the whole seconds it
    // bills, so that it times the price rounds to the amount; any other with two decimals.
    QString QuantityText() const;
    double BilledAmount() const override;

    // An amount line counts whatever the invoice kind. In cents.
    double Total() const override;
    void WriteToFiler(TTreeFilerNode& filer) const override;
    void ReadFromFiler(TTreeFilerNode& filer) override;
    void Assign(const THourvaneInvoiceCustomItem& source) override;

    bool SameValues(const THourvaneInvoiceItem& other) const;

private:
    THourvaneInvoiceItemType fItemType = iiuTime;
    QString fItemUnit;
    bool fVisible = true;
};

// Whether a unit typed for an amount line counts hours.
bool IsHourUnit(const QString& unit);

// The frozen copy of an invoiced activity.
class THourvaneInvoiceActivity : public THourvaneInvoiceCustomItem
{
public:
    using THourvaneInvoiceCustomItem::THourvaneInvoiceCustomItem;

    double StartTime() const { return fStartTime; }
    void SetStartTime(double value) { Change(fStartTime, value); }
    // The id of the activity it was copied from; 0 for copies of older files.
    int64_t SourceID() const { return fSourceID; }
    void SetSourceID(int64_t value) { Change(fSourceID, value); }
    double Duration() const { return fAmount / 24.0; }
    double EndTime() const { return fStartTime + fAmount / 24.0; }

    void WriteToFiler(TTreeFilerNode& filer) const override;
    void ReadFromFiler(TTreeFilerNode& filer) override;
    void Assign(const THourvaneInvoiceCustomItem& source) override;
    // The activity is still the one copied: it carries this invoice's number and the source
    // id, and its duration (within a second) and price (within 0.001) are the copy's.
    bool Equal(const THourvaneActivity& activity) const;

    bool SameValues(const THourvaneInvoiceActivity& other) const;

    // Takes everything of the activity but its description: project, task and type, hours,
    // start, source id, price and the given VAT, the originals set to them.
    void TakeActivity(const THourvaneActivity& activity, double vat);

private:
    double fStartTime = 0;
    int64_t fSourceID = 0;
};

// The owning list of one invoice's lines or copies.
class THourvaneInvoiceCustomItemList
{
public:
    explicit THourvaneInvoiceCustomItemList(THourvaneInvoice* invoice = nullptr) : fInvoice(invoice)
    {
    }
    virtual ~THourvaneInvoiceCustomItemList() = default;
    THourvaneInvoiceCustomItemList(const THourvaneInvoiceCustomItemList&) = delete;
    THourvaneInvoiceCustomItemList& operator=(const THourvaneInvoiceCustomItemList&) = delete;

    THourvaneInvoice* Invoice() const { return fInvoice; }

    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside the list.
    THourvaneInvoiceCustomItem* InvoiceItem(int index) const;
    THourvaneInvoiceCustomItem* operator[](int index) const { return InvoiceItem(index); }
    int IndexOf(const THourvaneInvoiceCustomItem* item) const;
    // Frees the entry.
    void Delete(int index);
    // Frees the entry; false when it is not in the list.
    bool Remove(const THourvaneInvoiceCustomItem* item);
    void Clear();

    // Over every entry, with a task or without, each entry's Total at its VAT.
    TInvoiceMoneyTotals Totals() const;
    double TotalExclVAT() const;
    double TotalVAT() const;
    double TotalIncVAT() const;

    // Entry i into a fresh child "Item[i]", after every child of the node is removed.
    void WriteToFiler(TTreeFilerNode& filer) const;
    // Empties the list, then reads every child in order, whatever its name.
    void ReadFromFiler(TTreeFilerNode& filer);

    // Keeps the project's name in every entry linked to it and drops the link.
    void DetachProject(const THourvaneProject* project);

    // InvoicesChanged when this is one of the invoice's own lists (not a list being built).
    void Announce() const;

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

protected:
    virtual std::unique_ptr<THourvaneInvoiceCustomItem> NewEntry() const = 0;
    THourvaneInvoiceCustomItem* InsertEntry(int index,
                                            std::unique_ptr<THourvaneInvoiceCustomItem> item);

    THourvaneInvoice* fInvoice;
    std::vector<std::unique_ptr<THourvaneInvoiceCustomItem>> fItems;
};

class THourvaneInvoiceItemList : public THourvaneInvoiceCustomItemList
{
public:
    using THourvaneInvoiceCustomItemList::THourvaneInvoiceCustomItemList;

    THourvaneInvoiceItem* InvoiceItem(int index) const;
    THourvaneInvoiceItem* operator[](int index) const { return InvoiceItem(index); }
    // Appends a line.
    THourvaneInvoiceItem* Add();
    // A new line before the first amount line, or at the end when there is none.
    THourvaneInvoiceItem* Insert();

    bool SameValues(const THourvaneInvoiceItemList& other) const;

protected:
    std::unique_ptr<THourvaneInvoiceCustomItem> NewEntry() const override;
};

class THourvaneInvoiceActivityList : public THourvaneInvoiceCustomItemList
{
public:
    using THourvaneInvoiceCustomItemList::THourvaneInvoiceCustomItemList;

    THourvaneInvoiceActivity* InvoiceItem(int index) const;
    THourvaneInvoiceActivity* operator[](int index) const { return InvoiceItem(index); }
    // Appends an empty copy.
    THourvaneInvoiceActivity* Add();
    // Appends a copy of the activity: project, text, task, hours, start, id, stored price,
    // and the VAT of its task.
    THourvaneInvoiceActivity* AddActivity(const THourvaneActivity& activity);
    // Frees the copy and releases its source activity (empty invoice number, marked
    // modified). False when the copy is not in the list or its source was not found.
    bool RemoveActivity(THourvaneInvoiceActivity* copy);
    // Missings: copies without a live source activity; Errors: those and the copies whose
    // source no longer equals them.
    void CheckOriginalActivities(int& missings, int& errors) const;

    bool SameValues(const THourvaneInvoiceActivityList& other) const;

protected:
    std::unique_ptr<THourvaneInvoiceCustomItem> NewEntry() const override;
};
