/*
 * Test doubles and a fixture for running the settings page without the main window or a real
 * cloud. The fixture builds the page over the shell, the model root and the host, and installs a
 * factory so that cloud calls made through it land in the recording cloud. Tests steer the outcome
 * by filling the function members of shell and host and the cloud's static lists, then read back
 * what was called. Those lists are shared by the whole process, so the fixture clears them before
 * each page is built.
 */
#pragma once

#include "app/pages/settings/HourvaneSettings.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneUnit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvtest {

// The window as far as the settings page asks it.
class TSettingsShell final : public THourvaneIdleShell
{
public:
    double LastSaveTime() const override { return SavedAt; }
    THVANPageType CurrentPage() const override { return pptConfig; }
    bool SaveNow(bool showErrors) override
    {
        // EXPECT rather than ASSERT, because this method returns a value: a mismatch fails the
        // test, yet the save still runs.
        EXPECT_TRUE(showErrors) << "the page's saves show their errors";
        return Save ? Save() : true;
    }
    double SavedAt = 0;
    // Unset: the save succeeds.
    std::function<bool()> Save;
};

// What only the window knows, answered by the test: each entry unset gives nothing (0, false,
// the program's data file name).
class TSettingsHost final : public ISettingsPageHost
{
public:
    QString DataFileName() const override
    {
        return GetDataFileName ? GetDataFileName() : THourvane::GetProjectFileName();
    }
    int ProjectGrouping() const override { return GetProjectGrouping ? GetProjectGrouping() : 0; }
    void SetProjectGrouping(int value) override
    {
        // Nothing is stored here: a value set is lost unless the test's function keeps it, and the
        // getter does not reflect it.
        if (PutProjectGrouping)
            PutProjectGrouping(value);
    }
    int UpdateUser() const override { return GetUpdateUser ? GetUpdateUser() : 0; }
    void SetUpdateUser(int value) override
    {
        if (PutUpdateUser)
            PutUpdateUser(value);
    }
    bool DebugVisible() const override { return false; }
    void SetDebugVisible(bool) override {}
    void WaitForSaves() override {}
    std::shared_ptr<TDataFileOps> FileOps() const override { return nullptr; }
    // Returns false without running the function it is given.
    bool RunRelocation(const std::function<bool()>&) override { return false; }
    bool QueryPriceChange(const QString&) override { return false; }

    std::function<QString()> GetDataFileName;
    std::function<int()> GetProjectGrouping;
    std::function<void(int)> PutProjectGrouping;
    std::function<int()> GetUpdateUser;
    std::function<void(int)> PutUpdateUser;
};

// The cloud as the task list calls it: every call recorded as "Add Name", "Update Name",
// "Delete 12"; Fail names the calls that answer with an error.
struct TRecordingCloud final : THourvaneCloud
{
    static QStringList& Calls()
    {
        static QStringList calls;
        return calls;
    }
    static QStringList& Fail()
    {
        static QStringList fail;
        return fail;
    }
    // Not reset by the fixture, so ids keep rising from test to test within one process; the first
    // successful add gives 101.
    static int& NextId()
    {
        static int id = 100;
        return id;
    }
    // Records the call even when it is to fail. The match is on the whole text: "Delete 12" in
    // Fail makes DeleteTask(12) return -1, while "Delete" alone matches nothing.
    int32_t Result(const QString& call)
    {
        Calls() << call;
        return Fail().contains(call) ? -1 : 0;
    }
    // The project calls succeed without being recorded, so Calls holds task calls only.
    int32_t SetProjectName(int32_t, const QString&) override { return 0; }
    int32_t SetProjectColor(THourvaneProject&) override { return 0; }
    int32_t SetProjectCloudAttr(THourvaneProject&) override { return 0; }
    int32_t UpdateTasks(int32_t, THourvaneTaskList&) override { return 0; }
    int32_t DeleteProject(int32_t) override { return 0; }
    int32_t Synchronize(const std::vector<THourvaneProject*>&, THourvaneSyncMode) override
    {
        return 0;
    }
    int32_t AddTask(THourvaneTask& task) override
    {
        const int32_t result = Result(QStringLiteral("Add ") + task.Name());
        // A failed add passes on its -1 and uses up no id.
        return result < 0 ? result : ++NextId();
    }
    int32_t UpdateTask(int64_t, THourvaneTask& task) override
    {
        return Result(QStringLiteral("Update ") + task.Name());
    }
    int32_t DeleteTask(int32_t taskID) override
    {
        return Result(QStringLiteral("Delete %1").arg(taskID));
    }
};

// A settings page over a fresh root with the recording cloud; questions come from the script.
struct TSettingsPageFixture
{
    TSettingsPageFixture()
    {
        DestroyHourvane();
        TRecordingCloud::Calls().clear();
        TRecordingCloud::Fail().clear();
        // Installed before the page exists. The factory gives each instance away, which is why the
        // lists are static.
        SetHourvaneCloudFactory([] { return std::make_unique<TRecordingCloud>(); });
        TMessageBox::SetNextAnswers({});
        Page = std::make_unique<THVANSettingsFrame>(Shell, *GetHourvane(), Host);
    }
    ~TSettingsPageFixture()
    {
        // The page goes first, since it was built on the root destroyed below.
        Page.reset();
        TMessageBox::EndScript();
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
    }
    TSettingsShell Shell;
    TSettingsHost Host;
    std::unique_ptr<THVANSettingsFrame> Page;
};

} // namespace hvtest
