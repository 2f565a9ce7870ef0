#include "app/pages/project/ProjectRights.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

namespace {

// Every user type, with and without the right to invoice: what the page lets them do. A
// restricted user keeps only "Export" and, when invoiceable, "Make invoice"; with no project
// nothing is allowed.
TEST(ProjectHeaderTest, RightsTable)
{
    // H header, N notes, C close, I import/merge/move/copy, A add/delete/cells/past timer,
    // S status column, V show inactive.
    const struct
    {
        THourvaneUserType Type;
        const char* Allowed;
    } rows[] = {
        {utOwner, "HNCIASV"}, {utModerator, "HNCIASV"}, {utReadWrite, "NCIASV"},
        {utPersonal, "A"},    {utReadOnly, "V"},        {utRestricted, ""},
    };
    for (const auto& row : rows)
        for (const bool invoiceable : {false, true}) {
            const QString allowed = QString::fromLatin1(row.Allowed);
            const auto has = [&](char c) { return allowed.contains(QLatin1Char(c)); };
            TProjectRights expected;
            expected.EditHeader = has('H');
            expected.EditNotes = has('N');
            expected.CloseActivities = has('C');
            expected.Import = expected.MergeProjects = expected.MoveActivities =
                expected.CopyActivities = has('I');
            expected.AddDelete = expected.EditCells = expected.ToggleTimerInPast = has('A');
            expected.EditStatus = has('S');
            expected.ShowInactive = has('V');
            expected.Export = true;
            expected.MakeInvoice = invoiceable;
            EXPECT_EQ(ProjectRights(row.Type, invoiceable), expected)
                << int(row.Type) << " " << invoiceable;
        }
    EXPECT_EQ(ProjectRights(nullptr), TProjectRights());
    EXPECT_FALSE(NoProjectRights().Export);
}

// A project's rights come from its own user type and invoicing: a local project is its owner's;
// a read-only member of a cloud project may not invoice it.
TEST(ProjectHeaderTest, RightsOfAProject)
{
    DestroyHourvane();
    TFakeClock clock{EncodeDate(2025, 3, 4) + 0.5};
    SetClock(&clock);
    THourvane* root = GetHourvane();
    THourvaneProject* local = root->Projects().Add();
    THourvaneProject* cloud = root->Projects().Add();
    cloud->SetdbID(501);
    cloud->SetCloudOptions(coReadOnly);
    EXPECT_EQ(ProjectRights(local), ProjectRights(utOwner, local->IsInvoiceable()));
    EXPECT_TRUE(ProjectRights(local).EditHeader);
    EXPECT_EQ(ProjectRights(cloud), ProjectRights(utReadOnly, false));
    DestroyHourvane();
    SetClock(nullptr);
}

} // namespace
