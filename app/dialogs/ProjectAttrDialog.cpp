/*
 * Edits a project's attribute text as a two-column grid and turns the grid back into text. The
 * base class binds the project and calls Fill, which parses the text into rows and tags; OK then
 * rebuilds the text from both and stores it in the project. Until then every change lives only in
 * the grid and the tag list. OK starts disabled, and each path that alters the content has to
 * enable it.
 */
#include "app/dialogs/ProjectAttrDialog.h"

#include "app/dialogs/ProjectDialogSupport.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keys for reading and writing cells by column. The constructor assigns them to the columns in
// this order; the visible captions are set separately.
const QString vName = QStringLiteral("Name");
const QString vValue = QStringLiteral("Value");

} // namespace

TProjectAttrEditDialog::TProjectAttrEditDialog(QWidget* parent, TSelectSourceProject selectSource)
    : TProjectBoundDialog(parent, std::move(selectSource))
{
    setObjectName(QStringLiteral("ProjectAttrEditDialog"));
    setWindowTitle(QStringLiteral("Edit project attributes"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    fGrid = new TFloatGrid(this);
    fGrid->setObjectName(QStringLiteral("fgAttributes"));
    fGrid->SetColCount(2);
    fGrid->SetFixedCols(0);
    fGrid->SetFixedRows(1);
    fGrid->SetFormats({QStringLiteral("$"), QStringLiteral("$")});
    fGrid->SetFormatType(ftColumn);
    fGrid->SetValueNames({vName, vValue});
    fGrid->SetColumnHeaders({QStringLiteral("Attribute"), QStringLiteral("Value")});
    fGrid->SetColWidths(0, 170);
    fGrid->SetColWidths(1, 240);
    fGrid->SetRowCount(2);
    fGrid->InitializeGrid();
    fGrid->SetScrollBars(ssVertical);
    fGrid->setMinimumSize(430, 200);
    // btnOK is still null here, so the handler must not fire before the buttons are assigned
    // below. fFilling keeps programmatic loading from counting as an edit.
    fGrid->OnChanged = [this](TFloatGridModel*) {
        if (!fFilling)
            btnOK->setEnabled(true);
    };
    layout->addWidget(fGrid, 1);
    lbTags = new QLabel(this);
    lbTags->setObjectName(QStringLiteral("lbTags"));
    lbTags->setWordWrap(true);
    layout->addWidget(lbTags);

    const TProjectGridButtons buttons = AddProjectGridButtons(*this, *layout);
    btnAdd = buttons.Add;
    btnDelete = buttons.Delete;
    btnImport = buttons.Import;
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;

    connect(btnAdd, &QPushButton::clicked, this, &TProjectAttrEditDialog::AddRow);
    connect(btnDelete, &QPushButton::clicked, this, &TProjectAttrEditDialog::DeleteRows);
    connect(btnImport, &QPushButton::clicked, this, &TProjectAttrEditDialog::Import);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Looked up again at the click, since the project may have gone while the dialog ran; then
        // nothing is stored. An unchanged text is not written either, yet the dialog still closes
        // as accepted.
        if (THourvaneProject* project = Project()) {
            const QString text = AttributeText();
            if (text != project->Attributes())
                project->SetAttributes(text);
        }
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TProjectAttrEditDialog::Execute(THourvaneProject* aProject, QWidget* parent,
                                     const TSelectSourceProject& selectSource)
{
    TProjectAttrEditDialog dialog(parent, selectSource);
    return dialog.ExecuteFor(aProject);
}

void TProjectAttrEditDialog::Fill()
{
    if (const THourvaneProject* project = Project())
        ShowAttributes(project->Attributes());
}

// Replaces rows and tags alike. For example "a=1;urgent;b=x=y" gives the rows a/1 and b/x=y and
// the tag "urgent"; AttributeText then returns "urgent;a=1;b=x=y".
void TProjectAttrEditDialog::ShowAttributes(const QString& attributes)
{
    fFilling = true;
    fTags.clear();
    QList<QPair<QString, QString>> pairs;
    for (const QString& entry : attributes.split(QLatin1Char(';'))) {
        // Splitting an empty text still yields one empty entry, and a trailing ";" another;
        // neither becomes a tag.
        if (entry.trimmed().isEmpty())
            continue;
        // Only the first "=" separates, so a value may itself contain "=".
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            fTags.append(entry);
        else
            pairs.append({entry.left(eq), entry.mid(eq + 1)});
    }
    // Row 0 is the header. Without pairs one blank row remains to type into, which the loop
    // clears; three pairs give four rows.
    fGrid->SetRowCount(1 + std::max<int>(1, pairs.size()));
    for (int r = 1; r < fGrid->RowCount(); ++r) {
        fGrid->SetValueAsString(vName, r, r - 1 < pairs.size() ? pairs[r - 1].first : QString());
        fGrid->SetValueAsString(vValue, r, r - 1 < pairs.size() ? pairs[r - 1].second : QString());
    }
    fGrid->SetIsChanged(false);
    fGrid->SetLeftCol(0);
    fGrid->SetTopRow(1);
    lbTags->setText(fTags.isEmpty() ? QString()
                                    : QStringLiteral("Tags, kept as they are: ") +
                                          fTags.join(QStringLiteral(", ")));
    lbTags->setVisible(!fTags.isEmpty());
    fFilling = false;
    UpdateButtons();
    fGrid->viewport()->update();
}

void TProjectAttrEditDialog::UpdateButtons()
{
    btnDelete->setEnabled(fGrid->RowCount() > 1);
}

QString TProjectAttrEditDialog::AttributeText() const
{
    QStringList entries = fTags;
    for (int r = 1; r < fGrid->RowCount(); ++r) {
        // ";" would split the entry in two and "=" in a name would move the value: both
        // dropped rather than stored as another attribute.
        QString name = fGrid->ValueAsString(vName, r);
        QString value = fGrid->ValueAsString(vValue, r);
        name.remove(QLatin1Char(';')).remove(QLatin1Char('='));
        value.remove(QLatin1Char(';'));
        // Blank rows vanish, but a name without a value is kept as "name=", so that it reads back
        // as a pair and not as a tag.
        if (name.trimmed().isEmpty() && value.trimmed().isEmpty())
            continue;
        entries.append(name + QLatin1Char('=') + value);
    }
    return entries.join(QLatin1Char(';'));
}

void TProjectAttrEditDialog::AddRow()
{
    fGrid->AddRowAtEnd();
    const int row = fGrid->RowCount() - 1;
    fGrid->SetValueAsString(vName, row, QString());
    fGrid->SetValueAsString(vValue, row, QString());
    UpdateButtons();
    btnOK->setEnabled(true);
}

void TProjectAttrEditDialog::DeleteRows()
{
    // Row 0 holds the captions; a selection starting there, or none above it, deletes nothing.
    if (fGrid->Selection().Top < 1)
        return;
    fGrid->RemoveSelectedRows();
    UpdateButtons();
    btnOK->setEnabled(true);
}

void TProjectAttrEditDialog::Import()
{
    const int64_t source =
        SelectSource(QStringLiteral("Select source project to copy attributes from:"),
                     [](const THourvaneProject& p) { return !p.Attributes().isEmpty(); });
    // Resolved after the picker has closed, because either project may have gone meanwhile; a
    // cancelled pick arrives here as serial 0.
    const THourvaneProject* from = Root()->ProjectBySerial(source);
    if (!from || !Project())
        return;
    // The project takes them on OK.
    ShowAttributes(from->Attributes());
    // Loading the rows runs under fFilling, so OK has to be enabled by hand.
    btnOK->setEnabled(true);
}
