#pragma once

#include "controls/HourvaneShell.h"

#include <QStackedWidget>
#include <functional>
#include <map>

class THourvanePage;

// The main window's pages, one showing at a time. The window fills the table of page types
// and their factories; a page is made on its first visit and kept. Showing another page asks
// the current one to leave first.
class THourvanePageStack : public QStackedWidget
{
    Q_OBJECT

public:
    using TFactory = std::function<THourvanePage*(IHourvaneShell& shell, QWidget* parent)>;

    THourvanePageStack(IHourvaneShell& shell, QWidget* parent = nullptr);

    void SetFactory(THVANPageType type, TFactory factory);
    // Shows the page of Type (made now on its first visit), then initializes it. False, and
    // nothing changes, when the page showing refuses to leave or Type has no factory.
    bool ShowPage(THVANPageType type);
    // The page of Type when it was made; null otherwise.
    THourvanePage* Page(THVANPageType type) const;
    THourvanePage* CurrentPage() const;
    // The type shown; pptProject before the first page.
    THVANPageType CurrentType() const { return fCurrent; }
    // Each made page, in type order.
    std::vector<THourvanePage*> MadePages() const;

private:
    IHourvaneShell& fShell;
    std::map<THVANPageType, TFactory> fFactories;
    std::map<THVANPageType, THourvanePage*> fPages;
    THVANPageType fCurrent = pptProject;
};
