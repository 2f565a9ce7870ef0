/*
 * Keeps maps of factories, node names and made pages, keyed by page type, beside the stacked
 * widget that shows them. ShowPage is where pages are made, so SetFactory must have run for a type
 * before its first visit. Loaded nodes wait in fLoadedKeys, and ReadPageKeys hands them to a page
 * either right after it is made or when ReadKeys brings a new load.
 */
#include "app/pages/HourvanePageStack.h"

#include "controls/HourvanePage.h"
#include "core/storage/TreeFiler.h"

#include <algorithm>
#include <exception>

THourvanePageStack::THourvanePageStack(IHourvaneShell& shell, QWidget* parent)
    : QStackedWidget(parent), fShell(shell)
{
    setObjectName(QStringLiteral("pnlPages"));
}

void THourvanePageStack::SetFactory(THVANPageType type, TFactory factory, const QString& keysNode)
{
    fFactories[type] = std::move(factory);
    fKeysNodes[type] = keysNode;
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
    // The target is known to exist or to have a factory by now, so a type that cannot be shown
    // never makes the current page leave. Showing the current page again skips Leave but still
    // runs Initialize.
    if (current && current != page && !current->Leave())
        return false;
    if (!page) {
        page = fFactories[type](fShell, this);
        fPages[type] = page;
        addWidget(page);
        // Before Initialize, so that the page starts with its loaded values.
        ReadPageKeys(type);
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

void THourvanePageStack::WriteKeys(std::vector<TPageKeys>& pages) const
{
    for (const auto& [type, name] : fKeysNodes) {
        if (name.isEmpty())
            continue;
        auto entry = std::find_if(pages.begin(), pages.end(),
                                  [&name](const TPageKeys& page) { return page.Name == name; });
        // Inserting may move the vector's storage, so entry takes the iterator that insert
        // returns.
        if (entry == pages.end())
            entry = pages.insert(pages.end(), TPageKeys{name, nullptr});
        if (const THourvanePage* page = Page(type)) {
            // A fresh node replaces the pointer instead of being written into the old one, which
            // fLoadedKeys may share since the last ReadKeys.
            auto node = std::make_shared<TTreeFilerNode>();
            page->WriteKeys(*node);
            entry->Node = std::move(node);
        }
    }
}

void THourvanePageStack::ReadKeys(const std::vector<TPageKeys>& pages)
{
    // A name missing from this load loses its earlier node; a made page of that name then keeps
    // its present values.
    fLoadedKeys.clear();
    for (const TPageKeys& page : pages)
        if (!page.Name.isEmpty() && page.Node)
            fLoadedKeys[page.Name] = page.Node;
    for (const auto& [type, page] : fPages)
        ReadPageKeys(type);
}

void THourvanePageStack::ReadPageKeys(THVANPageType type) const
{
    THourvanePage* page = Page(type);
    const auto name = fKeysNodes.find(type);
    if (!page || name == fKeysNodes.end())
        return;
    const auto loaded = fLoadedKeys.find(name->second);
    if (loaded == fLoadedKeys.end())
        return;
    // A copy: the page's readers may write defaults, and the node as loaded stays for the saves.
    TTreeFilerNode node;
    loaded->second->CopyTo(node);
    try {
        page->ReadKeys(node);
    } catch (const std::exception&) {
        // A hand-edited node the page cannot read: the page keeps the values it had, and its
        // next save writes them.
    }
}
