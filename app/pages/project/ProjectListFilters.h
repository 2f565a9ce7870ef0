#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QShortcut;
class QWidget;
class TCheckedComboBox;
class THourvane;
class THourvaneListBox;
class THourvaneProject;
class TMvTransparentButton;

// The project list's find box (above it) and collapsible filter panel (below it): text,
// client, category, attribute and activity options. The controls are the source of truth:
// every fill of the list copies them into its filter first. Typing asks for the deferred
// refill (OnRequestUpdate); Enter in the find box refills at once (OnFillNow). Client entries
// carry client numbers, never clients, so a client deleted meanwhile is only a number that no
// project has.
class TProjectListFilters : public QObject
{
    Q_OBJECT

public:
    // Builds both panels as children of Parent; F3 in Window focuses the find box.
    TProjectListFilters(THourvane& root, THourvaneListBox& list, QWidget* window, QWidget* parent);
    ~TProjectListFilters() override;

    QWidget* FindPanel() const { return pnFindProjects; }
    QWidget* FilterPanel() const { return pnlFilters; }
    QLineEdit* FindEdit() const { return edFindProjects; }
    QLineEdit* FilterTextEdit() const { return edFilterText; }
    TCheckedComboBox* ClientList() const { return clbFilterClient; }
    TCheckedComboBox* CategoryList() const { return clbFilterCategory; }
    TCheckedComboBox* AttributeList() const { return clbFilterAttributes; }
    TCheckedComboBox* OptionList() const { return clbFilterOptions; }
    QLabel* FilterCaption() const { return Label8; }
    bool Expanded() const;

    // Reads the controls into the list's filter and keyword search, fills the list with
    // SelectProject (null: the current one) and shows in the header whether a filter holds.
    void FillProjects(THourvaneProject* selectProject);
    // Refills the client, category and attribute entries from the model, keeping what was
    // checked (categories and attributes by text, clients by number).
    void UpdateFilterLists();
    // Empties the filter text and every check; the find box keeps its text.
    void Reset();
    void ToggleFilters();
    // F3: the find box takes the focus with its text selected.
    void FocusFind();

    // The deferred refill of the list (the window's project timer).
    std::function<void()> OnRequestUpdate;
    // Stops the deferred refill and fills now; unassigned, FillProjects(nullptr) runs.
    std::function<void()> OnFillNow;
    // Gives the activity table the focus on its last row when it is visible; false when not.
    std::function<bool()> OnFocusActivityTable;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(QWidget* parent);
    void Changed();
    void ShowFilterState();
    void ShowKeywordHelp();
    void FillNow();

    THourvane& fRoot;
    THourvaneListBox& fList;
    QPointer<QWidget> fWindow;
    QWidget* pnFindProjects = nullptr;
    QLineEdit* edFindProjects = nullptr;
    TMvTransparentButton* MvTransparentButton3 = nullptr;
    QWidget* pnlFilters = nullptr;
    QWidget* pnlFilterHeader = nullptr;
    TMvTransparentButton* btnFilterToggle = nullptr;
    QLabel* Label8 = nullptr;
    QWidget* pnlFilterInternal = nullptr;
    QLineEdit* edFilterText = nullptr;
    TCheckedComboBox* clbFilterClient = nullptr;
    TCheckedComboBox* clbFilterCategory = nullptr;
    TCheckedComboBox* clbFilterAttributes = nullptr;
    TCheckedComboBox* clbFilterOptions = nullptr;
    QShortcut* fFindShortcut = nullptr;
    bool fUpdating = false;
};
