#include "reports/ui/ClientDialog.h"

#include "controls/AeroPanel.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"

#include "ui_ClientDialog.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The dark bottom bar the program's pages and dialogs share.
constexpr TColor BottomBarColor = 0x3D3D4D;

} // namespace

TClientDialog::TClientDialog(THourvane& root, const TClientInformationFactory& information,
                             QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui::TClientDialog>())
{
    fUi->setupUi(this);
    fUi->pnlBottom->SetAeroStyle(asNone);
    fUi->pnlBottom->SetColor(BottomBarColor);
    const int m = ScaleSizeToDPI(8);
    fUi->bottomLayout->setContentsMargins(m, m, m, m);
    fUi->bottomLayout->setSpacing(ScaleSizeToDPI(6));
    for (QPushButton* button : {fUi->btnOK, fUi->btnCancel})
        button->setMinimumWidth(ScaleSizeToDPI(80));
    fClientEdit = new THVANClientEditor(root, information, fUi->pnlClient);
    fUi->clientLayout->addWidget(fClientEdit);
    connect(fClientEdit, &THVANClientEditor::Changed, this, &TClientDialog::EditorChanged);
    connect(fUi->btnOK, &QPushButton::clicked, this, &TClientDialog::btnOKClick);
    connect(fUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Room for the toolbar's commands in one row; without the information, what the fields need.
    if (fClientEdit->HasInformationEditor())
        resize(ScaleSizeToDPI(600), ScaleSizeToDPI(540));
    else
        resize(ScaleSizeToDPI(600), sizeHint().height());
}

TClientDialog::~TClientDialog() = default;

void TClientDialog::btnOKClick()
{
    // What was typed last counts: committed now, and a refused number keeps the dialog.
    if (fClientEdit->CommitPending())
        accept();
    else
        fClientEdit->NumberEdit()->setFocus();
}

void TClientDialog::EditorChanged()
{
    fUi->btnOK->setEnabled(fClientEdit->Valid());
}

THourvaneClient* TClientDialog::NewClient(THourvane& root,
                                          const TClientInformationFactory& information,
                                          QWidget* parent)
{
    // Typed into a client of the dialog's own: until "Ok" the list, the data file's saves and
    // every screen that lists clients know nothing of it.
    THourvaneClient draft;
    draft.SetNumber(root.Clients().NextClientNumber());
    TClientDialog dialog(root, information, parent);
    dialog.setWindowTitle(QStringLiteral("Add new client"));
    dialog.Editor().SetNewClient(&draft);
    dialog.Editor().FirstEdit()->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // "Ok" checked the number against the list as it is now (a data file loaded meanwhile
    // brought another); added and filled in, told once.
    const TEventBatch batch(root.Events());
    THourvaneClient* client = root.Clients().Add();
    client->Assign(draft);
    return client;
}
