#pragma once

#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneProject.h"
#include "core/model/RootTestSupport.h"
#include "grid/GridDateTexts.h"
#include "reports/ReportBuilders.h"
#include "tests/TestSupport.h"
#include "tests/controls/MessageBoxTestSupport.h"

#include <QStringList>
#include <functional>
#include <ostream>

namespace hvtest {

// HV_UPDATE_GOLDEN set: the golden-file tests write what they made instead of comparing it.
inline bool UpdateGolden()
{
    return qEnvironmentVariableIsSet("HV_UPDATE_GOLDEN");
}

// A root with a few projects whose activities cover what the reports tell apart: two months,
// two users, open and closed statuses, fixed prices, an hours budget, a client, and a cloud
// project that hides its prices.
class TReportTest : public TRootFixture
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Root->SetCurrency(QStringLiteral("\u20AC"));
        Root->SetDecimalResolution(2);
        IncludeSeconds = false;

        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName(QStringLiteral("Acme"));
        client->SetContact(QStringLiteral("Ann Smith"));

        Alpha = AddProject(QStringLiteral("Alpha"));
        Alpha->SetClientNumber(client->Number());
        Add(Alpha, Day(2024, 3, 4) + Hours(9), 120, "Design", 50, "Open", "anna", "Sketches");
        Add(Alpha, Day(2024, 3, 5) + Hours(13), 90, "Design", 50, "Closed", "bob", "Review");
        Add(Alpha, Day(2024, 4, 2) + Hours(10), 60, "Support", 40, "Open", "anna", "Calls");
        THourvaneActivity* fixed =
            Add(Alpha, Day(2024, 3, 6) + Hours(8), 30, "Setup", 300, "Open", "anna", "Fixed");
        fixed->SetTaskType(ttFixPrice);
        THourvaneActivity* budget =
            Add(Alpha, Day(2024, 3, 1), 600, "Budget", 0, "Open", "anna", "Hours budget");
        budget->SetTaskType(ttBudget);

        Beta = AddProject(QStringLiteral("Beta"));
        {
            THourvaneCloudSettings settings = Beta->CloudSettings();
            settings.SetPriceOption(poNone);
            Beta->SetCloudSettings(settings);
        }
        Add(Beta, Day(2024, 3, 6) + Hours(14), 45, "Design", 80, "Open", "bob", "Hidden money");

        Options.Projects = {Alpha, Beta};
    }

    void TearDown() override
    {
        DestroyHourvane();
        SetClock(nullptr);
    }

    static double Day(int y, int m, int d) { return EncodeDate(y, m, d); }
    static double Hours(double h) { return h / 24.0; }

    THourvaneActivity* Add(THourvaneProject* project, double start, double minutes,
                           const char* task, double price, const char* status, const char* user,
                           const char* description)
    {
        THourvaneActivity* activity =
            AddActivity(project, start, minutes, QString::fromUtf8(task), price);
        activity->SetStatus(QString::fromUtf8(status));
        activity->SetUserName(QString::fromUtf8(user));
        activity->SetDescription(QString::fromUtf8(description));
        return activity;
    }

    // The headings and table titles of a document, in order ("#" marks a table).
    static QStringList Outline(const TReportDocument& document)
    {
        QStringList outline;
        for (const TReportObject& object : document.Objects())
            outline.append(object.Table ? QStringLiteral("#") + object.Table->TableTitle()
                                        : object.Heading.Text);
        return outline;
    }

    THourvaneProject* Alpha = nullptr;
    THourvaneProject* Beta = nullptr;
    TReportOptions Options;
};

// The desktop's opener as the pages take it: what they hand it ("<mime type> <file>"), and
// whether a program shows the file.
struct TRecordingOpener
{
    QStringList Opened;
    bool Viewer = true;
    std::function<bool(const QString&, const QString&)> Service()
    {
        return [this](const QString& fileName, const QString& mimeType) {
            Opened << mimeType + QLatin1Char(' ') + fileName;
            return Viewer;
        };
    }
};

} // namespace hvtest
