#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "platform/AppFolders.h"
#include "platform/Registry.h"
#include "reports/HourvaneTemplates.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/ReportView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace hvtest;

namespace {

// The page as a careful user meets it: long project and client names, attributes, week
// periods, a budget summary, a project without prices, many rows; drawn at 100 % and 200 % into
// HV_SHOT_DIR (or a temporary folder) and checked for what a picture shows wrong most often:
// nothing drawn at all.
class ReportsPageScreenshot : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Root->Invoices().SetUse(true);
        Alpha->SetName(QStringLiteral("Municipal infrastructure modernisation programme, phase "
                                      "two (northern district)"));
        Alpha->SetAttributesField(QStringLiteral("!priority;public sector;Q2"));
        Root->Clients()[0]->SetName(
            QStringLiteral("Acme Civil Engineering and Consulting Services International Ltd."));
        for (int i = 0; i < 160; ++i)
            Add(Alpha, Day(2024, 3, 1) + i * 0.37 + Hours(8), 45 + (i % 5) * 30,
                i % 3 ? "Design" : "Support", 50, i % 7 ? "Open" : "Closed", "anna",
                i % 4 ? "Drawings for the bridge approach, revision with the council's remarks"
                      : "Call");
        for (const char* task : {"Design", "Support", "Setup", "Budget", "Project management"})
            Root->Tasks().Add(QString::fromLatin1(task));
        for (const char* name : {"Internal", "Website relaunch", "Training"})
            AddProject(QString::fromLatin1(name));
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    // Draws the page at both ratios; every pixel by the page and not the background under it.
    void Shoot(QWidget& page, const QString& name)
    {
        hvtest::ShootAtBothRatios(page, name, Temp.path());
    }

    QTemporaryDir Temp;
    THourvaneIdleShell Shell;
};

} // namespace

TEST_F(ReportsPageScreenshot, WeeksBudgetAndManyRows)
{
    TReportFrame page(Shell, *Root, {});
    page.resize(1180, 780);
    page.show();
    page.InitializeFor(0);
    page.findChild<QComboBox*>(QStringLiteral("cbPeriodType"))->setCurrentIndex(2);
    page.findChild<QListWidget*>(QStringLiteral("clbOptions"))
        ->item(page.findChild<QListWidget*>(QStringLiteral("clbOptions"))->count() - 1)
        ->setCheckState(Qt::Checked);
    page.BuildReports();
    ASSERT_GT(page.Document().Count(), 10);
    Shoot(page, QStringLiteral("reports-page-weeks"));
    // Further down: the details with the budget summary.
    page.View().verticalScrollBar()->setValue(page.View().verticalScrollBar()->maximum());
    Shoot(page, QStringLiteral("reports-page-end"));
    EXPECT_LT(page.View().RowsPainted(), 80) << "only the rows in view are painted";
}

// A short window: the filter sections fold away from the bottom, the project list keeps room.
TEST_F(ReportsPageScreenshot, CollapsedSections)
{
    TReportFrame page(Shell, *Root, {});
    page.resize(1000, 520);
    page.show();
    page.InitializeFor(Alpha->Serial());
    page.BuildReports();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.height(), 520) << "the filters never hold the page taller";
    QListWidget* projects = page.findChild<QListWidget*>(QStringLiteral("clbProjects"));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("cbReportClient"))->isVisible());
    EXPECT_GE(projects->height(), 3 * projects->sizeHintForRow(0));
    Shoot(page, QStringLiteral("reports-page-collapsed"));
}

// "Print": the real preview in the report's place, the standard layout's first page drawn.
TEST_F(ReportsPageScreenshot, PrintPreview)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    TScopedExecutablePath program(folder.filePath(QStringLiteral("hourvane")));
    TScopedRegistryRoot registry(folder.filePath(QStringLiteral("registry")));
    ASSERT_TRUE(QDir().mkpath(TemplatesFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so"),
                            TemplatesFolder() + QStringLiteral("reportStandard.so")));
    RefreshDLLList();
    TReportPageServices services;
    services.MakePreview = [](QWidget* parent) -> std::unique_ptr<IReportPreview> {
        return std::make_unique<TPrintPreviewFrame>(parent);
    };
    {
        TReportFrame page(Shell, *Root, std::move(services));
        page.resize(1180, 780);
        page.show();
        page.InitializeFor(Alpha->Serial());
        page.BuildReports();
        page.Print();
        auto* frame = dynamic_cast<TPrintPreviewFrame*>(page.Preview());
        ASSERT_NE(frame, nullptr);
        frame->FinishRendering();
        EXPECT_TRUE(frame->LoadError().isEmpty()) << frame->LoadError().toStdString();
        EXPECT_GE(frame->PageCount(), 1);
        EXPECT_FALSE(page.View().isVisible());
        Shoot(page, QStringLiteral("reports-page-preview"));
    }
    RefreshDLLList();
}
