/*
 * Checks that report configs survive a trip through a TTreeFilerNode, and how the catalogue,
 * message and user lists find or hand over their items. The first test fills a list, writes it to
 * a filer and reads it into a second list that already holds an entry. The second test stays in
 * memory and compares lookups, pointers and setting texts.
 */
#include "core/model/HourvaneReportConfig.h"

#include <gtest/gtest.h>

namespace {

TEST(HourvaneReportConfigTest, DataChildrenTravelInOrderAndNodeValuesDoNot)
{
    THourvaneReportConfigList list;
    THourvaneReportConfig* config = list.Add();
    config->SetName(QStringLiteral("Monthly"));
    config->Data().WriteString(QStringLiteral("B"), QStringLiteral("second"));
    config->Data().WriteInteger(QStringLiteral("A"), 7);
    config->Data().GetNodeByName(QStringLiteral("A"))->WriteBool(QStringLiteral("Deep"), true);
    // A value on the Data node itself, as opposed to its children, is expected to get lost:
    // HasValue() is false after reading.
    config->Data().SetAsString(QStringLiteral("on the node itself"));
    list.Add()->SetName(QStringLiteral("Weekly"));

    TTreeFilerNode filer;
    list.WriteToFiler(filer);
    ASSERT_TRUE(filer.NodeExists(QStringLiteral("Config[1]")));

    THourvaneReportConfigList read;
    // Reading must replace what the list held; if "stale" survived, the count would be 3 instead
    // of 2.
    read.Add()->SetName(QStringLiteral("stale"));
    read.ReadFromFiler(filer);
    ASSERT_EQ(read.Count(), 2);
    const THourvaneReportConfig* monthly = read.GetByName(QStringLiteral("MONTHLY"));
    ASSERT_NE(monthly, nullptr);
    ASSERT_EQ(monthly->Data().NodeCount(), 2);
    EXPECT_EQ(monthly->Data().NodeByIndex(0)->Name(), QStringLiteral("B"));
    EXPECT_EQ(monthly->Data().NodeByIndex(1)->Name(), QStringLiteral("A"));
    EXPECT_EQ(monthly->Data().NodeByIndex(1)->AsInteger(), 7);
    EXPECT_TRUE(monthly->Data().NodeByIndex(1)->ReadBool(QStringLiteral("Deep"), false));
    EXPECT_FALSE(monthly->Data().HasValue());
    EXPECT_EQ(read[1]->Data().NodeCount(), 0);
    // "weekly" collides with "Weekly" because case is ignored here, and the result keeps the
    // spelling of the caller.
    EXPECT_EQ(read.GetUniqueName(QStringLiteral("weekly")), QStringLiteral("weekly (1)"));

    // Writing again replaces the children instead of adding to them.
    list.WriteToFiler(filer);
    EXPECT_EQ(filer.NodeByIndex(0)->FindNode(QStringLiteral("Data"))->NodeCount(), 2);
}

TEST(HourvaneReportConfigTest, CloudLists)
{
    THourvaneProjectInfoList catalogue;
    THourvaneProjectInfo* alpha = catalogue.Add();
    alpha->Name = QStringLiteral("Alpha");
    alpha->dbID = 12;
    EXPECT_EQ(catalogue.IndexOfName(QStringLiteral("alpha")), -1);
    EXPECT_EQ(catalogue.IndexOfName(QStringLiteral("Alpha")), 0);
    EXPECT_EQ(catalogue.IndexOfID(12), 0);
    EXPECT_EQ(catalogue.IndexOfID(13), -1);

    THourvaneMessageList source;
    for (int i = 0; i < 3; ++i)
        source.Add(1, i, 45000 + i, QStringLiteral("message %1").arg(i));
    THourvaneMessageList target;
    target.Add(0, 99, 1, QStringLiteral("earlier"));
    // Kept to prove that AddItems moves the objects: target[1] is this same pointer and the source
    // ends up empty.
    const THourvaneMessage* first = source[0];
    target.AddItems(source);
    EXPECT_EQ(source.Count(), 0);
    ASSERT_EQ(target.Count(), 4);
    EXPECT_EQ(target[1], first);
    EXPECT_EQ(target[3]->Text, QStringLiteral("message 2"));

    THourvaneProjectUserList users;
    THourvaneProjectUser* user = users.Add();
    user->SetName(QStringLiteral("anna"));
    user->SetCloudSettings(QStringLiteral("PRICEOPTION=1;Other=x"));
    // The key is matched whatever its case, while the text comes back unchanged.
    EXPECT_EQ(users.User(0)->PriceOption(), poNone);
    EXPECT_TRUE(users.User(0)->UseTaskPrice());
    EXPECT_EQ(users.User(0)->CloudSettings(), QStringLiteral("PRICEOPTION=1;Other=x"));
}

} // namespace
