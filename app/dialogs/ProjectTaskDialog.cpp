/*
 * Shows either the task list a project shares with others or one of its own in a grid, and writes
 * the choice back on OK. ShowTasks fills the grid whatever the source: the project, the global
 * list or an import. Until Accept runs, edits live in the cells, while fOrigins holds the task a
 * row came from and fNumbers the last readable price and VAT. Accept reads the rows into a new
 * list, replaces the project's list and renames the tasks of its activities. While fFilling is
 * set, GridChanged ignores changes, so that code filling cells is not taken for the user.
 */
#include "app/dialogs/ProjectTaskDialog.h"

#include "app/dialogs/ProjectDialogSupport.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/FormatSettings.h"

#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// SetValueNames ties these keys to column positions; cell values are then read and written by key,
// so the strings must be the same in both places.
const QString vName = QStringLiteral("Name");
const QString vPrice = QStringLiteral("Price");
const QString vDefault = QStringLiteral("Default");
const QString vTaskType = QStringLiteral("TaskType");
const QString vVAT = QStringLiteral("VAT");

constexpr TColor GlobalTaskColor = 0xEAEAEA;
// Limits only the minimum height FitHeight asks for; the layout's stretch may still make the grid
// taller.
constexpr int MaxGridHeight = 420;

} // namespace

TProjectTaskEditDialog::TProjectTaskEditDialog(QWidget* parent, TSelectSourceProject selectSource)
    : TProjectBoundDialog(parent, std::move(selectSource))
{
    setObjectName(QStringLiteral("ProjectTaskEditDialog"));
    setWindowTitle(QStringLiteral("Edit project tasks"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    rbGlobal =
        new QRadioButton(QStringLiteral("Use my task list for this project (default)"), this);
    rbGlobal->setObjectName(QStringLiteral("rbGlobal"));
    rbCustom = new QRadioButton(QStringLiteral("Use custom task list for this project"), this);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    layout->addWidget(rbGlobal);
    layout->addWidget(rbCustom);

    fGrid = new TFloatGrid(this);
    fGrid->setObjectName(QStringLiteral("fgTasks"));
    // Formats, value names, headers and widths below are matched by position: a new column needs
    // its entry at the same place in each of them, and this count raised.
    fGrid->SetColCount(5);
    fGrid->SetFixedCols(0);
    fGrid->SetFixedRows(1);
    // The price's format follows the currency setting when the dialog is filled.
    fGrid->SetFormats({QStringLiteral("$"), QStringLiteral(".0.00"), QStringLiteral("b"),
                       QStringLiteral("[Standard,Fix Price,Budget]"), QStringLiteral("0.0%")});
    fGrid->SetFormatType(ftColumn);
    fGrid->SetValueNames({vName, vPrice, vDefault, vTaskType, vVAT});
    fGrid->SetColumnHeaders({QStringLiteral("Name"), QStringLiteral("Price"),
                             QStringLiteral("Default"), QStringLiteral("Task type"),
                             QStringLiteral("VAT")});
    fGrid->SetColWidths(0, 180);
    fGrid->SetColWidths(1, 80);
    fGrid->SetColWidths(2, 60);
    fGrid->SetColWidths(3, 90);
    fGrid->SetColWidths(4, 60);
    fGrid->SetRowCount(2);
    fGrid->InitializeGrid();
    fGrid->SetScrollBars(ssVertical);
    fGrid->setMinimumWidth(500);
    // Reads fCustom at each call, so a switch between the lists needs no new handler, only the
    // repaint ShowTasks ends with. Row 0 is the header and keeps its colour.
    fGrid->OnGetCellColor = [this](TFloatGrid*, int, int row, TColor& color) {
        if (row >= 1 && !fCustom)
            color = GlobalTaskColor;
    };
    fGrid->OnChanged = [this](TFloatGridModel*) { GridChanged(); };
    // GridChanged refuses a price or VAT that is no number, naming it.
    KeepUnreadableNumberText(*fGrid, [this](int col) {
        return col == fGrid->GetValueIndex(vPrice) || col == fGrid->GetValueIndex(vVAT);
    });
    layout->addWidget(fGrid, 1);

    const TProjectGridButtons buttons = AddProjectGridButtons(*this, *layout);
    btnAdd = buttons.Add;
    btnDelete = buttons.Delete;
    btnImport = buttons.Import;
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;

    // clicked follows a user's click but not setChecked, so ShowTasks can set the radio buttons
    // without starting another switch of lists.
    connect(rbGlobal, &QRadioButton::clicked, this, [this] {
        if (!fFilling)
            UseGlobalTasks();
    });
    connect(rbCustom, &QRadioButton::clicked, this, [this] {
        if (!fFilling)
            UseCustomTasks();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TProjectTaskEditDialog::AddRow);
    connect(btnDelete, &QPushButton::clicked, this, &TProjectTaskEditDialog::DeleteRows);
    connect(btnImport, &QPushButton::clicked, this, &TProjectTaskEditDialog::Import);
    connect(btnOK, &QPushButton::clicked, this, &TProjectTaskEditDialog::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TProjectTaskEditDialog::Execute(THourvaneProject* aProject, QWidget* parent,
                                     const TSelectSourceProject& selectSource)
{
    TProjectTaskEditDialog dialog(parent, selectSource);
    return dialog.ExecuteFor(aProject);
}

void TProjectTaskEditDialog::Fill()
{
    THourvaneProject* project = Project();
    if (!project)
        return;
    // Money as every other screen shows it: the currency sign set, or none.
    QStringList formats = fGrid->Formats();
    formats[fGrid->GetValueIndex(vPrice)] = Root()->CurrencyGridFormat();
    fGrid->SetFormats(formats);
    // The last argument is true even when the project uses the global list; ShowTasks looks at it
    // only for a custom list, so no global id is kept.
    ShowTasks(project->Tasks(), project->HasProjectTasks(), true);
}

void TProjectTaskEditDialog::ShowTasks(const THourvaneTaskList& tasks, bool custom, bool own)
{
    fFilling = true;
    fCustom = custom;
    rbGlobal->setChecked(!custom);
    rbCustom->setChecked(custom);
    btnAdd->setEnabled(custom);
    btnDelete->setEnabled(custom);
    btnImport->setEnabled(custom);
    // Read-only rather than disabled: disabled text would not read on the grey of the global
    // tasks.
    fGrid->SetMayEdit(custom);

    fOrigins.clear();
    // An empty list still gets one blank row under the header: 0 tasks give 2 rows, 3 tasks give
    // 4. Accept skips the blank one, as it has no name.
    fGrid->SetRowCount(1 + std::max(1, tasks.Count()));
    for (int c = 0; c < fGrid->ColCount(); ++c)
        for (int r = 1; r < fGrid->RowCount(); ++r) {
            // The slot number is cleared with the text: one left from the former list would point
            // into the newly filled fOrigins and give the row another task's name and id.
            fGrid->SetCells(c, r, QString());
            fGrid->SetCellIDN(c, r, 0);
        }
    for (int i = 0; i < tasks.Count(); ++i) {
        const THourvaneTask* task = tasks.Task(i);
        const int row = i + 1;
        fGrid->SetValueAsString(vName, row, task->Name());
        fGrid->SetValueAsDouble(vPrice, row, task->Price());
        fGrid->SetValueAsBool(vDefault, row, task->IsDefault());
        fGrid->SetValueAsInteger(vTaskType, row, static_cast<int>(task->TaskType()));
        // A task holds VAT as a fraction, the grid as a percentage: 0.19 becomes 19 here, and
        // Accept divides by 100 again.
        fGrid->SetValueAsDouble(vVAT, row, task->VAT() * 100.0);
        // A copy's row still names the task its activities may carry, so that a rename
        // on OK takes them along; only the project's own tasks have a cloud id to keep.
        if (custom) {
            fOrigins.push_back({task->Name(), own ? task->dbID() : 0});
            // The size after the push is a slot counted from 1, so the first task gets 1 for
            // fOrigins[0], and 0 is left to mean a row without an origin.
            fGrid->SetCellIDN(0, row, fOrigins.size());
        }
    }
    fGrid->SetIsChanged(false);
    fGrid->SetLeftCol(0);
    fGrid->SetTopRow(1);
    RememberNumbers();
    fFilling = false;
    FitHeight();
    fGrid->viewport()->update();
}

void TProjectTaskEditDialog::RememberNumbers()
{
    // One pair for each row below the header: 4 rows give 3 pairs, and row r sits at r - 1. The
    // max keeps a grid without rows from turning -1 into a huge size.
    fNumbers.assign(static_cast<size_t>(std::max(0, fGrid->RowCount() - 1)), {0.0, 0.0});
    for (int r = 1; r < fGrid->RowCount(); ++r)
        fNumbers[static_cast<size_t>(r - 1)] = {fGrid->ValueAsDouble(vPrice, r),
                                                fGrid->ValueAsDouble(vVAT, r)};
}

// Returns true only when the entry was put back, which tells GridChanged to stop. Other columns
// and the header are never refused; a readable number becomes the new value to fall back on.
bool TProjectTaskEditDialog::RefuseNumber(int col, int row)
{
    const bool price = col == fGrid->GetValueIndex(vPrice);
    if ((!price && col != fGrid->GetValueIndex(vVAT)) || row < 1)
        return false;
    if (static_cast<size_t>(row) > fNumbers.size())
        fNumbers.resize(static_cast<size_t>(row), {0.0, 0.0});
    auto& [keptPrice, keptVAT] = fNumbers[static_cast<size_t>(row - 1)];
    const QString typed = fGrid->Cells(col, row).trimmed();
    double number = 0;
    // An emptied cell is accepted as 0, since number is still 0 when the parse is skipped.
    if (typed.isEmpty() || TryTextToFloat(typed, number)) {
        (price ? keptPrice : keptVAT) = number;
        return false;
    }
    // Writing the old number back is itself a change of the grid; the flag keeps it from coming
    // round to GridChanged again.
    fFilling = true;
    fGrid->SetValueAsDouble(price ? vPrice : vVAT, row, price ? keptPrice : keptVAT);
    fFilling = false;
    fGrid->viewport()->update();
    // Shown after the cell is restored, so GetCellDisplay gives the number that stays, in the
    // column's format, beside the text that was typed.
    TMessageBox::Warning(
        this, NumberRefusalText(typed, price ? QStringLiteral("price") : QStringLiteral("VAT"),
                                fGrid->GetCellDisplay(col, row)));
    return true;
}

void TProjectTaskEditDialog::FitHeight()
{
    // Room for at least 4 rows. With a row height of 20, 4 rows ask for 4 * 21 + 8 = 92, while 20
    // rows would ask for 428 and get 420.
    const int rows = std::max(4, fGrid->RowCount());
    const int height = std::min(MaxGridHeight, rows * (fGrid->DefaultRowHeight() + 1) + 8);
    fGrid->setMinimumHeight(height);
    adjustSize();
}

void TProjectTaskEditDialog::UseGlobalTasks()
{
    if (!fCustom || !Project())
        return;
    // The click has already moved the mark to rbGlobal, so a No has to set rbCustom again. No is
    // also the default button, as a Yes drops the edits in the grid.
    if (TMessageBox::Question(
            this, QStringLiteral("This will clear the project task list, continue?"),
            TMessageBox::Yes | TMessageBox::No, TMessageBox::No) != TMessageBox::Yes) {
        // The own list stays as edited so far.
        rbCustom->setChecked(true);
        return;
    }
    // Cleared on OK: until then the own list is still the project's.
    ShowTasks(Root()->Tasks(), false, false);
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::UseCustomTasks()
{
    // A click on the button already chosen ends here; otherwise it would replace the edited rows
    // with a fresh copy.
    if (fCustom || !Project())
        return;
    // A copy of the global list to start from, the project's own only on OK.
    ShowTasks(Root()->Tasks(), true, false);
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::AddRow()
{
    if (!fCustom || !Project())
        return;
    fGrid->AddRowAtEnd();
    const int row = fGrid->RowCount() - 1;
    // A row the grid kept back for reuse must not bring back an earlier task's origin.
    for (int c = 0; c < fGrid->ColCount(); ++c) {
        fGrid->SetCells(c, row, QString());
        fGrid->SetCellIDN(c, row, 0);
    }
    // Taken after the cells are blanked, so an unreadable first entry in the new row goes back to
    // the blank row's number.
    RememberNumbers();
    FitHeight();
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::DeleteRows()
{
    if (!fCustom || !Project())
        return;
    if (fGrid->Selection().Top < 1)
        return;
    fGrid->RemoveSelectedRows();
    // The pairs are found by row position. Without this, after row 2 is removed, a refused price
    // in the new row 2 would go back to the removed row's number.
    RememberNumbers();
    FitHeight();
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::Import()
{
    if (!fCustom || !Project())
        return;
    const int64_t source =
        SelectSource(QStringLiteral("Select source project to copy tasks from:"),
                     [](const THourvaneProject& p) { return p.HasProjectTasks(); });
    THourvaneProject* from = Root()->ProjectBySerial(source);
    // Both projects are looked up after the choice is made, since either may have left the model
    // while it was open.
    if (!from || !Project())
        return;
    // The copies become new tasks of this project on OK: no cloud id of the source's.
    ShowTasks(from->ProjectTasks(), true, false);
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::GridChanged()
{
    if (fFilling)
        return;
    if (!fCustom || !Project())
        return;
    const int col = fGrid->ChangedCol();
    const int row = fGrid->ChangedRow();
    // Comes before the rest so that a refused entry neither clears other defaults nor enables OK.
    if (RefuseNumber(col, row))
        return;
    // At most one default: ticking row 3 unticks the others. Unticking clears nothing else, so a
    // list may end up without a default.
    if (col == fGrid->GetValueIndex(vDefault) && row >= 1 && fGrid->ValueAsBool(vDefault, row)) {
        fFilling = true;
        for (int r = 1; r < fGrid->RowCount(); ++r)
            if (r != row)
                fGrid->SetValueAsBool(vDefault, r, false);
        fFilling = false;
        fGrid->viewport()->update();
    }
    btnOK->setEnabled(true);
}

void TProjectTaskEditDialog::Accept()
{
    THourvaneProject* project = Project();
    if (!project) {
        reject();
        return;
    }
    if (!fCustom) {
        if (project->HasProjectTasks())
            project->ClearProjectTasks();
    } else {
        // The rows in order, each name made unique within the new list; a row that showed a
        // task keeps its cloud id, and a rename carries that task's activities along.
        THourvaneTaskList built(Root(), true);
        // Old name to new name, for rows with an origin only. The new name is the one after
        // GetUniqueName, so a name changed just to be unique counts as a rename too.
        QHash<QString, QString> renames;
        const int rows = fGrid->RowCount();
        for (int r = 1; r < rows; ++r) {
            const QString name = fGrid->ValueAsString(vName, r).trimmed();
            const quintptr origin = fGrid->CellIDN(0, r);
            // A task without a name could not be chosen for an activity; its row counts as
            // deleted.
            if (name.isEmpty())
                continue;
            THourvaneTask* task = built.Add(built.GetUniqueName(name));
            task->SetPrice(fGrid->ValueAsDouble(vPrice, r));
            task->SetIsDefault(fGrid->ValueAsBool(vDefault, r));
            task->SetTaskType(TaskTypeFromOrdinal(fGrid->ValueAsInteger(vTaskType, r)));
            task->SetVAT(fGrid->ValueAsDouble(vVAT, r) / 100.0);
            // Slot 0, a row added by hand, fails this test: it gets no id from fOrigins and starts
            // no rename.
            if (origin >= 1 && origin <= fOrigins.size()) {
                const TRowOrigin& o = fOrigins[origin - 1];
                task->SetdbID(o.dbID);
                if (o.Name != task->Name())
                    renames.insert(o.Name, task->Name());
            }
        }
        // The old list goes only now, when the new one is complete.
        project->ClearProjectTasks();
        THourvaneTaskList& own = project->ProjectTasks();
        for (int i = 0; i < built.Count(); ++i) {
            THourvaneTask* task = own.Add(built.Task(i)->Name());
            task->Assign(*built.Task(i));
            task->SetdbID(built.Task(i)->dbID());
        }
        // One pass, all renames at once: rows that swapped names swap their activities too.
        if (!renames.isEmpty()) {
            const TEventBatch batch(EventsOf(project->Hourvane()));
            for (THourvaneActivity* a : project->Activities()) {
                // Looked up by the name the activity has now, and each activity is visited once,
                // so with A to B and B to C an activity on A ends on B, not on C.
                const auto it = renames.constFind(a->TaskName());
                if (it != renames.constEnd()) {
                    a->SetTaskName(*it);
                    a->SetModified();
                }
            }
        }
        project->SaveTasksToCloud();
    }
    accept();
}
