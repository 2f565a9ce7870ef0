#include "cloud/HourvaneCloud.h"

#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneTask.h"

// The operations for each change a user makes to a cloud project or its tasks: one short
// synchronous exchange each, through the service's client.

namespace {

void WriteTaskJSON(const THourvaneTask& task, TJSON& js)
{
    js.WriteInteger(QStringLiteral("id"), task.dbID());
    js.WriteString(QStringLiteral("name"), task.Name());
    js.WriteDouble(QStringLiteral("price"), task.Price());
    js.WriteBoolean(QStringLiteral("isdefault"), task.IsDefault());
    js.WriteInteger(QStringLiteral("tasktype"), task.TaskType());
    js.WriteDouble(QStringLiteral("vat"), task.VAT());
    js.WriteDouble(QStringLiteral("exprice"), 0);
}

std::unique_ptr<TJSON> TaskToJSON(const THourvaneTask& task)
{
    auto js = TJSON::CreateAs(vkObject);
    WriteTaskJSON(task, *js);
    return js;
}

} // namespace

int32_t THourvaneCloudService::SetProjectName(int32_t projectID, const QString& projectName)
{
    return Guarded([&] { return rest->setProjectName(projectID, projectName); });
}

int32_t THourvaneCloudService::SetProjectColor(THourvaneProject& project)
{
    return Guarded([&] {
        return rest->setProjectColor(project.dbID(), static_cast<int32_t>(project.Color()));
    });
}

int32_t THourvaneCloudService::SetProjectCloudAttr(THourvaneProject& project)
{
    return Guarded([&] { return rest->setProjectAttr(project.dbID(), project.Attributes()); });
}

int32_t THourvaneCloudService::UpdateTasks(int32_t projectID, THourvaneTaskList& taskList)
{
    return Guarded([&] {
        TJSON tasks;
        tasks.SetIntegerArray({});
        for (int i = 0; i < taskList.Count(); ++i)
            tasks.Add(TaskToJSON(*taskList.Task(i)));
        return rest->updateTasks(projectID, tasks);
    });
}

int32_t THourvaneCloudService::DeleteProject(int32_t projectID)
{
    return Guarded([&] { return rest->deleteProject(projectID); });
}

int32_t THourvaneCloudService::AddTask(THourvaneTask& task)
{
    return Guarded([&] {
        auto js = TaskToJSON(task);
        const int32_t result = rest->addTask(*js);
        if (result > 0)
            task.SetdbID(result);
        return result;
    });
}

int32_t THourvaneCloudService::UpdateTask(int64_t projectID, THourvaneTask& task)
{
    return Guarded([&] {
        auto js = TaskToJSON(task);
        return rest->updateTask(projectID, *js);
    });
}

int32_t THourvaneCloudService::DeleteTask(int32_t taskID)
{
    return Guarded([&] { return rest->deleteTask(taskID); });
}
