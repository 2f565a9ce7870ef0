/*
 * Writes the current task prices into existing activities, after asking which projects and
 * statuses it may touch. ExecuteQueryPriceChange opens the dialog once SetTaskName has found the
 * task; the constructor fills the project list from PriceChangeProjects and the status list from
 * the model. OK runs Apply, which hands the ticked choices to ApplyPriceChange. Projects travel as
 * serials, not pointers, because the dialog's event loop runs between offering and changing, so
 * ApplyPriceChange looks each one up and tests it again.
 */
#include "app/dialogs/HourvaneQueryPriceChange.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"

#include "ui_HourvaneQueryPriceChange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Both tests must pass: one of the four listed user types, and a price usage other than
// puReadonly. For a user type not listed the price usage is not even read.
bool EditsPrices(const THourvaneProject& project)
{
    switch (project.UserType()) {
    case utOwner:
    case utReadWrite:
    case utPersonal:
    case utModerator:
        return project.CloudSettings().PriceUsage() != puReadonly;
    default:
        return false;
    }
}

// How many activities the loop in ApplyPriceChange looks ahead. The object is asked for 16 ahead
// and its text 8 ahead: activity 16 is fetched at i = 0 and its task name at i = 8, when the
// object has had eight rounds to arrive.
constexpr int PrefetchAhead = 16;

void PrefetchObject(const THourvaneActivity* activity)
{
    // One hint per 64 bytes, so an object of 200 bytes gets four, at offsets 0, 64, 128 and 192. A
    // prefetch changes no data, only how soon it is at hand.
    const char* bytes = reinterpret_cast<const char*>(activity);
    for (size_t offset = 0; offset < sizeof(THourvaneActivity); offset += 64)
        __builtin_prefetch(bytes + offset);
}

} // namespace

std::vector<THourvaneProject*> PriceChangeProjects(const THourvane& root)
{
    std::vector<THourvaneProject*> projects;
    for (THourvaneProject* project : root.Projects())
        if (!project->HasProjectTasks() && EditsPrices(*project))
            projects.push_back(project);
    return projects;
}

namespace {

// Answers per distinct text, found first by the text's storage: the model keeps each task and
// status name once and its activities share it, so a data file's hundred thousand activities
// ask the lists a handful of times.
template <class T> class TTextAnswers
{
public:
    explicit TTextAnswers(std::function<T(const QString&)> answer) : fAnswer(std::move(answer)) {}
    T operator()(const QString& text)
    {
        // Compares addresses, not letters. Equal texts stored in two places get two entries with
        // the same answer, so a miss costs time but does not change the result.
        for (const auto& [data, value] : fByData)
            if (data == text.constData())
                return value;
        T value = fAnswer(text);
        // Texts that share nothing would grow the list without end: only the first few stay.
        if (fByData.size() < 64)
            fByData.emplace_back(text.constData(), value);
        return value;
    }

private:
    std::function<T(const QString&)> fAnswer;
    // The bare address does not keep its text alive, so an entry holds only while that text stays
    // in place; ApplyPriceChange makes both its lists anew in each call.
    std::vector<std::pair<const QChar*, T>> fByData;
};

} // namespace

int ApplyPriceChange(THourvane& root, const QString& taskName,
                     const std::vector<int64_t>& projectSerials, const QStringList& statuses,
                     bool skipInvoiced)
{
    // Null stands for the run over all standard tasks; a name that no global task has ends the
    // call with 0 before anything is touched.
    const THourvaneTask* single = nullptr;
    if (!taskName.isEmpty()) {
        for (const auto& task : root.Tasks())
            if (task->Name() == taskName) {
                // A named task counts whatever its TaskType; the ttStandard test below applies
                // only when no name is given.
                single = task.get();
                break;
            }
        if (!single)
            return 0;
    }
    // binary_search needs the list in the order sort gives. With no status ticked the list is
    // empty, every lookup fails and nothing changes.
    QStringList sortedStatuses = statuses;
    sortedStatuses.sort();
    TTextAnswers<bool> statusTicked([&](const QString& status) {
        return std::binary_search(sortedStatuses.begin(), sortedStatuses.end(), status);
    });
    // Only projects on the global list are changed, so one lookup serves them all: the
    // standard task's price, or NaN for a task that is missing or not standard.
    const THourvaneTaskList& globalTasks = root.Tasks();
    // NaN rather than 0, which could not be told from a task priced at 0.
    TTextAnswers<double> standardPrice([&](const QString& name) {
        const THourvaneTask* task = globalTasks.GetByName(name);
        return task && task->TaskType() == ttStandard ? task->Price()
                                                      : std::numeric_limits<double>::quiet_NaN();
    });
    // One notice per project when the work is done, not one per activity changed: a hundred
    // thousand changes would otherwise send as many signals.
    const TEventBatch batch(root.Events());
    int changed = 0;
    for (const int64_t serial : projectSerials) {
        THourvaneProject* project = root.ProjectBySerial(serial);
        // Asked again here: the list was offered before a nested loop.
        if (!project || project->HasProjectTasks() || !EditsPrices(*project))
            continue;
        const THourvaneActivityListOwner& activities = project->Activities();
        const int count = activities.Count();
        for (int i = 0; i < count; ++i) {
            // A hundred thousand activities lie all over the heap, far beyond the cache: each
            // would wait for memory in turn. Fetched ahead, the waits overlap; the task name's
            // text follows once its activity has arrived.
            if (i + PrefetchAhead < count)
                PrefetchObject(activities.At(i + PrefetchAhead));
            if (i + PrefetchAhead / 2 < count)
                __builtin_prefetch(activities.At(i + PrefetchAhead / 2)->TaskName().constData());
            THourvaneActivity* activity = activities.At(i);
            if (skipInvoiced && !activity->InvoiceNumber().isEmpty())
                continue;
            if (!statusTicked(activity->Status()))
                continue;
            double price = 0;
            if (single) {
                if (activity->TaskName() != taskName)
                    continue;
                price = single->Price();
            } else {
                price = standardPrice(activity->TaskName());
                if (std::isnan(price))
                    continue;
            }
            // Prices are doubles, so a difference up to 0.0001 counts as equal: 12.50 against
            // 12.50005 is left alone, 12.50 against 12.51 is written. Activities already at the
            // price are neither marked modified nor counted.
            if (std::fabs(activity->Price() - price) > 0.0001) {
                activity->SetPrice(price);
                activity->SetModified();
                ++changed;
            }
        }
    }
    return changed;
}

TQueryPriceChangeDialog::TQueryPriceChangeDialog(THourvane& root, QWidget* parent)
    : QDialog(parent), fRoot(root), fUi(std::make_unique<Ui::TQueryPriceChangeDialog>())
{
    fUi->setupUi(this);
    fUi->layout->setContentsMargins(ScaleSizeToDPI(12), ScaleSizeToDPI(12), ScaleSizeToDPI(12),
                                    ScaleSizeToDPI(10));
    connect(fUi->rbLeave, &QRadioButton::toggled, this, &TQueryPriceChangeDialog::UpdateEnabled);
    connect(fUi->rbChange, &QRadioButton::toggled, this, &TQueryPriceChangeDialog::UpdateEnabled);
    connect(fUi->cbSkipInvoiced, &QCheckBox::clicked, this, [this] {
        TMessageBox::Warning(this, QStringLiteral("Important: Unchecking this option will result "
                                                  "in differences in invoice and project data"));
    });
    fUi->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    connect(fUi->buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(fUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (THourvaneProject* project : PriceChangeProjects(fRoot)) {
        auto* item = new QListWidgetItem(project->Name(), fUi->clbProjects);
        item->setCheckState(Qt::Checked);
        // Row i of clbProjects belongs to fSerials[i], which CheckedProjects relies on; sorting
        // the list alone would change prices in the wrong projects.
        fSerials.push_back(project->Serial());
    }
    for (const auto& status : fRoot.Statuses()) {
        auto* item = new QListWidgetItem(status->Name(), fUi->clbStatus);
        item->setCheckState(status->StatusType() == ptsOpen ? Qt::Checked : Qt::Unchecked);
    }
    SetTaskName(QString());
    // setupUi ran before the toggled connections were made, so the first state has to be set by
    // hand.
    UpdateEnabled();
    resize(ScaleSizeToDPI(560), ScaleSizeToDPI(400));
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TQueryPriceChangeDialog::~TQueryPriceChangeDialog() = default;

bool TQueryPriceChangeDialog::SetTaskName(const QString& value)
{
    fTaskName = value;
    if (value.isEmpty()) {
        fUi->lblQuestion->setText(
            QStringLiteral("Update task prices in project activities to the default prices?"));
        fUi->lblFixedNote->show();
        return true;
    }
    for (const auto& task : fRoot.Tasks())
        if (task->Name() == value) {
            const QString amount = fRoot.UserMoneyText(task->Price());
            // Both values go into one arg call, which fills the places together; with two calls in
            // a row a task named "Rate %2" would have its own %2 replaced by the amount.
            fUi->lblQuestion->setText(
                QStringLiteral("Update task prices in project activities to the "
                               "default price for task '%1' of %2?")
                    .arg(value, amount));
            fUi->lblFixedNote->hide();
            return true;
        }
    return false;
}

void TQueryPriceChangeDialog::UpdateEnabled()
{
    const bool on = fUi->rbChange->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{fUi->lblProjects, fUi->clbProjects,
                                                      fUi->lblStatus, fUi->clbStatus,
                                                      fUi->buttons->button(QDialogButtonBox::Ok)})
        w->setEnabled(on);
}

std::vector<int64_t> TQueryPriceChangeDialog::CheckedProjects() const
{
    std::vector<int64_t> serials;
    for (int i = 0; i < fUi->clbProjects->count(); ++i)
        if (fUi->clbProjects->item(i)->checkState() == Qt::Checked)
            serials.push_back(fSerials[static_cast<size_t>(i)]);
    return serials;
}

QStringList TQueryPriceChangeDialog::CheckedStatuses() const
{
    QStringList names;
    for (int i = 0; i < fUi->clbStatus->count(); ++i)
        if (fUi->clbStatus->item(i)->checkState() == Qt::Checked)
            names << fUi->clbStatus->item(i)->text();
    return names;
}

bool TQueryPriceChangeDialog::ChangePrices() const
{
    return fUi->rbChange->isChecked();
}

bool TQueryPriceChangeDialog::SkipInvoiced() const
{
    return fUi->cbSkipInvoiced->isChecked();
}

void TQueryPriceChangeDialog::Apply()
{
    if (ChangePrices())
        ApplyPriceChange(fRoot, fTaskName, CheckedProjects(), CheckedStatuses(), SkipInvoiced());
}

bool ExecuteQueryPriceChange(QWidget* parent, THourvane& root, const QString& taskName)
{
    TQueryPriceChangeDialog dialog(root, parent);
    if (!dialog.SetTaskName(taskName))
        return false;
    // The prices are already changed when exec returns, because the OK handler runs Apply before
    // accept. True says that OK was chosen, not that an activity changed.
    return dialog.exec() == QDialog::Accepted;
}
