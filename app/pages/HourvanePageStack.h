#pragma once

#include "controls/HourvanePage.h"
#include "controls/HourvaneShell.h"

#include <QStackedWidget>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TTreeFilerNode;

// The main window's pages, one showing at a time. The window fills the table of page types,
// their factories and their nodes of the data file; a page is made on its first visit and kept.
// Showing another page asks the current one to leave first. A page not made yet keeps its node
// as loaded, so a save writes it back unchanged and the page reads it when it is made.
class THourvanePageStack : public QStackedWidget
{
    Q_OBJECT

public:
    using TFactory = std::function<THourvanePage*(IHourvaneShell& shell, QWidget* parent)>;

    THourvanePageStack(IHourvaneShell& shell, QWidget* parent = nullptr);

    // KeysNode: the name of the page's own node of the data file; empty for none.
    void SetFactory(THVANPageType type, TFactory factory, const QString& keysNode = QString());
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

    // Before a save (and before a load, for the names): a made page's node becomes what it
    // writes now; a page not made yet leaves its entry as it is. Entries are added in table
    // order for the names Pages lacks.
    void WriteKeys(std::vector<TPageKeys>& pages) const;
    // After a load: each made page reads its node; the others read theirs when made.
    void ReadKeys(const std::vector<TPageKeys>& pages);

private:
    void ReadPageKeys(THVANPageType type) const;

    IHourvaneShell& fShell;
    std::map<THVANPageType, TFactory> fFactories;
    std::map<THVANPageType, QString> fKeysNodes;
    // The nodes of the last load by name; never changed, each page reads a copy.
    std::map<QString, std::shared_ptr<const TTreeFilerNode>> fLoadedKeys;
    std::map<THVANPageType, THourvanePage*> fPages;
    THVANPageType fCurrent = pptProject;
};
