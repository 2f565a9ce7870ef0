#pragma once

#include "core/HourvaneCloudService.h"
#include "core/HourvaneUnit.h"
#include "core/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QString>

namespace hvdata {

// A fresh root on a fake clock, with the null popup and no signed-in cloud user.
class TRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        CloudAccountName().clear();
        SetHourvanePopupFactory(nullptr);
        Root = GetHourvane();
    }

    void TearDown() override
    {
        DestroyHourvane();
        CloudAccountName().clear();
        SetClock(nullptr);
    }

    // Ends the root and starts a fresh one, as a restart of the program does.
    THourvane* Restart()
    {
        DestroyHourvane();
        Root = GetHourvane();
        return Root;
    }

    THourvaneProject* AddProject(const QString& name, int32_t dbID = 0)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetUniqueName(name);
        project->SetdbID(dbID);
        return project;
    }

    // An activity of the project from Start lasting Minutes, with a task and a price.
    THourvaneActivity* AddActivity(THourvaneProject* project, double start, double minutes,
                                   const QString& task = QString(), double price = 0)
    {
        THourvaneActivity* activity = project->Activities().Add(true);
        activity->SetStartTime(start);
        activity->SetDuration(minutes / 1440.0);
        if (!task.isEmpty())
            activity->SetTaskName(task);
        activity->SetPrice(price);
        return activity;
    }

    TFakeClock Clock{EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0)};
    THourvane* Root = nullptr;
};

} // namespace hvdata
