/*
 * Pins down the rules of the task list, the status list and the cloud settings text. The task
 * tests cover names, fall-backs and positions, then replace the cloud factory with one that gives
 * a scripted reply. The status tests centre on Fix, which completes a list so that both the open
 * and the closed type have a default. The settings test reads and changes key=value pairs in one
 * string. The cloud factory is shared state and has to be put back after use.
 */
#include "ModelTestSupport.h"

#include "core/model/HourvaneCloudSettings.h"
#include "core/model/ModelErrors.h"

namespace {

using namespace hvtest;

TEST(HourvaneTaskList, Lookups)
{
    THourvaneTaskList list;
    EXPECT_EQ(list.DefaultTask(), nullptr);
    EXPECT_EQ(list.GetVAT("x"), 0);
    EXPECT_EQ(list.GetPrice("x"), 0);
    EXPECT_EQ(list.ObtainByName("x"), nullptr);

    THourvaneTask* a = list.Add("A");
    a->SetVAT(0.21);
    THourvaneTask* b = list.Add("B");
    b->SetVAT(0.09);
    b->SetIsDefault(true);
    b->SetPrice(80);
    b->SetTaskType(ttFixPrice);
    // An unknown name falls back to the default task, here B with 0.09. Once B loses that mark,
    // the first task steps in and the same call gives 0.21.
    EXPECT_EQ(list.GetVAT("C"), 0.09);
    EXPECT_EQ(list.GetVAT("a"), 0.21);
    EXPECT_EQ(list.GetPrice("b"), 80);
    EXPECT_EQ(list.GetPrice("C"), 0); // no fall-back for prices
    EXPECT_EQ(list.GetTaskType("B"), ttFixPrice);
    EXPECT_EQ(list.GetTaskType("C"), ttStandard);
    EXPECT_EQ(list.ObtainByName("C"), b);
    b->SetIsDefault(false);
    EXPECT_EQ(list.GetVAT("C"), 0.21);
    EXPECT_EQ(list.DefaultTask(), a);

    // Positions are given once and not renumbered.
    THourvaneTask* c = list.Add("C");
    EXPECT_EQ(c->Index(), 2);
    list.Delete("nothing");
    EXPECT_EQ(list.Count(), 3);
    list.Delete("a");
    EXPECT_EQ(list.Count(), 2);
    // A new position is the list size before the add: two tasks are left, so D gets 2.
    EXPECT_EQ(list.Add("D")->Index(), 2);
    EXPECT_EQ(list.GetByName("A"), nullptr);

    // Duplicates from old files: the first wins.
    THourvaneTask* dup = list.Add("b");
    dup->SetPrice(1);
    EXPECT_EQ(list.GetPrice("B"), 80);

    THourvaneTask copy;
    copy.Assign(*b);
    EXPECT_EQ(copy.Name(), QStringLiteral("B"));
    // Assign copies the name but not the position; B itself is at 1.
    EXPECT_EQ(copy.Index(), 0);
}

TEST(HourvaneTaskList, CloudCalls)
{
    // Answers add, update and delete with one number, which the tests treat as a new id when
    // positive and as a failure when negative.
    struct TCloud : THourvaneNullCloud
    {
        int32_t Reply = 0;
        int32_t AddTask(THourvaneTask&) override { return Reply; }
        int32_t UpdateTask(int64_t, THourvaneTask&) override { return Reply; }
        int32_t DeleteTask(int32_t) override { return Reply; }
    };
    int32_t reply = 0;
    // The lambda holds a reference to the local reply, so a later change reaches the next service
    // object it builds. For the same reason the factory must be removed before this test returns.
    SetHourvaneCloudFactory([&] {
        auto cloud = std::make_unique<TCloud>();
        cloud->Reply = reply;
        return cloud;
    });
    THourvaneTaskList list;
    reply = 812;
    THourvaneTask* t = list.AddNewToCloud("Design");
    EXPECT_EQ(t->dbID(), 812);
    // A task that already has an id may not be added again.
    EXPECT_THROW(list.AddToCloud(t), EAssertionFailed);
    reply = -4;
    EXPECT_FALSE(list.UpdateCloud(t));
    // This call needs an id, so the failed update above must have left 812 in place.
    EXPECT_FALSE(list.DeleteFromCloud(t));
    EXPECT_EQ(t->dbID(), 0); // cleared whatever the answer
    // Caught by hand because the start of the message is checked as well as the type.
    try {
        list.UpdateCloud(t);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Update cloud id must be available ("));
    }
    EXPECT_THROW(list.DeleteFromCloud(t), EAssertionFailed);
    // With the id cleared, adding is allowed again, and the refusal -4 is not stored as an id.
    EXPECT_FALSE(list.AddToCloud(t));
    EXPECT_EQ(t->dbID(), 0);
    SetHourvaneCloudFactory(nullptr);
    EXPECT_TRUE(list.AddToCloud(t)); // the null service: success, nothing stored
    EXPECT_EQ(t->dbID(), 0);
}

TEST(HourvaneStatusList, FixAndLookups)
{
    THourvaneStatusList list;
    EXPECT_EQ(list.GetDefaultStatusName(ptsClosed), QString());
    list.Fix();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Name(), QStringLiteral("Open"));
    EXPECT_TRUE(list[0]->IsDefault());
    EXPECT_EQ(list[1]->Name(), QStringLiteral("Closed"));
    EXPECT_EQ(list[1]->StatusType(), ptsClosed);
    EXPECT_TRUE(list[1]->IsDefault());

    THourvaneStatusList user;
    user.Add("To do");
    THourvaneStatus* billed = user.Add("Billed");
    billed->SetStatusType(ptsClosed);
    billed->SetIsDefault(true);
    // "To do" becomes the open default, while the closed default chosen by the user stays.
    user.Fix();
    EXPECT_EQ(user.Count(), 2);
    EXPECT_TRUE(user[0]->IsDefault());

    THourvaneStatusList closedOnly;
    closedOnly.Add("Done")->SetStatusType(ptsClosed);
    closedOnly.Add("Done")->SetStatusType(ptsClosed);
    // No open status exists, so Fix appends "Open" at the end. Of the two closed ones the first
    // becomes the default.
    closedOnly.Fix();
    ASSERT_EQ(closedOnly.Count(), 3);
    EXPECT_EQ(closedOnly[2]->Name(), QStringLiteral("Open"));
    EXPECT_TRUE(closedOnly[0]->IsDefault());
    EXPECT_FALSE(closedOnly[1]->IsDefault());
    EXPECT_EQ(closedOnly.GetByName("Done"), closedOnly[1]); // the later one
    // Status names are case-sensitive, unlike task names.
    EXPECT_EQ(closedOnly.GetByName("done"), nullptr);
    EXPECT_EQ(closedOnly.GetStatusType("nothing"), ptsOpen);
    EXPECT_EQ(closedOnly.GetDefaultStatus(ptsClosed), closedOnly[0]);

    // One of the two equal names goes, and the rest are renumbered, which tasks are not.
    closedOnly.Delete("Done");
    ASSERT_EQ(closedOnly.Count(), 2);
    EXPECT_EQ(closedOnly[0]->Index(), 0);
    EXPECT_EQ(closedOnly[1]->Index(), 1);
    EXPECT_EQ(closedOnly[1]->Name(), QStringLiteral("Open"));
    EXPECT_THROW(closedOnly.GetStatus(5), EListError);
}

TEST(HourvaneCloudSettings, Lines)
{
    THourvaneCloudSettings s = THourvaneCloudSettings::CreateAs("PriceOption=1;Invoicer=1");
    EXPECT_EQ(s.PriceOption(), poNone);
    // No UseTaskPrice key is given, so this is the value for a missing key.
    EXPECT_TRUE(s.UseTaskPrice());
    EXPECT_TRUE(s.Invoicer());
    EXPECT_EQ(s.PriceUsage(), puDefault);
    EXPECT_EQ(THourvaneCloudSettings::CreateAs("PRICEOPTION=1").PriceOption(), poNone);
    // A value that is not a number gives poPrice.
    EXPECT_EQ(THourvaneCloudSettings::CreateAs("PriceOption=x").PriceOption(), poPrice);
    THourvaneCloudSettings empty;
    empty.SetInvoicer(false);
    // Setting false writes the key out instead of leaving it absent.
    EXPECT_EQ(empty.CloudSettings(), QStringLiteral("Invoicer=0"));
    EXPECT_EQ(THourvaneCloudSettings::CreateAs(QString()).CloudSettings(), QString());
    THourvaneCloudSettings kept = THourvaneCloudSettings::CreateAs("Other=abc;PriceUsage=0;");
    // The value is replaced where it stands; the unknown key, the order and the closing semicolon
    // stay.
    kept.SetPriceUsage(puReadonly);
    EXPECT_EQ(kept.CloudSettings(), QStringLiteral("Other=abc;PriceUsage=1;"));
    EXPECT_TRUE(kept.UseTaskPrice());
}

} // namespace
