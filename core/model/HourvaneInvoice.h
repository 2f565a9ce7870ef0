#pragma once

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneInvoiceLine.h"
#include "core/model/HourvaneList.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class THourvane;
class THourvaneEvents;
class THourvaneInvoiceList;
class THourvaneProject;

// The life cycle of an invoice: draft and submitted invoices follow the live data, the
// others are frozen.
enum THourvaneInvoiceStatus : uint8_t
{
    isDraft,
    isSubmitted,
    isApproved,
    isPaid,
    isRejected
};

// Display texts of the statuses, by ordinal.
inline constexpr const char* InvoiceStatusNames[] = {"Draft", "Submitted", "Approved", "Paid",
                                                     "Rejected"};
QString InvoiceStatusName(THourvaneInvoiceStatus status);
THourvaneInvoiceStatus InvoiceStatusFromOrdinal(int32_t ordinal);

// Bills a client for activities. The activities carry the invoice's number; the invoice
// keeps copies of them, its lines and a copy of the client.
class THourvaneInvoice : public THourvaneListItem
{
public:
    explicit THourvaneInvoice(THourvaneInvoiceList* list = nullptr);
    ~THourvaneInvoice() override;
    THourvaneInvoice(const THourvaneInvoice&) = delete;
    THourvaneInvoice& operator=(const THourvaneInvoice&) = delete;

    THourvaneInvoiceList* List() const { return fList; }
    THourvane* Hourvane() const;
    // Held by its list (not before it is added, nor once it is taken out).
    bool Listed() const { return fListed; }
    // InvoicesChanged while the invoice is in the root's list: every setter that changes a
    // value, and every change of its lines, copies and client copy, tells it so.
    void Announce() const;

    // Changed only by AddNew and ChangeInvoiceNumber (and the reader).
    const QString& Number() const { return fNumber; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value) { Change(fDescription, value); }
    const QString& ClientNumber() const { return fClientNumber; }
    void SetClientNumber(const QString& value) { Change(fClientNumber, value); }
    THourvaneClient& PersistentClient() const { return *fPersistentClient; }
    double Date() const { return fDate; }
    void SetDate(double value) { Change(fDate, value); }
    double FinalDate() const { return fFinalDate; }
    void SetFinalDate(double value) { Change(fFinalDate, value); }
    THourvaneInvoiceGrouping Grouping() const { return fGrouping; }
    void SetGrouping(THourvaneInvoiceGrouping value) { Change(fGrouping, value); }
    THourvaneInvoiceStatus Status() const { return fStatus; }
    void SetStatus(THourvaneInvoiceStatus value) { Change(fStatus, value); }
    THourvaneInvoiceItemList& Items() const { return *fItems; }
    THourvaneInvoiceActivityList& Activities() const { return *fActivities; }
    const QString& Memo() const { return fMemo; }
    void SetMemo(const QString& value) { Change(fMemo, value); }
    const QString& PreviewFields() const { return fPreviewFields; }
    void SetPreviewFields(const QString& value) { Change(fPreviewFields, value); }
    THourvaneInvoiceKind InvoiceKind() const { return fInvoiceKind; }
    void SetInvoiceKind(THourvaneInvoiceKind value) { Change(fInvoiceKind, value); }
    const QString& LastPDFFileName() const { return fLastPDFFileName; }
    void SetLastPDFFileName(const QString& value) { Change(fLastPDFFileName, value); }
    // Days; the list's default while the invoice follows it.
    int32_t DuePeriod() const;
    // The list's default makes the invoice follow the default from then on.
    void SetDuePeriod(int32_t value);
    // -1 while the invoice follows the list's default.
    int32_t RawDuePeriod() const { return fDuePeriod; }
    const QString& PurchaseOrder() const { return fPurchaseOrder; }
    void SetPurchaseOrder(const QString& value) { Change(fPurchaseOrder, value); }

    // Draft or submitted.
    bool IsDraft() const;
    // For an open invoice the live client of ClientNumber when there is one, else the copy.
    // Never null.
    THourvaneClient* Client() const;
    // "Number - Description (Status)".
    QString PrettyText() const;
    // Copies the live client of ClientNumber, when there is one, into the copy.
    void UpdatePersistentClient();
    // Renumbers the invoice and the activities that carry its number. False, changing
    // nothing, for the current number, an empty one, one another invoice has (ignoring case)
    // or one an activity carries.
    bool ChangeInvoiceNumber(const QString& newNumber);
    // Every activity of this invoice takes the status (a running one refuses a closed
    // status) and is marked modified.
    void SetActivityStatus(const QString& targetStatus);
    // Deletes every activity of this invoice (a cloud project's are flagged deleted).
    bool DeleteProjectActivities();
    // The file name of the invoice's PDF from the list's pattern, without folder and
    // extension; no characters a file name cannot hold, never empty.
    QString ComputeFileName() const;

    // --- Lines, VAT and totals ---
    // Recomputes the time lines from the copies. Without ClearPrevious a line whose group
    // still exists keeps its place and its edited price and VAT.
    void ComputeInvoiceEntries(bool clearPrevious);
    // Records the edited line prices and VAT by group and applies them to the copies.
    void UpdateActivityPrices();
    // A price typed for a line. An open invoice's time line bills its activities at it: the
    // activities its group was computed into take it in their projects (marked modified; a
    // fixed-price group shares it equally), and so do their copies, so the project shows what
    // the invoice bills and a restored invoice finds its activities unchanged. Any other line
    // just takes it. The copies then follow (UpdateActivityPrices).
    void PriceLine(THourvaneInvoiceItem& line, double price);
    double GetActivityPrice(const THourvaneInvoiceActivity& copy) const;
    double GetActivityVAT(const THourvaneInvoiceActivity& copy) const;
    // Over the lines with a task: each line's Total at its VAT, the VAT per rate
    // (InvoiceMoney.h).
    TInvoiceMoneyTotals Totals() const;
    double TotalExclVAT() const;
    double TotalVAT() const;
    double TotalIncVAT() const;
    // The money of each copy as listed under its line, in the copies' order: the cents of
    // the line its group was computed into, shared among the group's copies (ShareCents), so
    // that the copies listed add up to their line; a copy without a line, its own Total.
    std::vector<double> ActivityTotals() const;
    // The line each copy is listed under (the one its group was computed into), in the copies'
    // order; null for a copy without one.
    std::vector<const THourvaneInvoiceItem*> ActivityLines() const;
    // Over the copies: hours, and money (the sum of ActivityTotals, so the time lines' sum).
    double TotalHours() const;
    double TotalEuroHours() const;

    // --- THourvaneListItem ---
    QString GetName() const override { return fNumber; }
    bool StoresUID() const override { return true; }
    void WriteToFiler(TTreeFilerNode& filer) const override;
    void ReadFromFiler(TTreeFilerNode& filer) override;

    // The stored values, lines, copies and client copy, for comparing models.
    bool SameValues(const THourvaneInvoice& other) const;

private:
    friend class THourvaneInvoiceList;

    template <class T> void Change(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            Announce();
    }

    bool fListed = false;
    QString fNumber;
    QString fDescription;
    QString fClientNumber;
    std::unique_ptr<THourvaneClient> fPersistentClient;
    double fDate = 0;
    double fFinalDate = 0;
    THourvaneInvoiceGrouping fGrouping = iaTask;
    THourvaneInvoiceStatus fStatus = isDraft;
    std::unique_ptr<THourvaneInvoiceItemList> fItems;
    std::unique_ptr<THourvaneInvoiceActivityList> fActivities;
    QString fMemo;
    QString fPreviewFields;
    THourvaneInvoiceKind fInvoiceKind = ptikActivities;
    QString fLastPDFFileName;
    int32_t fDuePeriod = -1;
    QString fPurchaseOrder;
    // Edited line prices and VAT by group; not stored.
    std::unordered_map<THourvaneReportKey, double, THourvaneReportKeyHash, THourvaneReportKeyEqual>
        fPrices;
    std::unordered_map<THourvaneReportKey, double, THourvaneReportKeyHash, THourvaneReportKeyEqual>
        fVATs;
    THourvaneInvoiceList* fList;
};

// The root's invoices, owned, with the issuer's invoice settings. Invoice numbers are unique
// ignoring case; an older file with two invoices of one number still loads, and lookups then
// find the first.
class THourvaneInvoiceList : public THourvaneList<THourvaneInvoice>
{
public:
    explicit THourvaneInvoiceList(THourvane* hourvane = nullptr);

    THourvane* Hourvane() const { return fHourvane; }
    // For a list moved to another root.
    void SetHourvane(THourvane* hourvane) { fHourvane = hourvane; }

    // --- Settings ---
    // Each setter raises InvoiceSettingsChanged when the value changes on the root's list.
    bool Use() const { return fUse; }
    // A change is told to the screens (the page bar's invoice pages follow it).
    void SetUse(bool value);
    const QString& Company() const { return fCompany; }
    void SetCompany(const QString& value) { ChangeSetting(fCompany, value); }
    const QString& Representative() const { return fRepresentative; }
    void SetRepresentative(const QString& value) { ChangeSetting(fRepresentative, value); }
    const QString& Address1() const { return fAddress1; }
    void SetAddress1(const QString& value) { ChangeSetting(fAddress1, value); }
    const QString& Address2() const { return fAddress2; }
    void SetAddress2(const QString& value) { ChangeSetting(fAddress2, value); }
    const QString& TaxID() const { return fTaxID; }
    void SetTaxID(const QString& value) { ChangeSetting(fTaxID, value); }
    const QString& Phone() const { return fPhone; }
    void SetPhone(const QString& value) { ChangeSetting(fPhone, value); }
    const QString& LogoFileName() const { return fLogoFileName; }
    void SetLogoFileName(const QString& value) { ChangeSetting(fLogoFileName, value); }
    const QString& PaymentInformation() const { return fPaymentInformation; }
    void SetPaymentInformation(const QString& value) { ChangeSetting(fPaymentInformation, value); }
    const QString& FileNameFormat() const { return fFileNameFormat; }
    void SetFileNameFormat(const QString& value) { ChangeSetting(fFileNameFormat, value); }
    bool FileNameUseUnderscore() const { return fFileNameUseUnderscore; }
    void SetFileNameUseUnderscore(bool value) { ChangeSetting(fFileNameUseUnderscore, value); }
    int32_t DefaultDuePeriod() const { return fDefaultDuePeriod; }
    void SetDefaultDuePeriod(int32_t value) { ChangeSetting(fDefaultDuePeriod, value); }
    const QString& ReportFilterSettings() const { return fReportFilterSettings; }
    void SetReportFilterSettings(const QString& value)
    {
        ChangeSetting(fReportFilterSettings, value);
    }
    const QString& FilterSettings() const { return fFilterSettings; }
    void SetFilterSettings(const QString& value) { ChangeSetting(fFilterSettings, value); }
    bool OpenPDF() const { return fOpenPDF; }
    void SetOpenPDF(bool value) { ChangeSetting(fOpenPDF, value); }

    void SetDefaults();

    // --- Invoices ---
    // Appends a new invoice (the reader fills it).
    THourvaneInvoice* Add();
    THourvaneInvoice* GetInvoice(int index) const { return Items(index); }
    THourvaneInvoice* Invoice(int index) const { return Items(index); }
    // Appends a new invoice with the number (the next free one when empty) and a new id; it
    // takes grouping, preview fields, due period and purchase order from the last invoice.
    // EHourvaneError when another invoice has the number (ignoring case).
    THourvaneInvoice* AddNew(const QString& invoiceNumber);
    // The number after the highest one (natural order) that no invoice has; the year and
    // "-00001" for the first invoice.
    QString ComputeNewInvoiceNumber() const;
    // Releases the invoice's activities (empty invoice number, marked modified) and frees it.
    bool DeleteInvoice(THourvaneInvoice* invoice);
    void SortByNumber();
    // By the calendar day of Date, then by number.
    void SortByDateDisabled();
    // Rebuilds the copies and client copy of the target when it is open, or of every open
    // invoice for null. Where older files left two open invoices of one number, the first
    // takes the activities.
    void UpdateInvoiceItems(THourvaneInvoice* targetInvoice);
    // Before a project goes: every line and copy linked to it keeps its name instead.
    void DetachProject(const THourvaneProject* project) noexcept;

    // The settings, then "Invoice[i]" children.
    void WriteToFiler(TTreeFilerNode& filer) const;
    // The settings with the current values as defaults; the invoices replace the list's.
    void ReadFromFiler(TTreeFilerNode& filer);

    // Settings and invoices, for comparing models.
    bool SameValues(const THourvaneInvoiceList& other) const;

    // Where this list's changes are told; null while no one is to hear them (a list that is
    // not the root's own, a muted root).
    THourvaneEvents* ListedEvents() const;

protected:
    // Every change of the list also reaches the root's listeners.
    void Changed() override;
    void Adopted(THourvaneInvoice* invoice) override { invoice->fListed = true; }
    void Released(THourvaneInvoice* invoice) override { invoice->fListed = false; }

private:
    template <class T> void ChangeSetting(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            SettingChanged();
    }
    void SettingChanged() const;

    THourvane* fHourvane;
    bool fUse = true;
    QString fCompany;
    QString fRepresentative;
    QString fAddress1;
    QString fAddress2;
    QString fTaxID;
    QString fPhone;
    QString fLogoFileName;
    QString fPaymentInformation;
    QString fFileNameFormat;
    bool fFileNameUseUnderscore = false;
    int32_t fDefaultDuePeriod = 14;
    QString fReportFilterSettings;
    QString fFilterSettings;
    bool fOpenPDF = true;
};
