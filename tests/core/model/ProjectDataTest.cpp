/*
 * Pins what default-constructed TProjectTotals and TProjectData objects answer, so that a project
 * class which overrides none of these getters reads as idle, local and without tasks.
 */
#include "core/model/ProjectData.h"

#include <gtest/gtest.h>

namespace {

TEST(ProjectData, BaseReadsAsAnIdleLocalProject)
{
    TProjectTotals totals;
    EXPECT_EQ(totals.GetTotalStr(ptlDefault), QStringLiteral("none"));
    EXPECT_EQ(totals.GetTotalStr(ptlCompact), QStringLiteral("none"));
    EXPECT_EQ(totals.GetTotalStr(ptlNone), QStringLiteral("none"));

    TProjectData data;
    EXPECT_FALSE(data.GetActive());
    EXPECT_FALSE(data.GetArchived());
    EXPECT_FALSE(data.GetCloud());
    EXPECT_EQ(data.GetColor(), 0x008000u);
    EXPECT_EQ(data.GetFlags(), nullptr);
    EXPECT_EQ(data.GetImage(true), nullptr);
    QStringList tasks;
    EXPECT_FALSE(data.GetTaskList(tasks));
    // The same index gives the regular family in one table and the light one in the other.
    EXPECT_EQ(FontFaceNames[ftCalibriLight], std::string("Calibri"));
    EXPECT_EQ(LightFontFaceNames[ftCalibriLight], std::string("Calibri Light"));
}

} // namespace
