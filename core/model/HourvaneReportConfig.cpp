/*
 * Keeps saved report settings as named trees and fills the lists of cloud projects and messages. A
 * setter on a configuration stores the value, then reports through fList, whose ListedEvents asks
 * the root who is to hear it; without a list, or with a list that has no root, nothing is told.
 * Storing goes from the list to its entries, one "Config" node per position.
 */
#include "core/model/HourvaneReportConfig.h"

#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"

#include <algorithm>

namespace {

// The children of two nodes hold the same names, comments, attributes and values, in order.
bool SameTree(const TTreeFilerNode& a, const TTreeFilerNode& b)
{
    // The counts must match before the loops run, because both trees are then read by the same
    // positions.
    if (a.Name() != b.Name() || a.Comment() != b.Comment() || a.Attributes() != b.Attributes() ||
        a.ValueCount() != b.ValueCount() || a.NodeCount() != b.NodeCount())
        return false;
    for (int i = 0; i < a.ValueCount(); ++i)
        if (a.ItemExists(i) != b.ItemExists(i) || a.StoredItem(i) != b.StoredItem(i))
            return false;
    for (int i = 0; i < a.NodeCount(); ++i)
        if (!SameTree(*a.GetNodeByIndex(i), *b.GetNodeByIndex(i)))
            return false;
    return true;
}

} // namespace

// --- THourvaneReportConfig ---

void THourvaneReportConfig::Changed() const
{
    if (!fList)
        return;
    if (THourvaneEvents* events = fList->ListedEvents())
        events->NotifyReportConfigs();
}

void THourvaneReportConfig::SetName(const QString& value)
{
    if (fName == value)
        return;
    // The name is stored and the list's index dropped before anyone is told, so a listener that
    // looks up the new name does not meet an index built from the old one.
    fName = value;
    if (fList)
        fList->InvalidateIndex();
    Changed();
}

void THourvaneReportConfig::SetData(const TTreeFilerNode& data)
{
    // The copy is made before the comparison, so only what CopyTo carries over can count as a
    // change; fData stays untouched until a difference is found.
    auto next = std::make_unique<TTreeFilerNode>();
    data.CopyTo(*next);
    if (SameTree(*next, *fData))
        return;
    fData = std::move(next);
    Changed();
}

void THourvaneReportConfig::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(QStringLiteral("Name"), fName);
    fData->CopyTo(*filer.GetNodeByName(QStringLiteral("Data")));
}

void THourvaneReportConfig::ReadFromFiler(TTreeFilerNode& filer)
{
    // A missing "Name" keeps the current name, whereas a missing "Data" below empties the
    // settings.
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    if (const TTreeFilerNode* data = filer.FindNode(QStringLiteral("Data")))
        data->CopyTo(*fData);
    else
        fData->RemoveChilds();
}

// --- THourvaneReportConfigList ---

THourvaneEvents* THourvaneReportConfigList::ListedEvents() const
{
    return fHourvane ? fHourvane->ListEvents(this) : nullptr;
}

void THourvaneReportConfigList::Changed()
{
    THourvaneList<THourvaneReportConfig>::Changed();
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyReportConfigs();
}

THourvaneReportConfig* THourvaneReportConfigList::Add()
{
    return Add(std::make_unique<THourvaneReportConfig>());
}

void THourvaneReportConfigList::WriteToFiler(TTreeFilerNode& filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(*filer.GetNodes(QStringLiteral("Config"), i));
}

void THourvaneReportConfigList::ReadFromFiler(TTreeFilerNode& filer)
{
    // Opened before Clear so that the batch spans the emptying and every Add of the read.
    const TEventBatch batch(ListedEvents());
    Clear();
    for (TTreeFilerNode* node : IndexedChildrenWithGaps(filer, QStringLiteral("Config"))) {
        THourvaneReportConfig* config = Add();
        if (node) {
            config->ReadFromFiler(*node);
        } else {
            // A gap in the numbering reads as an empty configuration.
            TTreeFilerNode empty;
            config->ReadFromFiler(empty);
        }
    }
}

void THourvaneReportConfigList::Swap(THourvaneReportConfigList& other)
{
    // Extracts from the end and then reverses: A, B, C come out as C, B, A and are turned back to
    // A, B, C.
    auto takeAll = [](THourvaneReportConfigList& list) {
        std::vector<std::unique_ptr<THourvaneReportConfig>> items;
        while (list.Count() > 0)
            items.push_back(list.Extract(list[list.Count() - 1]));
        std::reverse(items.begin(), items.end());
        return items;
    };
    // Both lists are emptied before either is refilled. Swapping a list with itself therefore
    // leaves it as it was: theirs is empty and mine goes back in order.
    auto mine = takeAll(*this);
    auto theirs = takeAll(other);
    for (auto& item : theirs)
        Add(std::move(item));
    for (auto& item : mine)
        other.Add(std::move(item));
}

// --- THourvaneProjectInfoList ---

int THourvaneProjectInfoList::IndexOfID(int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)]->dbID == id)
            return i;
    return -1;
}

int THourvaneProjectInfoList::IndexOfName(const QString& project) const
{
    for (int i = 0; i < Count(); ++i)
        if (fItems[static_cast<size_t>(i)]->Name == project)
            return i;
    return -1;
}

// --- THourvaneMessageList ---

THourvaneMessage* THourvaneMessageList::Add(int32_t kind, int32_t id, double time,
                                            const QString& text)
{
    auto message = std::make_unique<THourvaneMessage>();
    message->Kind = kind;
    message->ID = id;
    message->Time = time;
    message->Text = text;
    return Add(std::move(message));
}

void THourvaneMessageList::AddItems(THourvaneMessageList& items)
{
    // With the list itself as source, the loop would append to the vector it is walking and the
    // final clear would drop every message.
    if (&items == this)
        return;
    fItems.reserve(fItems.size() + items.fItems.size());
    for (auto& message : items.fItems)
        fItems.push_back(std::move(message));
    // The moved-from entries are null pointers by now, so they must not stay in the source list.
    items.fItems.clear();
}
