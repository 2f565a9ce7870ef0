#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class THourvaneProject;
class THourvaneTask;
class THourvaneTaskList;

// The mode of a synchronisation; the model only passes it on.
enum THourvaneSyncMode : uint8_t
{
    smFull,
    smChanges,
    smPost
};

// The cloud synchronisation service as the model needs it. One object per call, made through
// the installed factory and freed afterwards. Every call returns 0 for success and a negative
// code for an error; none lets an exception reach the caller. Without the cloud subsystem the
// null service stands in: every call succeeds and changes nothing.
class THourvaneCloud
{
public:
    virtual ~THourvaneCloud() = default;
    virtual int32_t SetProjectName(int32_t projectID, const QString& projectName) = 0;
    virtual int32_t SetProjectColor(THourvaneProject& project) = 0;
    virtual int32_t SetProjectCloudAttr(THourvaneProject& project) = 0;
    virtual int32_t UpdateTasks(int32_t projectID, THourvaneTaskList& taskList) = 0;
    virtual int32_t DeleteProject(int32_t projectID) = 0;
    // Synchronous; merges the reply into the model on the calling (main) thread.
    virtual int32_t Synchronize(const std::vector<THourvaneProject*>& projects,
                                THourvaneSyncMode mode) = 0;
    // A positive reply is the new cloud id, stored into the task's dbID and returned.
    virtual int32_t AddTask(THourvaneTask& task) = 0;
    virtual int32_t UpdateTask(int64_t projectID, THourvaneTask& task) = 0;
    virtual int32_t DeleteTask(int32_t taskID) = 0;
};

class THourvaneNullCloud : public THourvaneCloud
{
public:
    int32_t SetProjectName(int32_t, const QString&) override { return 0; }
    int32_t SetProjectColor(THourvaneProject&) override { return 0; }
    int32_t SetProjectCloudAttr(THourvaneProject&) override { return 0; }
    int32_t UpdateTasks(int32_t, THourvaneTaskList&) override { return 0; }
    int32_t DeleteProject(int32_t) override { return 0; }
    int32_t Synchronize(const std::vector<THourvaneProject*>&, THourvaneSyncMode) override
    {
        return 0;
    }
    int32_t AddTask(THourvaneTask&) override { return 0; }
    int32_t UpdateTask(int64_t, THourvaneTask&) override { return 0; }
    int32_t DeleteTask(int32_t) override { return 0; }
};

// The cloud subsystem installs its factory at start-up; an empty one gives the null service.
using THourvaneCloudFactory = std::function<std::unique_ptr<THourvaneCloud>()>;
void SetHourvaneCloudFactory(THourvaneCloudFactory factory);
// Never null.
std::unique_ptr<THourvaneCloud> CreateHourvaneCloud();

// Runs one call of a fresh service object; an exception that escapes the service gives -1.
int32_t CallHourvaneCloud(const std::function<int32_t(THourvaneCloud&)>& call);

// Module values of the cloud subsystem that the model reads: the signed-in user's name and
// the ";"-separated global attributes of the last synchronisation.
QString& CloudAccountName();
QString& CloudGlobalAttributes();
