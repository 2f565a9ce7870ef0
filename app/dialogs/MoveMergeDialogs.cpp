/*
 * Asks the user for the target or the scope of three project operations: moving or copying
 * activities, merging two projects and creating an invoice. Each static Execute builds its dialog
 * on the stack, fills it from the root object and runs it modally; the operation itself is left to
 * the caller. Projects are remembered by serial rather than by pointer across the modal loop and
 * looked up again afterwards, because the model can change while a dialog is open. The invoice
 * dialog gathers its activities while still open, so that an empty result lets the user change the
 * options.
 */
#include "app/dialogs/MoveMergeDialogs.h"

#include "app/dialogs/NewProjectForm.h"
#include "app/dialogs/ProjectDialogSupport.h"
#include "controls/CaptionText.h"
#include "controls/MessageBox.h"
#include "controls/TypedDateEdit.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectRoads.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <unordered_map>

namespace {

// The projects other than Source whose activities the user may edit, in list order.
void FillTargets(QComboBox& box, THourvane& root, const THourvaneProject* source)
{
    box.clear();
    // The serial travels with the item as a qlonglong, which the callers read back with
    // toLongLong. An item's index is not the project's index in the root: with editable projects
    // A, B and C and B as the source, C is item 1.
    for (const THourvaneProject* p : root.Projects())
        if (p != source && p->IsProjectEditor())
            box.addItem(p->Name(), QVariant::fromValue<qlonglong>(p->Serial()));
    if (box.count() > 0)
        box.setCurrentIndex(0);
}

QComboBox* ProjectBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbProjects"));
    // Long names are cut in the closed box and read whole in the list.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(28);
    return box;
}

// Only Cancel is wired here. The caller connects accepted itself, because OK closes the move and
// merge dialogs at once but has to pass Collect first in the invoice dialog.
QDialogButtonBox* Buttons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lbText"));
    // With wrapping and a maximum width together, a long project name makes the label taller
    // instead of wider than 420 pixels.
    label->setWordWrap(true);
    label->setMaximumWidth(420);
    return label;
}

// "1 activity", "2 activities".
QString ActivitiesText(int count)
{
    return (count == 1 ? QStringLiteral("%1 activity") : QStringLiteral("%1 activities"))
        .arg(count);
}

} // namespace

// --- Move ---

TMoveActivitiesForm::TMoveActivitiesForm(THourvane& root, QWidget* parent)
    : QDialog(parent), fRoot(root)
{
    setObjectName(QStringLiteral("MoveActivitiesForm"));
    setWindowTitle(QStringLiteral("Move activities"));
    auto* layout = new QGridLayout(this);
    lbText = WrappedLabel(QString(), this);
    layout->addWidget(lbText, 0, 0, 1, 2);
    rbExisting = new QRadioButton(QStringLiteral("Existing project:"), this);
    rbExisting->setObjectName(QStringLiteral("rbExisting"));
    // Both radio buttons have the dialog as parent, so Qt keeps them exclusive and Execute needs
    // to look at rbNew only.
    rbExisting->setChecked(true);
    cbProjects = ProjectBox(this);
    rbNew = new QRadioButton(QStringLiteral("Create new project..."), this);
    rbNew->setObjectName(QStringLiteral("rbNew"));
    layout->addWidget(rbExisting, 1, 0);
    layout->addWidget(cbProjects, 1, 1);
    layout->addWidget(rbNew, 2, 0, 1, 2);
    QDialogButtonBox* buttons = Buttons(this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 3, 0, 1, 2);
}

// Returns 0 on Cancel, when no new project was made and when the chosen target has gone meanwhile,
// so the caller can test the serial alone. NewProject is cleared first and is therefore valid on
// all these ways out.
int64_t TMoveActivitiesForm::Execute(THourvane& root, int activityCount,
                                     THourvaneProject* sourceProject, bool isCopy, bool& newProject,
                                     QWidget* parent)
{
    newProject = false;
    TMoveActivitiesForm form(root, parent);
    form.setWindowTitle(isCopy ? QStringLiteral("Copy activities")
                               : QStringLiteral("Move activities"));
    // The project name goes in last on purpose: each arg call replaces the lowest marker left in
    // the text, so a name containing "%1" would be filled by a later call if it were inserted
    // earlier.
    form.lbText->setText(QStringLiteral("%1 %2 from \"%3\" to:")
                             .arg(isCopy ? QStringLiteral("Copy") : QStringLiteral("Move"))
                             .arg(ActivitiesText(activityCount))
                             .arg(sourceProject ? sourceProject->Name() : QString()));
    FillTargets(*form.cbProjects, root, sourceProject);
    // Without a project to choose, a new one is the only way on, so the existing choice is
    // switched off and rbNew checked before the dialog shows.
    if (form.cbProjects->count() == 0) {
        form.cbProjects->setEnabled(false);
        form.rbExisting->setEnabled(false);
        form.rbNew->setChecked(true);
    }
    CentreProjectDialog(form, parent);
    if (form.exec() != QDialog::Accepted)
        return 0;
    // The second dialog opens after this one has closed. Cancelling it ends the whole operation
    // with 0; it does not lead back to the choice of target.
    if (form.rbNew->isChecked()) {
        const int64_t serial = AddProjectThroughDialog(root, parent);
        newProject = serial != 0;
        return serial;
    }
    if (form.cbProjects->currentIndex() < 0)
        return 0;
    // The serial dates from before the modal loop. A project removed since then is no longer found
    // and counts as no choice.
    const int64_t serial = form.cbProjects->currentData().toLongLong();
    return root.ProjectBySerial(serial) ? serial : 0;
}

// --- Merge ---

THourvaneMergeForm::THourvaneMergeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HourvaneMergeForm"));
    setWindowTitle(QStringLiteral("Merge projects"));
    auto* layout = new QVBoxLayout(this);
    lbText = WrappedLabel(QString(), this);
    layout->addWidget(lbText);
    cbProjects = ProjectBox(this);
    layout->addWidget(cbProjects);
    cbOpenOnly = new QCheckBox(QStringLiteral("Merge open activities only"), this);
    cbOpenOnly->setObjectName(QStringLiteral("cbOpenOnly"));
    cbOpenOnly->setToolTip(QStringLiteral("The closed activities will be removed after merge"));
    layout->addWidget(cbOpenOnly);
    QDialogButtonBox* buttons = Buttons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// MergeOpenOnly is written only after the target has been found again, so the caller's value
// survives every return of 0, not just Cancel.
int64_t THourvaneMergeForm::Execute(THourvane& root, THourvaneProject* sourceProject,
                                    bool& mergeOpenOnly, QWidget* parent)
{
    THourvaneMergeForm form(parent);
    FillTargets(*form.cbProjects, root, sourceProject);
    // A merge cannot make its own target, so an empty box ends here with a message. The message
    // hangs on the caller's parent because the form itself has not been shown.
    if (form.cbProjects->count() == 0) {
        TMessageBox::Information(parent, QStringLiteral("No project to merge with"));
        return 0;
    }
    form.lbText->setText(QStringLiteral("Merge project \"%1\" with:")
                             .arg(sourceProject ? sourceProject->Name() : QString()));
    CentreProjectDialog(form, parent);
    if (form.exec() != QDialog::Accepted || form.cbProjects->currentIndex() < 0)
        return 0;
    const int64_t serial = form.cbProjects->currentData().toLongLong();
    if (!root.ProjectBySerial(serial))
        return 0;
    mergeOpenOnly = form.cbOpenOnly->isChecked();
    return serial;
}

// --- Invoice scope ---

TCreateInvoiceOptionsDialog::TCreateInvoiceOptionsDialog(THourvane& root, QWidget* parent)
    : QDialog(parent), fRoot(root)
{
    setObjectName(QStringLiteral("CreateInvoiceOptionsDialog"));
    setWindowTitle(QStringLiteral("Create invoice"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Create invoice for:"), this), 0, 0, 1, 3);
    rbSelected = new QRadioButton(QStringLiteral("Selected activities"), this);
    rbSelected->setObjectName(QStringLiteral("rbSelected"));
    rbProject = new QRadioButton(QStringLiteral("This project"), this);
    rbProject->setObjectName(QStringLiteral("rbProject"));
    rbClient = new QRadioButton(QStringLiteral("This client"), this);
    rbClient->setObjectName(QStringLiteral("rbClient"));
    rbAll = new QRadioButton(QStringLiteral("All projects"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    int row = 1;
    // The heading took row 0, so the buttons fill rows 1 to 4 and leave row at 5 for the date
    // heading. Sharing one parent also makes the four exclusive.
    for (QRadioButton* rb : {rbSelected, rbProject, rbClient, rbAll})
        layout->addWidget(rb, row++, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Limit date range:"), this), row++, 0, 1, 3);
    cbStart = new QCheckBox(QStringLiteral("Start date:"), this);
    cbStart->setObjectName(QStringLiteral("cbStart"));
    cbEnd = new QCheckBox(QStringLiteral("End date:"), this);
    cbEnd->setObjectName(QStringLiteral("cbEnd"));
    const QDate today = SerialToDateTime(Now()).date();
    // A typed day the month does not have is refused with words, never made another.
    dtpStart = new TTypedDateEdit(QStringLiteral("start date"), this);
    dtpStart->setObjectName(QStringLiteral("dtpStart"));
    // The first of the current month: on the 17th this adds 1 - 17 = -16 days, on the 1st it adds
    // 0.
    dtpStart->setDate(today.addDays(1 - today.day()));
    dtpEnd = new TTypedDateEdit(QStringLiteral("end date"), this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd->setDate(today);
    for (QDateEdit* d : {dtpStart, dtpEnd}) {
        d->setCalendarPopup(true);
        // Matches the unticked boxes above. The toggled signal comes only on a change, so the
        // starting state has to be set by hand.
        d->setEnabled(false);
    }
    connect(cbStart, &QCheckBox::toggled, dtpStart, &QWidget::setEnabled);
    connect(cbEnd, &QCheckBox::toggled, dtpEnd, &QWidget::setEnabled);
    // Row moves on only with the date field, which puts the tick box and its field side by side.
    layout->addWidget(cbStart, row, 0);
    layout->addWidget(dtpStart, row++, 1);
    layout->addWidget(cbEnd, row, 0);
    layout->addWidget(dtpEnd, row++, 1);
    cbPartial =
        new QCheckBox(QStringLiteral("Include partial items overlapping the date range"), this);
    cbPartial->setObjectName(QStringLiteral("cbPartial"));
    layout->addWidget(cbPartial, row++, 0, 1, 3);
    QDialogButtonBox* buttons = Buttons(this);
    // OK closes the dialog only when Collect has filled the caller's list; otherwise the dialog
    // stays open with the user's settings.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Collect())
            accept();
    });
    layout->addWidget(buttons, row, 0, 1, 3);
}

// The list must outlive the call, as fList points at it and Collect rewrites it on OK; Cancel
// leaves it alone. The first activity's project stands for "this project" and "this client" even
// when the selection spans several, so an empty list or a first activity without a project is
// refused before a dialog is made.
bool TCreateInvoiceOptionsDialog::Execute(THourvane& root, THourvaneActivityList& list,
                                          bool allowSelectedActivities, QWidget* parent)
{
    if (list.Count() == 0 || !list[0]->Project())
        return false;
    THourvaneProject* project = list[0]->Project();
    TCreateInvoiceOptionsDialog dialog(root, parent);
    dialog.fProjectSerial = project->Serial();
    dialog.fList = &list;
    // Keys are taken before the modal loop, while the activity pointers in the list are still
    // good. Collect works from these keys and does not read the old pointers.
    for (const THourvaneActivity* a : list)
        dialog.fKeys.push_back(KeyOf(*a));
    dialog.rbProject->setText(QStringLiteral("This project: ") + CaptionText(project->Name()));
    // Whether there is a client is decided by the number, not the name. A client with a number but
    // no name is shown by its number.
    if (project->ClientNumber().isEmpty()) {
        dialog.rbClient->setEnabled(false);
    } else {
        const QString client = project->ClientName();
        dialog.rbClient->setText(QStringLiteral("This client: ") +
                                 CaptionText(client.isEmpty() ? project->ClientNumber() : client));
    }
    if (allowSelectedActivities) {
        dialog.rbSelected->setText(
            QStringLiteral("Selected activities (%1)").arg(ActivitiesText(list.Count())));
        dialog.rbSelected->setChecked(true);
    } else {
        dialog.rbSelected->setEnabled(false);
        dialog.rbProject->setChecked(true);
    }
    CentreProjectDialog(dialog, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Turns the settings into scope options, gathers the activities and replaces the caller's list.
// False means that the list was not changed and the dialog stays open.
bool TCreateInvoiceOptionsDialog::Collect()
{
    THourvaneProject* project = fRoot.ProjectBySerial(fProjectSerial);
    if (!project || !fList)
        return false;
    TInvoiceScopeOptions options;
    // The project scope is the fallback, so rbProject is not asked for. It is also what Execute
    // checks when selected activities are not allowed.
    options.Scope = rbSelected->isChecked() ? TInvoiceScope::SelectedActivities
                    : rbClient->isChecked() ? TInvoiceScope::ThisClient
                    : rbAll->isChecked()    ? TInvoiceScope::AllProjects
                                            : TInvoiceScope::ThisProject;
    // Converts a date to a day count in which Julian day 2415019, 30 December 1899, is 0. For
    // example, 1 January 1970 is Julian day 2440588 and gives 25569.
    const auto day = [](const QDate& date) {
        return static_cast<double>(date.toJulianDay() - 2415019);
    };
    // An unticked box leaves the option at its default value, whatever date its disabled field
    // shows.
    if (cbStart->isChecked())
        options.FromDay = day(dtpStart->date());
    if (cbEnd->isChecked())
        options.ToDay = day(dtpEnd->date());
    options.Partial = cbPartial->isChecked();
    // The selection by keys, looked up again: the dialog's loop may have seen a refill or a
    // cloud merge free some of them. Into a copy: an empty result leaves the caller's list.
    THourvaneActivityList collected;
    // Each project is indexed by activity ID once, at its first key: 300 keys from one project
    // cost one walk through its activities and 300 hash lookups. A project that is gone leaves an
    // empty index and is not searched for again.
    std::unordered_map<int64_t, QHash<int64_t, THourvaneActivity*>> byProject;
    for (const TActivityKey& key : fKeys) {
        auto [it, added] = byProject.try_emplace(key.ProjectSerial);
        if (added)
            if (THourvaneProject* p = fRoot.ProjectBySerial(key.ProjectSerial))
                for (THourvaneActivity* a : p->Activities())
                    it->second.insert(a->ID(), a);
        // An activity that no longer exists is skipped, so the rest of the selection can still be
        // invoiced.
        if (THourvaneActivity* a = it->second.value(key.ID, nullptr))
            collected.Add(a);
    }
    if (CollectInvoiceActivities(fRoot, *project, options, collected) == 0) {
        TMessageBox::Information(this, QStringLiteral("There are no activities to invoice."));
        return false;
    }
    // Cleared only now that there is something to put in. The old entries may point to freed
    // activities and are replaced as a whole.
    fList->Clear();
    for (THourvaneActivity* a : collected)
        fList->Add(a);
    return true;
}
