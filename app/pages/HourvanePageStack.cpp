#include "app/pages/HourvanePageStack.h"

#include "app/pages/HourvanePage.h"

THourvanePageStack::THourvanePageStack(IHourvaneShell& shell, QWidget* parent)
    : QStackedWidget(parent), fShell(shell)
{
    setObjectName(QStringLiteral("pnlPages"));
}

void THourvanePageStack::SetFactory(THVANPageType type, TFactory factory)
{
    fFactories[type] = std::move(factory);
}

bool THourvanePageStack::ShowPage(THVANPageType type)
{
    THourvanePage* current = CurrentPage();
    THourvanePage* page = Page(type);
    if (!page) {
        const auto factory = fFactories.find(type);
        if (factory == fFactories.end() || !factory->second)
            return false;
    }
    if (current && current != page && !current->Leave())
        return false;
    if (!page) {
        page = fFactories[type](fShell, this);
        fPages[type] = page;
        addWidget(page);
    }
    fCurrent = type;
    setCurrentWidget(page);
    page->Initialize();
    return true;
}

THourvanePage* THourvanePageStack::Page(THVANPageType type) const
{
    const auto it = fPages.find(type);
    return it == fPages.end() ? nullptr : it->second;
}

THourvanePage* THourvanePageStack::CurrentPage() const
{
    return count() > 0 ? Page(fCurrent) : nullptr;
}

std::vector<THourvanePage*> THourvanePageStack::MadePages() const
{
    std::vector<THourvanePage*> pages;
    for (const auto& [type, page] : fPages)
        pages.push_back(page);
    return pages;
}
