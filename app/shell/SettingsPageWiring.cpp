/*
 * Joins the settings page to the parts of the window it reads and changes. MakeSettingsPage builds
 * an adapter over those parts, makes the page with it, then hands the adapter the page. After that
 * the page's calls pass straight through to the list, the data file and the care object; the
 * adapter keeps no copy of their values.
 */
#include "app/shell/SettingsPageWiring.h"

#include "app/datafile/MainFormDataFile.h"
#include "app/dialogs/HourvaneQueryPriceChange.h"
#include "app/dialogs/HourvaneRelocateFormUnit.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/MainFormCare.h"
#include "core/model/HourvaneUnit.h"

#include <QObject>

namespace {

// The window as the settings page asks it; a child of the page, so it goes with it.
class TSettingsPageHost final : public QObject, public ISettingsPageHost
{
public:
    TSettingsPageHost(THourvane& root, THourvaneListBox& list, TMainFormDataFile& dataFile,
                      TMainFormCare& care, std::shared_ptr<TDataFileOps> fileOps)
        : fRoot(root), fList(list), fDataFile(dataFile), fCare(care), fFileOps(std::move(fileOps))
    {
    }
    void SetPage(QWidget* page)
    {
        fPage = page;
        setParent(page);
    }

    QString DataFileName() const override { return THourvane::GetProjectFileName(); }
    int ProjectGrouping() const override { return static_cast<int>(fList.Grouping()); }
    void SetProjectGrouping(int value) override
    {
        // The cast checks no range: value must be a THourvaneListBoxGrouping number, as
        // ProjectGrouping returns it.
        fList.SetGrouping(static_cast<THourvaneListBoxGrouping>(value));
    }
    // The update checker's channel (0 major, 1 minor, 2 beta), kept in the data file.
    int UpdateUser() const override { return fDataFile.Keys().UpdateUser; }
    void SetUpdateUser(int value) override { fDataFile.Keys().UpdateUser = value; }
    bool DebugVisible() const override { return fCare.DebugVisible(); }
    void SetDebugVisible(bool value) override { fCare.SetDebugVisible(value); }
    void WaitForSaves() override { fDataFile.WaitForSaves(); }
    std::shared_ptr<TDataFileOps> FileOps() const override { return fFileOps; }
    bool RunRelocation(const std::function<bool()>& save) override
    {
        return ExecuteRelocation(fPage, save, fFileOps);
    }
    bool QueryPriceChange(const QString& taskName) override
    {
        return ExecuteQueryPriceChange(fPage, fRoot, taskName);
    }

private:
    // Borrowed, not owned: the objects behind these four references must outlive the page.
    THourvane& fRoot;
    THourvaneListBox& fList;
    TMainFormDataFile& fDataFile;
    TMainFormCare& fCare;
    std::shared_ptr<TDataFileOps> fFileOps;
    QWidget* fPage = nullptr;
};

} // namespace

THVANSettingsFrame* MakeSettingsPage(IHourvaneShell& shell, THourvane& root, THourvaneListBox& list,
                                     TMainFormDataFile& dataFile, TMainFormCare& care,
                                     std::shared_ptr<TDataFileOps> fileOps, QWidget* parent)
{
    // The page's constructor takes the host by reference, so the host comes first, with no page or
    // parent yet; a dialog run before SetPage would get a null page. Qt deletes the host as a
    // child in the page's base destructor, after the frame's own destructor body.
    auto* host = new TSettingsPageHost(root, list, dataFile, care, std::move(fileOps));
    auto* page = new THVANSettingsFrame(shell, root, *host, parent);
    host->SetPage(page);
    return page;
}
