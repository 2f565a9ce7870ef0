#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

class IHourvaneShell;
class QWidget;
class TImageList;
class TProjectListFilters;
class TStringIntList;
class THourvane;
class THourvaneListBox;
class THourvaneProjectMenu;
class THourvaneProjectPage;
class TMainFormCloud;

// The project page's side of the window: in the navigation column the find box, the project
// list with its menu and the filter panel below it; the project page, made by the page table on
// its first visit with the program's dialogs and wired to the list, the menu and the filters.
// The list's selection shows on the page, and a drop's new order on the page and in the popup.
class TProjectNavigation : public QObject
{
    Q_OBJECT

public:
    // Window: the dialogs' parent; Column: the navigation column, whose layout the find box,
    // the list and the filters go into above what it holds.
    TProjectNavigation(THourvane& root, QWidget& window, QWidget& column);

    THourvaneListBox& List() const { return *fList; }
    THourvaneProjectMenu& Menu() const { return *fMenu; }
    TProjectListFilters& Filters() const { return *fFilters; }
    // The project page once it is made (and when it is the window's own, not a test's).
    THourvaneProjectPage* Page() const { return fPage; }

    // The page table's factory of the project page. Widths: the stored column widths (not
    // owned); TimerImages: the running row's frames; Cloud: the window's cloud side once made.
    THourvaneProjectPage* MakePage(IHourvaneShell& shell, QWidget* parent, TStringIntList* widths,
                                   std::function<const TImageList*()> timerImages,
                                   std::function<TMainFormCloud*()> cloud);
    // The list refilled by the filters, at once.
    void FillProjects();

Q_SIGNALS:
    // The filters ask for a refill a moment later (the window's deferred refresh).
    void FillRequested();
    // A refill at once, cancelling the deferred one.
    void FillNow();
    // The project menu's "Create Report" for a project.
    void CreateReportRequested(int64_t projectSerial);

private:
    THourvane& fRoot;
    QWidget& fWindow;
    THourvaneListBox* fList = nullptr;
    THourvaneProjectMenu* fMenu = nullptr;
    TProjectListFilters* fFilters = nullptr;
    QPointer<THourvaneProjectPage> fPage;
};
