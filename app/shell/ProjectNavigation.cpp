/*
 * Fills the navigation column with the project list, its menu and its filters, and ties them to a
 * project page that is made later. The constructor builds the list first, because the menu and the
 * filters work on it. MakePage then creates the page, gives it the list's current selection and
 * wires it to all three. Until that happens fPage is null, so the handlers test it before use.
 */
#include "app/shell/ProjectNavigation.h"

#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/ProjectPageWiring.h"
#include "core/model/HourvaneUnit.h"

#include <QBoxLayout>

TProjectNavigation::TProjectNavigation(THourvane& root, QWidget& window, QWidget& column)
    : QObject(&window), fRoot(root), fWindow(window)
{
    fList = new THourvaneListBox(root, &column);
    fList->setObjectName(QStringLiteral("lbProjects"));
    fList->SetGrouping(lbgCategory);
    // Start-stop, the menu and the order go to the project menu; the delete key to the page.
    connect(fList, &THourvaneListBox::SelectionChanged, this, [this] {
        if (fPage)
            fPage->ProjectSelected(fList->Selected());
    });
    fMenu = new THourvaneProjectMenu(root, &window);
    fMenu->ConnectProjectList(*fList);
    connect(fMenu, &THourvaneProjectMenu::CreateReportRequested, this,
            &TProjectNavigation::CreateReportRequested);
    connect(fMenu, &THourvaneProjectMenu::OrderChanged, this, [this] {
        // The page's own refresh takes the place of the plain refill once there is a page.
        if (fPage)
            fPage->Commands().RefreshProjectPage();
        else
            FillProjects();
        // Executing again brings the new order into a popup that is showing; a hidden one must not
        // be opened by a mere drop.
        if (fRoot.DA().Showing())
            fRoot.Execute();
    });
    fFilters = new TProjectListFilters(root, *fList, &window, &column);
    fFilters->OnRequestUpdate = [this] { Q_EMIT FillRequested(); };
    fFilters->OnFillNow = [this] { Q_EMIT FillNow(); };
    // The cast is unchecked: the column must already have a QVBoxLayout when it is passed in.
    auto* layout = static_cast<QVBoxLayout*>(column.layout());
    // The find box above the list, the filters below it, the list taking the height.
    layout->insertWidget(0, fFilters->FindPanel());
    layout->insertWidget(1, fList, 1);
    layout->insertWidget(2, fFilters->FilterPanel());
}

THourvaneProjectPage* TProjectNavigation::MakePage(IHourvaneShell& shell, QWidget* parent,
                                                   TStringIntList* widths,
                                                   std::function<const TImageList*()> timerImages,
                                                   std::function<TMainFormCloud*()> cloud)
{
    TProjectPageServices services;
    services.Dialogs = ProjectPageDialogs(fRoot, fWindow, std::move(cloud));
    services.TimerImages = std::move(timerImages);
    auto* page = new THourvaneProjectPage(shell, fRoot, std::move(services), parent);
    if (widths)
        page->Table().SetColumnWidths(widths);
    // A selection made before the page existed reached no page, so it is handed over here.
    page->Table().SetSelectedProject(fList->Selected());
    page->Table().SetEditingConnected(true);
    WireProjectPage(*page, fRoot, *fList, *fFilters, *fMenu);
    // Set only after the wiring, so a selection change raised during it is not passed to this page
    // by the constructor's handler.
    fPage = page;
    return page;
}

void TProjectNavigation::FillProjects()
{
    fFilters->FillProjects(nullptr);
}
