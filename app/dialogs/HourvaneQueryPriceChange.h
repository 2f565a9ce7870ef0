#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class TQueryPriceChangeDialog;
}
class THourvane;
class THourvaneProject;

// The projects whose activities may take the global task prices: those on the global task
// list whose user edits the activity table (owner, read and write, personal, moderator) and
// may set prices.
std::vector<THourvaneProject*> PriceChangeProjects(const THourvane& root);

// Writes the current task prices into existing activities of the projects named by serial
// (gone ones are skipped), restricted to the statuses named; TaskName empty: every standard
// task, else that global task only. An activity with an invoice number stays when
// SkipInvoiced. Returns how many activities changed.
int ApplyPriceChange(THourvane& root, const QString& taskName,
                     const std::vector<int64_t>& projectSerials, const QStringList& statuses,
                     bool skipInvoiced);

// "Change activity price...": asks whether and where the task prices of Root reach its
// activities.
class TQueryPriceChangeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TQueryPriceChangeDialog(THourvane& root, QWidget* parent = nullptr);
    ~TQueryPriceChangeDialog() override;

    const QString& TaskName() const { return fTaskName; }
    // False when no global task has that name (the dialog is then not to be shown).
    bool SetTaskName(const QString& value);

    // The ticked projects (by serial) and statuses, and the options, as OK applies them.
    std::vector<int64_t> CheckedProjects() const;
    QStringList CheckedStatuses() const;
    bool ChangePrices() const;
    bool SkipInvoiced() const;
    // OK's work: the change when "Change prices in activities" is chosen.
    void Apply();

private Q_SLOTS:
    void UpdateEnabled();

private:
    THourvane& fRoot;
    QString fTaskName;
    std::vector<int64_t> fSerials;
    // The form (HourvaneQueryPriceChange.ui): the question, the choice, the two lists, the
    // option, the note and the buttons (OK named btnOK).
    std::unique_ptr<Ui::TQueryPriceChangeDialog> fUi;
};

// Runs the dialog over Root for TaskName (empty: all tasks); true when OK was chosen, false
// when cancelled or when the task does not exist.
bool ExecuteQueryPriceChange(QWidget* parent, THourvane& root, const QString& taskName);
