#include "app/shell/SettingsPageWiring.h"

#include "app/datafile/MainFormDataFile.h"
#include "app/dialogs/HourvaneQueryPriceChange.h"
#include "app/dialogs/HourvaneRelocateFormUnit.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/HourvaneMainForm.h"

#include <QObject>

namespace {

// The window as the settings page asks it; a child of the page, so it goes with it.
class TSettingsPageHost final : public QObject, public ISettingsPageHost
{
public:
    TSettingsPageHost(THourvaneMainForm& window, std::shared_ptr<TDataFileOps> fileOps)
        : fWindow(window), fFileOps(std::move(fileOps))
    {
    }
    void SetPage(QWidget* page)
    {
        fPage = page;
        setParent(page);
    }

    QString DataFileName() const override { return fWindow.ProjectFileName(); }
    int ProjectGrouping() const override
    {
        return fWindow.ProjectList() ? static_cast<int>(fWindow.ProjectList()->Grouping()) : 0;
    }
    void SetProjectGrouping(int value) override
    {
        if (fWindow.ProjectList())
            fWindow.ProjectList()->SetGrouping(static_cast<THourvaneListBoxGrouping>(value));
    }
    int UpdateUser() const override { return fWindow.UpdateUser(); }
    void SetUpdateUser(int value) override { fWindow.SetUpdateUser(value); }
    bool DebugVisible() const override { return fWindow.DebugVisible(); }
    void SetDebugVisible(bool value) override { fWindow.SetDebugVisible(value); }
    void WaitForSaves() override { fWindow.DataFile().WaitForSaves(); }
    std::shared_ptr<TDataFileOps> FileOps() const override { return fFileOps; }
    bool RunRelocation(const std::function<bool()>& save) override
    {
        return ExecuteRelocation(fPage, save, fFileOps);
    }
    bool QueryPriceChange(const QString& taskName) override
    {
        return ExecuteQueryPriceChange(fPage, taskName);
    }

private:
    THourvaneMainForm& fWindow;
    std::shared_ptr<TDataFileOps> fFileOps;
    QWidget* fPage = nullptr;
};

} // namespace

THVANSettingsFrame* MakeSettingsPage(IHourvaneShell& shell, THourvane& root,
                                     THourvaneMainForm& window,
                                     std::shared_ptr<TDataFileOps> fileOps, QWidget* parent)
{
    auto* host = new TSettingsPageHost(window, std::move(fileOps));
    auto* page = new THVANSettingsFrame(shell, root, *host, parent);
    host->SetPage(page);
    return page;
}
