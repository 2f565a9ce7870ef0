#pragma once

#include "controls/HourvanePage.h"
#include "reports/ClientFilter.h"
#include "reports/ui/ClientEditor.h"

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class TAeroButton;
class TAeroPanel;
class THourvane;
class THourvaneClient;

// What the clients page asks of the program: the file prompts and the information editor. An
// empty prompt leaves its command disabled.
struct TClientsPageServices
{
    // "Import clients from file": the file, empty when cancelled.
    std::function<QString(QWidget* parent)> ImportFile;
    // "Export...": the file and whether the detailed form was chosen; false when cancelled.
    std::function<bool(QWidget* parent, QString& fileName, bool& detailed)> ExportFile;
    TClientInformationFactory Information;

    // The file prompts of the desktop and the rich-text information editor.
    static TClientsPageServices FileDialogs();
};

// The clients page: the filtered list of the model's clients on the left, the editor of the
// selected one beside it, and "Add", "Delete", "Import" and "Export" below. A pending edit is
// committed into its client before anything moves on: another client, a command, a refill,
// another page.
class THVANClientsFrame : public THourvanePage
{
    Q_OBJECT

public:
    static constexpr int FilterDelayMs = 300;

    THVANClientsFrame(IHourvaneShell& shell, THourvane& root, TClientsPageServices services,
                      QWidget* parent = nullptr);

    void Initialize() override;
    bool Leave() override;

    // The client of the selected entry; null without one.
    THourvaneClient* Active() const;
    // Refills the list from the model by the filter, keeping the selected client where it
    // still shows, else selecting the last entry.
    void UpdateClientList();
    THVANClientEditor& Editor() const { return *fClientEdit; }

    // The commands of the bottom bar, as the buttons run them.
    void AddClient();
    void DeleteClient();
    void ImportClients();
    void ExportClients();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void ListClicked();
    void ClientToGUI(THourvaneClient* client);
    void ClientChanged();
    void ClientsChanged();
    void SelectRow(int row);
    int RowOf(const QString& number) const;
    bool CommitPending();

    THourvane& fRoot;
    TClientsPageServices fServices;
    TClientFilter fFilter;
    // The number of the client in the editor, the key of its entry.
    QString fShownNumber;
    // The page changes the model itself: the list is not refilled for it.
    int fOwnChange = 0;

    QLabel* lbHeading = nullptr;
    QLabel* lbFilter = nullptr;
    QLineEdit* edFilterText = nullptr;
    QListWidget* lbClients = nullptr;
    QWidget* pnlClient = nullptr;
    THVANClientEditor* fClientEdit = nullptr;
    TAeroPanel* pnlBottom = nullptr;
    TAeroButton* btnAddClient = nullptr;
    TAeroButton* btnDeleteClient = nullptr;
    TAeroButton* btnImport = nullptr;
    TAeroButton* btnExport = nullptr;
    QTimer* tmFilter = nullptr;
};
