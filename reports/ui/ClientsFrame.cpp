/*
 * Runs the clients page: fills a list from the model through the filter text, shows the selected
 * client in an editor, and carries out add, delete, import and export. Entries are tied to clients
 * by the number stored under Qt::UserRole, not by pointer, and fShownNumber holds the key of the
 * client being edited. A selection, by the user or by SelectRow, goes through ListClicked, which
 * commits the pending edit before ClientToGUI swaps the client. The page's own changes to the
 * model are bracketed by fOwnChange, so that ClientsChanged does not refill the list for them.
 */
#include "reports/ui/ClientsFrame.h"

#include "controls/AeroPanel.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "grid/SaveBox.h"
#include "platform/AtomicFile.h"
#include "reports/CSVTable.h"
#include "reports/ClientCsv.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Red sits in the lowest byte and blue in the highest: 0x3D3D4D is red 0x4D, green 0x3D, blue
// 0x3D.
constexpr TColor BottomBarColor = 0x3D3D4D;
constexpr TColor DisabledCaptionColor = 0x8C8080;
constexpr int BottomBarHeight = 32;

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// The parent owns the button. The caller still has to put it in a layout and set its OnClick.
TAeroButton* BarButton(QWidget* parent, const char* name, const QString& caption,
                       const QString& hint)
{
    auto* button = new TAeroButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetAeroStyle(asNone);
    button->SetUseParent(true);
    button->SetFlat(true);
    button->SetFontColor(clWhite);
    button->SetCaption(caption);
    button->setToolTip(hint);
    // The bar is 32 high and its layout keeps 3 free above and 3 below, which leaves 26 before
    // scaling.
    button->setFixedHeight(S(BottomBarHeight - 6));
    button->setMinimumWidth(S(64));
    return button;
}

// A disabled caption in white would look clickable on the dark bar.
void ShowEnabled(TAeroButton* button, bool enabled)
{
    button->setEnabled(enabled);
    button->SetFontColor(enabled ? clWhite : DisabledCaptionColor);
}

// The exported file always ends in ".csv": another extension is replaced.
QString CsvFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    // The comparison ignores case, so "list.CSV" is kept as it is.
    if (info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return fileName;
    // The extension goes together with its dot: "list.txt" has 8 characters, 8 - 3 - 1 = 4 leaves
    // "list", and the result is "list.csv". Without an extension the whole name is kept and ".csv"
    // added.
    const QString base = info.suffix().isEmpty()
                             ? fileName
                             : fileName.left(fileName.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".csv");
}

// What a plain import will do, told before it does it: the file names no client the list
// knows, so every line becomes a new client, also one whose name a client already has (a plain
// export read back in adds each of its clients again).
QString PlainImportNote(const THourvaneClientList& clients, const TClientImport& import)
{
    const qsizetype count = static_cast<qsizetype>(import.Records.size());
    if (count == 0)
        return QStringLiteral("The file holds no clients.");
    // Names are trimmed and case-folded on both sides, so "Blue Door " in the file matches "blue
    // door" in the list.
    QSet<QString> names;
    names.reserve(clients.Count());
    for (const auto& client : clients)
        names.insert(client->Name().trimmed().toCaseFolded());
    // Counts lines of the file, not distinct names: two lines with the name of one client count as
    // 2.
    qsizetype same = 0;
    for (const auto& record : import.Records)
        same += names.contains(record[ccName].trimmed().toCaseFolded()) ? 1 : 0;
    // Both openings lead to the same outcome, new clients; just the reason given to the user
    // differs.
    QString note = import.Present[ccNumber]
                       ? QStringLiteral("Without an \"Information\" column the file does not "
                                        "update clients by number, so ")
                       : QStringLiteral("The file has no client numbers, so ");
    if (count == 1) {
        note += QStringLiteral("its client will be added as a new client");
        if (same == 1)
            note += QStringLiteral(", though a client of the same name exists");
    } else {
        note += QStringLiteral("its %1 clients will be added as new clients").arg(count);
        // Tested first: with 3 lines that all match, the last branch would otherwise say "3 of
        // them" instead of "all of them".
        if (same == count)
            note += QStringLiteral("; all of them have the same name as an existing client");
        else if (same == 1)
            note += QStringLiteral("; 1 of them has the same name as an existing client");
        else if (same > 1)
            note +=
                QStringLiteral("; %1 of them have the same name as an existing client").arg(same);
    }
    return note + QLatin1Char('.');
}

} // namespace

// The lambdas capture nothing, so the struct returned can be kept and moved about freely after
// this call.
TClientsPageServices TClientsPageServices::FileDialogs()
{
    TClientsPageServices services;
    services.Information = RichTextInformationEditor();
    services.ImportFile = [](QWidget* parent) {
        // Where the clients were last exported: the file to read is most often there.
        QFileDialog dialog(parent, QStringLiteral("Import clients from file"),
                           SaveBoxFolder(TFileKind::Clients),
                           QStringLiteral("Comma Separated Values (*.csv)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // One existing file can be picked, so the first selected entry below is the whole answer.
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        const QString file = dialog.selectedFiles().constFirst();
        // Remembered after acceptance, so a cancelled dialog leaves the folder for the next time
        // as it was.
        RememberSaveBoxFolder(TFileKind::Clients, file);
        return file;
    };
    // Both out parameters are written even when the user cancels; the page reads them only when
    // the result is true.
    services.ExportFile = [](QWidget* parent, QString& fileName, bool& detailed) {
        TSaveBox box;
        box.Kind = TFileKind::Clients;
        box.Title = QStringLiteral("Export...");
        box.Filters = QStringList{QStringLiteral("Comma separated values (*.csv)"),
                                  QStringLiteral("Detailed csv file (*.csv)")};
        box.ProposedName = QStringLiteral("Clients");
        // Counts the entries of box.Filters from 1, so a 2 after the prompt stands for the
        // detailed form.
        int entry = 1;
        fileName = AskSaveFile(parent, box, &entry);
        detailed = entry == 2;
        return !fileName.isEmpty();
    };
    return services;
}

// Builds the list column, the editor and the bottom bar first and connects the signals last, so no
// slot runs on a control that does not exist yet. The list stays empty here; Initialize fills it.
THVANClientsFrame::THVANClientsFrame(IHourvaneShell& shell, THourvane& root,
                                     TClientsPageServices services, QWidget* parent)
    : THourvanePage(shell, QStringLiteral("fClients"), parent), fRoot(root),
      fServices(std::move(services))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    page->addLayout(body, 1);

    // The left column: heading, filter and list.
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("pnlClientList"));
    column->setFixedWidth(S(260));
    auto* left = new QVBoxLayout(column);
    left->setContentsMargins(S(8), S(8), S(8), S(8));
    left->setSpacing(S(4));
    lbHeading = new QLabel(QStringLiteral("Clients"), column);
    lbHeading->setObjectName(QStringLiteral("lbClientsHeading"));
    QFont heading = lbHeading->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    lbHeading->setFont(heading);
    lbFilter = new QLabel(QStringLiteral("Filter on text"), column);
    lbFilter->setObjectName(QStringLiteral("lbClientsFilter"));
    edFilterText = new QLineEdit(column);
    edFilterText->setObjectName(QStringLiteral("edClientsFilter"));
    edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
    edFilterText->setClearButtonEnabled(true);
    lbFilter->setBuddy(edFilterText);
    lbClients = new QListWidget(column);
    lbClients->setObjectName(QStringLiteral("lbClients"));
    // Lets the view measure one entry for the whole list, which keeps a long list quick. It holds
    // as long as the entries have equal heights.
    lbClients->setUniformItemSizes(true);
    lbClients->setTextElideMode(Qt::ElideRight);
    // A long name is cut short (its tip shows it whole) rather than scrolling the list sideways.
    lbClients->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbClients->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(lbHeading);
    left->addSpacing(S(4));
    left->addWidget(lbFilter);
    left->addWidget(edFilterText);
    left->addWidget(lbClients, 1);
    body->addWidget(column);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClientEditor"));
    auto* right = new QVBoxLayout(pnlClient);
    right->setContentsMargins(0, 0, 0, 0);
    // Taken from fServices, since the services parameter was moved from in the initializer list.
    fClientEdit = new THVANClientEditor(fRoot, fServices.Information, pnlClient);
    // The page has no "Ok" to hold the user back: Leave and ListClicked move on even after a
    // refused number, so the edit must not be left showing it.
    fClientEdit->SetResetRefusedNumber(true);
    right->addWidget(fClientEdit);
    body->addWidget(pnlClient, 1);

    pnlBottom = new TAeroPanel(this);
    pnlBottom->setObjectName(QStringLiteral("pnlClientsBar"));
    pnlBottom->SetAeroStyle(asNone);
    pnlBottom->SetColor(BottomBarColor);
    pnlBottom->setFixedHeight(S(BottomBarHeight));
    auto* bar = new QHBoxLayout(pnlBottom);
    bar->setContentsMargins(S(4), S(3), S(4), S(3));
    bar->setSpacing(S(4));
    btnAddClient = BarButton(pnlBottom, "btnAddClient", QStringLiteral("Add"),
                             QStringLiteral("Adds a new client."));
    btnDeleteClient = BarButton(pnlBottom, "btnDeleteClient", QStringLiteral("Delete"),
                                QStringLiteral("Deletes the selected client."));
    btnImport = BarButton(pnlBottom, "btnImportClients", QStringLiteral("Import"),
                          QStringLiteral("Imports clients from a CSV file."));
    btnExport = BarButton(pnlBottom, "btnExportClients", QStringLiteral("Export"),
                          QStringLiteral("Exports the clients to a CSV file."));
    for (TAeroButton* button : {btnAddClient, btnDeleteClient, btnImport, btnExport})
        bar->addWidget(button);
    bar->addStretch(1);
    page->addWidget(pnlBottom);
    // An empty std::function converts to false and greys the button. The commands test it again,
    // as they are public and can be called without the button.
    ShowEnabled(btnImport, static_cast<bool>(fServices.ImportFile));
    ShowEnabled(btnExport, static_cast<bool>(fServices.ExportFile));
    btnAddClient->OnClick = [this](QObject*) { AddClient(); };
    btnDeleteClient->OnClick = [this](QObject*) { DeleteClient(); };
    btnImport->OnClick = [this](QObject*) { ImportClients(); };
    btnExport->OnClick = [this](QObject*) { ExportClients(); };

    tmFilter = new QTimer(this);
    tmFilter->setObjectName(QStringLiteral("tmFilter"));
    // Each textChanged starts the timer again, so fast typing leads to one refill, FilterDelayMs
    // after the last keystroke.
    tmFilter->setSingleShot(true);
    tmFilter->setInterval(FilterDelayMs);
    connect(edFilterText, &QLineEdit::textChanged, tmFilter, qOverload<>(&QTimer::start));
    connect(tmFilter, &QTimer::timeout, this, &THVANClientsFrame::UpdateClientList);
    // The row sent with the signal is dropped; ListClicked reads the current entry itself, which
    // lets SelectRow call it directly too.
    connect(lbClients, &QListWidget::currentRowChanged, this, &THVANClientsFrame::ListClicked);
    connect(fClientEdit, &THVANClientEditor::Changed, this, &THVANClientsFrame::ClientChanged);
    connect(&fRoot.Events(), &THourvaneEvents::ClientsChanged, this,
            &THVANClientsFrame::ClientsChanged);
    // No client yet: hides the editor and disables "Delete" until the first refill selects an
    // entry.
    ClientToGUI(nullptr);
}

void THVANClientsFrame::Initialize()
{
    UpdateClientList();
}

// Does not hold the user on the page: the result is true even if the commit refused the number.
bool THVANClientsFrame::Leave()
{
    CommitPending();
    return true;
}

void THVANClientsFrame::hideEvent(QHideEvent* event)
{
    // The window closing or going to the tray: what was typed is in the model before a save.
    CommitPending();
    THourvanePage::hideEvent(event);
}

// The result says whether the typed number was taken. The callers on this page ignore it and go on
// either way.
bool THVANClientsFrame::CommitPending()
{
    return fClientEdit->CommitPending();
}

// The client is looked up by its number at each call. A pointer kept in the entry could outlive
// its client after a delete or a load.
THourvaneClient* THVANClientsFrame::Active() const
{
    const QListWidgetItem* item = lbClients->currentItem();
    return item ? fRoot.Clients().GetClientByNumber(item->data(Qt::UserRole).toString()) : nullptr;
}

// Returns -1 for an empty or unknown number. The current entry is tried before the walk, as it is
// the likely match after a commit in the editor.
int THVANClientsFrame::RowOf(const QString& number) const
{
    if (number.isEmpty())
        return -1;
    const QListWidgetItem* current = lbClients->currentItem();
    if (current && current->data(Qt::UserRole).toString() == number)
        return lbClients->row(current);
    for (int i = 0; i < lbClients->count(); ++i)
        if (lbClients->item(i)->data(Qt::UserRole).toString() == number)
            return i;
    return -1;
}

// Commits, rebuilds the entries and ends in SelectRow, so the editor follows the new list even
// when that list is empty.
void THVANClientsFrame::UpdateClientList()
{
    // This refill already uses the present filter text, so one still waiting on the timer is not
    // needed.
    tmFilter->stop();
    CommitPending();
    // Read after the commit, because the commit may have given the client a new number and
    // ClientChanged then moves fShownNumber along.
    const QString remembered = fShownNumber;
    const std::vector<THourvaneClient*> clients =
        fFilter.Match(fRoot.Clients(), edFilterText->text());
    int select = -1;
    {
        // clear() changes the current row. Unblocked, that would run ListClicked and swap the
        // editor's client while the list is half filled.
        const QSignalBlocker blocker(lbClients);
        lbClients->setUpdatesEnabled(false);
        lbClients->clear();
        for (const THourvaneClient* client : clients) {
            auto* item = new QListWidgetItem(client->DisplayText());
            item->setToolTip(item->text());
            item->setData(Qt::UserRole, client->Number());
            if (client->Number() == remembered)
                select = lbClients->count();
            lbClients->addItem(item);
        }
        lbClients->setUpdatesEnabled(true);
    }
    // With 5 entries this picks row 4; an empty list gives 0 - 1 = -1, which selects nothing.
    if (select < 0)
        select = lbClients->count() - 1;
    SelectRow(select);
}

// The signal is blocked and ListClicked called by hand, so it runs exactly once, also when the row
// was current already and Qt would send nothing. A row of -1 clears the selection and empties the
// editor.
void THVANClientsFrame::SelectRow(int row)
{
    {
        const QSignalBlocker blocker(lbClients);
        lbClients->setCurrentRow(row);
    }
    if (lbClients->currentItem())
        lbClients->scrollToItem(lbClients->currentItem());
    ListClicked();
}

void THVANClientsFrame::ListClicked()
{
    // The client is not swapped while the editor is in an update of its own.
    if (fClientEdit->IsUpdating())
        return;
    // The edit typed so far belongs to the client shown until now.
    CommitPending();
    ClientToGUI(Active());
}

// Keeps the shown number, the editor and the "Delete" button in step. SetClient drops an
// uncommitted edit, so callers that want it kept commit first.
void THVANClientsFrame::ClientToGUI(THourvaneClient* client)
{
    fShownNumber = client ? client->Number() : QString();
    fClientEdit->SetClient(client);
    fClientEdit->setVisible(client != nullptr);
    ShowEnabled(btnDeleteClient, client != nullptr);
}

// Brings the entry up to date after a commit. If the number went from "12" to "15", the row is
// found by "12", then both fShownNumber and the entry's data become "15".
void THVANClientsFrame::ClientChanged()
{
    const THourvaneClient* client = fClientEdit->Client();
    if (!client)
        return;
    // The entry of the client written, found by the number it had.
    const int row = RowOf(fShownNumber);
    // Must come after RowOf: once the old number is overwritten the entry can no longer be found.
    fShownNumber = client->Number();
    if (row < 0)
        return;
    QListWidgetItem* item = lbClients->item(row);
    // The entry stays where it is, even if the new text no longer fits the filter; the next refill
    // sorts that out.
    item->setText(client->DisplayText());
    item->setToolTip(item->text());
    item->setData(Qt::UserRole, client->Number());
}

// Answers changes made outside the page. A client that is gone is taken out of the editor before
// the refill, since UpdateClientList begins with a commit that would write into it.
void THVANClientsFrame::ClientsChanged()
{
    // The page's own changes, the editor's commits among them, are shown already.
    if (fOwnChange > 0 || fClientEdit->IsUpdating())
        return;
    // A client the editor holds may be gone (deleted elsewhere, a data file loaded).
    if (fClientEdit->Client() && fRoot.Clients().IndexOf(fClientEdit->Client()) < 0)
        ClientToGUI(nullptr);
    // A hidden page is filled again when it shows.
    if (isVisible())
        UpdateClientList();
}

void THVANClientsFrame::AddClient()
{
    CommitPending();
    if (TMessageBox::Question(this, QStringLiteral("Start a new client?"),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    // Covers a ClientsChanged raised during the model call. A counter, unlike a flag, lets such
    // brackets nest.
    ++fOwnChange;
    THourvaneClient* client = fRoot.Clients().AddNew();
    --fOwnChange;
    // Added directly instead of through a refill: a filter text still in place could leave the new
    // client out of the list.
    auto* item = new QListWidgetItem(client->DisplayText());
    item->setData(Qt::UserRole, client->Number());
    lbClients->addItem(item);
    SelectRow(lbClients->count() - 1);
    fClientEdit->FirstEdit()->setFocus();
}

void THVANClientsFrame::DeleteClient()
{
    CommitPending();
    const THourvaneClient* client = Active();
    if (!client)
        return;
    // A copy of the number is kept over the question instead of the pointer, which may not be
    // valid when the answer comes.
    const QString number = client->Number();
    if (TMessageBox::Question(this, QStringLiteral("Delete client %1?").arg(client->Name()),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::No) != TMessageBox::Yes)
        return;
    // The question ran a loop of its own: the client is looked up again.
    THourvaneClient* target = fRoot.Clients().GetClientByNumber(number);
    if (!target)
        return;
    ++fOwnChange;
    const bool deleted = fRoot.Clients().DeleteClient(target);
    --fOwnChange;
    if (!deleted) {
        TMessageBox::Information(
            this, QStringLiteral("Cannot delete client. The client is used in invoices"));
        return;
    }
    // Compares the address without reading through it, as the client may no longer exist. The
    // editor lets go of it here, before SelectRow reaches ListClicked and its commit.
    if (fClientEdit->Client() == target)
        ClientToGUI(nullptr);
    const int row = RowOf(number);
    if (row >= 0) {
        const QSignalBlocker blocker(lbClients);
        // takeItem hands over ownership, so the entry has to be deleted here. It can also move the
        // current row, hence the blocker.
        delete lbClients->takeItem(row);
    }
    // The entry after the deleted one moves up into its row: deleting row 2 of 5 selects min(2, 3)
    // = 2, deleting row 4 selects min(4, 3) = 3, and deleting the sole entry gives -1.
    SelectRow(std::min(row, lbClients->count() - 1));
}

// The file is read and parsed before the question, so that the question can tell what it holds.
// The model is untouched until the user says yes.
void THVANClientsFrame::ImportClients()
{
    if (!fServices.ImportFile)
        return;
    CommitPending();
    const QString fileName = fServices.ImportFile(this);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly)) {
        TMessageBox::Error(this, QStringLiteral("Cannot open \"%1\": %2")
                                     .arg(QFileInfo(fileName).fileName(), file.errorString()));
        return;
    }
    // One byte past the reader's limit is enough for it to refuse the file.
    bytes = file.read(TCSVTable::MaxFileSize + 1);
    TClientImport import;
    QString message;
    if (!ReadClientImport(bytes, import, message)) {
        TMessageBox::Warning(this, message);
        return;
    }
    QString question;
    if (import.Detailed) {
        question = QStringLiteral("The CSV file contains a detailed Client information. The "
                                  "import will replace existing clients. Continue?");
    } else {
        question = QStringLiteral("The following fields are found in the csv: Name");
        for (const QString& name : import.FoundColumns)
            question += QStringLiteral(", ") + name;
        question += QStringLiteral("\r\r") + PlainImportNote(fRoot.Clients(), import) +
                    QStringLiteral("\r\rImport now?");
    }
    if (TMessageBox::Question(this, question, TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    // The question ran a loop of its own; the file was read before it and applies whole.
    std::vector<THourvaneClient*> made;
    ++fOwnChange;
    // import is moved from here and must not be read afterwards.
    made = ApplyClientImport(fRoot.Clients(), std::move(import));
    --fOwnChange;
    // UpdateClientList selects the entry whose number is fShownNumber, so setting it here makes
    // the last client added the selected one, provided the filter shows it.
    const QString newest = made.empty() ? QString() : made.back()->Number();
    if (!newest.isEmpty())
        fShownNumber = newest;
    UpdateClientList();
}

void THVANClientsFrame::ExportClients()
{
    if (!fServices.ExportFile)
        return;
    // Puts the typed text into the model first, so that the file contains it.
    CommitPending();
    QString fileName;
    bool detailed = false;
    if (!fServices.ExportFile(this, fileName, detailed) || fileName.isEmpty())
        return;
    fileName = CsvFileName(fileName);
    QString error;
    // The whole client list is written, whatever the filter leaves visible.
    if (!WriteFileAtomic(fileName, ClientsCsv(fRoot.Clients(), detailed), TFileMode::fmNormal,
                         &error))
        TMessageBox::Error(
            this,
            QStringLiteral("Cannot write \"%1\": %2").arg(QFileInfo(fileName).fileName(), error));
}
