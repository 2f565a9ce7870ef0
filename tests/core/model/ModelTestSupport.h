#pragma once

#include "RootTestSupport.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <vector>

namespace hvtest {

// A tray popup that remembers what the model asked of it.
class TRecordingPopup : public THourvaneNullPopup
{
public:
    struct TQuestion
    {
        QString Header;
        QString Text;
        int32_t DataType = 0;
        TQuestionEvent OnResponse;
    };

    void Execute() override { ++ExecuteCount; }
    void ClearButtons() override { Buttons.clear(); }
    void AddButton(TProjectData* data) override { Buttons.push_back(data); }
    void ReAlign() override { ++ReAlignCount; }
    void RemoveProject(TProjectData* project) override { Removed.push_back(project); }
    void RefreshButtons() override { ++RefreshButtonsCount; }
    void RefreshHeader() override { ++RefreshHeaderCount; }
    bool AddQuestion(const QString& header, const QString& text, void*, int32_t dataType,
                     TQuestionEvent onResponse, int32_t) override
    {
        for (const TQuestion& q : Questions)
            if (q.DataType == dataType)
                return false;
        Questions.push_back({header, text, dataType, std::move(onResponse)});
        ++ReAlignCount;
        return true;
    }
    void WithdrawQuestion(int32_t dataType) override
    {
        for (auto q = Questions.begin(); q != Questions.end(); ++q)
            if (q->DataType == dataType) {
                Questions.erase(q);
                ++Withdrawn;
                return;
            }
    }
    // Clicks Yes or No on the oldest open question.
    void Answer(bool yes)
    {
        ASSERT_FALSE(Questions.empty());
        TQuestion q = Questions.front();
        Questions.erase(Questions.begin());
        void* data = nullptr;
        q.OnResponse(this, data, q.DataType, yes);
    }

    int ExecuteCount = 0;
    int Withdrawn = 0;
    int ReAlignCount = 0;
    int RefreshButtonsCount = 0;
    int RefreshHeaderCount = 0;
    std::vector<TProjectData*> Buttons;
    std::vector<TProjectData*> Removed;
    std::vector<TQuestion> Questions;
};

// A fresh root on a fake clock with a recording popup, for one test.
// A cloud service whose post either succeeds (the projects are sent: their changes and deleted
// activities are gone) or fails and leaves everything as it was; every project it is asked to
// post is logged as "name mode". As with the real service, the project's modified flag stays
// set after a post that went through.
class TPostCloud : public THourvaneNullCloud
{
public:
    TPostCloud(bool succeeds, QStringList& log) : fSucceeds(succeeds), fLog(log) {}
    int32_t Synchronize(const std::vector<THourvaneProject*>& projects,
                        THourvaneSyncMode mode) override
    {
        for (THourvaneProject* p : projects) {
            fLog << QStringLiteral("%1 %2").arg(p->Name()).arg(int(mode));
            if (!fSucceeds)
                return -4;
            p->Activities().Purge();
            for (THourvaneActivity* a : p->Activities())
                a->SetModifiedState(msUnchanged);
        }
        return 0;
    }

private:
    bool fSucceeds;
    QStringList& fLog;
};

class TModelTest : public TRootFixture
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        CloudAccountName().clear();
        CloudGlobalAttributes().clear();
        SetHourvanePopupFactory([this](THourvane&) {
            auto popup = std::make_unique<TRecordingPopup>();
            Popup = popup.get();
            return popup;
        });
        Root = GetHourvane();
        Root->OnChange = [this](THourvane*) { ++ChangeCount; };
        ProjectLogHook() = [this](const QString& message) { Log.append(message); };
    }

    void TearDown() override
    {
        DestroyHourvane();
        SetHourvanePopupFactory(nullptr);
        SetHourvaneCloudFactory(nullptr);
        ProjectLogHook() = nullptr;
        SetClock(nullptr);
    }

    static double Seconds(double s) { return s / 86400.0; }

    TRecordingPopup* Popup = nullptr;
    int ChangeCount = 0;
    QStringList Log;
};

} // namespace hvtest
