#pragma once

#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QString>

namespace hvtest {

// The root of one test on a fake clock, and the projects and activities the tests build in
// it. The fixtures built on it start and end the root.
class TRootFixture : public ::testing::Test
{
protected:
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

} // namespace hvtest
