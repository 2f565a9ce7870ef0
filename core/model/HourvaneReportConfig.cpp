#include "core/model/HourvaneReportConfig.h"

#include "core/model/IndexedNodes.h"

#include <algorithm>

// --- THourvaneReportConfig ---

void THourvaneReportConfig::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(QStringLiteral("Name"), fName);
    fData->CopyTo(*filer.GetNodeByName(QStringLiteral("Data")));
}

void THourvaneReportConfig::ReadFromFiler(TTreeFilerNode& filer)
{
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    if (const TTreeFilerNode* data = filer.FindNode(QStringLiteral("Data")))
        data->CopyTo(*fData);
    else
        fData->RemoveChilds();
}

// --- THourvaneReportConfigList ---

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
    auto takeAll = [](THourvaneReportConfigList& list) {
        std::vector<std::unique_ptr<THourvaneReportConfig>> items;
        while (list.Count() > 0)
            items.push_back(list.Extract(list[list.Count() - 1]));
        std::reverse(items.begin(), items.end());
        return items;
    };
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
    if (&items == this)
        return;
    fItems.reserve(fItems.size() + items.fItems.size());
    for (auto& message : items.fItems)
        fItems.push_back(std::move(message));
    items.fItems.clear();
}
