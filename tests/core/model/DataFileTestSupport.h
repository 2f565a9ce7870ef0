#pragma once

#include "RootTestSupport.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QString>

namespace hvdata {

// A fresh root on a fake clock, with the null popup and no signed-in cloud user.
class TRootTest : public hvtest::TRootFixture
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
};

} // namespace hvdata
