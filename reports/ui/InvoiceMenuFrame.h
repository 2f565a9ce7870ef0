#pragma once

#include "controls/DropDownFrame.h"

#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class THourvane;
class THourvaneInvoice;

// The options of one invoice, dropped down under the editor's options button: due period,
// purchase order and how its time lines are grouped. Every change goes into the invoice at once
// and is told (OnChanged); a regrouping, which rebuilds the time lines, also asks the editor to
// show them again (OnRequireUpdate). The invoice is kept by id: a box may run other work.
class TInvoiceMenuFrame : public TDropDownFrameBase
{
    Q_OBJECT

public:
    explicit TInvoiceMenuFrame(THourvane& root, QWidget* parent = nullptr);
    ~TInvoiceMenuFrame() override;

    THourvaneInvoice* Invoice() const;
    void SetInvoice(const THourvaneInvoice* invoice);
    // The invoice's options, each enabled as its status allows: the due period until the
    // invoice is paid or rejected, the purchase order while it is open, the grouping in a draft.
    void Fill();

    std::function<void()> OnChanged;
    std::function<void()> OnRequireUpdate;

    // Makes, fills and drops down a frame for the invoice under Caller (right-aligned, focused,
    // freed on close). Nothing while the opening guard of the host holds.
    static void ShowFor(QWidget* caller, THourvane& root, const THourvaneInvoice& invoice,
                        std::function<void()> onChanged, std::function<void()> onRequireUpdate);

private:
    void DuePeriodChanged(const QString& text);
    void PurchaseOrderChanged(const QString& text);
    void GroupingChosen(int index);
    void Tell();

    THourvane& fRoot;
    int64_t fInvoiceUID = 0;
    bool fFilling = false;
    QComboBox* cbInvoiceDuePeriod = nullptr;
    // Says why a typed due period is not taken, under the box, while it shows.
    QLabel* lblDuePeriodRefused = nullptr;
    QLineEdit* edPurchaseOrder = nullptr;
    QComboBox* cbGrouping = nullptr;
};
