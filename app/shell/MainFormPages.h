#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;
class THourvane;
class THourvanePageStack;
struct TMainFormKeys;

// What the reports, invoices, clients and users pages take from the window.
struct TMainFormPageParts
{
    THourvane& Root;
    // The owner of the add-invoice dialog the reports page's "Make invoice" opens.
    QWidget& Window;
    // The project the reports page opens on: a serial, 0 for none.
    std::function<int64_t()> ReportProject;
    // The invoices page in front with that invoice selected.
    std::function<void(const QString& number)> ShowInvoice;
    // The window's keys (the invoice layout chosen last), once the data file is there.
    std::function<TMainFormKeys&()> Keys;
    // The reports page's showing asks for ReportProject ("Create Report"), not a page switch.
    std::function<bool()> ReportProjectAsked;
};

// The page table's rows of the reports, invoices, clients and users pages, each made on its
// first visit with the program's dialogs, print preview and file prompts.
void SetMainFormPageFactories(THourvanePageStack& pages, const TMainFormPageParts& parts);
