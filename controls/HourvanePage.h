#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class IHourvaneShell;
class TTreeFilerNode;

// The page contract lies in the control kit, below every library that holds screens: pages of
// app/, reports/ui/ and cloud/ui/ derive from it, and the window's page stack makes them all.

// A page's own node of the data file: a child of the document under the page's node name.
struct TPageKeys
{
    QString Name;
    // Null: nothing to write (no such node was read and the page was not made).
    std::shared_ptr<TTreeFilerNode> Node;
};

// A page of the main window: one screen of the page stack. The window makes it on its first
// visit and keeps it; what the page asks of the window goes through IHourvaneShell.
class THourvanePage : public QWidget
{
    Q_OBJECT

public:
    // Name: the page's given name, its objectName.
    THourvanePage(IHourvaneShell& shell, const QString& name, QWidget* parent = nullptr);

    // Each time the page is shown: refill from the model.
    virtual void Initialize() {}
    // Before another page is shown: commits pending edits. False refuses (an edit that cannot
    // be committed, told to the user by the page) and the page stays.
    virtual bool Leave() { return true; }

    // The page's own node of the data file, named in the page table: ReadKeys gets a copy of
    // the node as loaded, when a file held one (as the page is made, and after each later load);
    // WriteKeys an empty node before every save. The node may be old or edited by hand: read
    // each key with a default.
    virtual void ReadKeys(TTreeFilerNode& node) { Q_UNUSED(node); }
    virtual void WriteKeys(TTreeFilerNode& node) const { Q_UNUSED(node); }

protected:
    IHourvaneShell& Shell() const { return fShell; }

private:
    IHourvaneShell& fShell;
};
