#pragma once

#include "platform/Color.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class THourvaneProjectSelect;
}

class QListWidget;
class QListWidgetItem;
class THourvaneProjectInfoList;
class THourvaneProjectList;

// A project of the report's list as the dialog takes it: by serial, so that nothing held
// across the modal run dangles.
struct TProjectChoice
{
    QString Text;
    int64_t Serial = 0;
    bool Checked = false;
};

// Two lists, the available projects and the selected ones, moved between with four buttons,
// and a search (with tags for projects, "from:" a date for cloud projects) that narrows the
// available side. A Designer form, one run per instance.
class THourvaneProjectSelect : public QDialog
{
    Q_OBJECT

public:
    // Projects: the root's list, for colours, tags and the local copies of cloud projects.
    explicit THourvaneProjectSelect(const THourvaneProjectList& projects,
                                    QWidget* parent = nullptr);
    ~THourvaneProjectSelect() override;

    // The report's projects: each choice's Checked becomes whether it was selected. True when
    // confirmed; cancelled leaves the list as it was.
    bool Execute(std::vector<TProjectChoice>& list);
    // The same over the report page's check list: entry 0 "[Select all]" (checked, unchecked
    // or partly), entries 1 and up carrying their project's serial under SerialRole.
    bool Execute(QListWidget& list, int serialRole = Qt::UserRole);
    // The cloud catalogue: confirmed, only the entries chosen to stay on this device remain.
    bool ExecuteList(THourvaneProjectInfoList& list);

    // The texts the lists show, in order (tests, the page).
    QStringList AvailableTexts() const;
    QStringList SelectedTexts() const;
    // Runs the search now instead of 300 ms after the last change.
    void ApplyProjectFilter();
    // Which run decides the answer: tests replace the modal loop.
    std::function<int(QDialog&)> Run = [](QDialog& dialog) { return dialog.exec(); };

private:
    struct TEntry
    {
        QString Text;
        QString Attributes;
        TColor Color = 0;
        int64_t Serial = 0;
        int Index = -1; // in the catalogue
        int32_t SyncCode = 0;
        int32_t Lastactivity = 0;
    };
    friend class TProjectSelectDelegate;

    void AddCurrent();
    void AddAll();
    void DeleteCurrent();
    void DeleteAll();
    void StartFilter();
    void Append(QListWidget* list, int entry);
    const TEntry& EntryOf(const QListWidgetItem* item) const;
    std::vector<int> SelectedEntries() const;

    std::unique_ptr<Ui::THourvaneProjectSelect> fUi;
    const THourvaneProjectList& fProjects;
    std::vector<TEntry> fEntries;
    // Every entry that belongs on the available side, whatever the search shows.
    std::vector<int> fAvailableProjects;
    bool fSelectList = false;
    QTimer fFilterTimer;
};

// "from:" and what follows it, read as a date by the user's format settings: the search text
// without that part (and the character before it), and the date (0 when there is none).
QString SplitFromDate(const QString& search, double& date);
