/*
 * Finds the children of a tree node that are named as list items, such as "Task[0]" and "Task[1]",
 * and hands them out in index order whatever order the node holds them in. One strict name parser
 * decides what counts as an item, for reading as well as for removal. The readers share one sorted
 * list without duplicates and differ in whether missing indexes are closed up or padded with
 * nulls. Returned pointers still belong to the tree.
 */
#include "core/model/IndexedNodes.h"

#include "core/storage/TreeFiler.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The index of a child named exactly "Name[i]" (i in plain decimal, as "%s[%d]" writes it);
// -1 for any other name.
int ChildIndex(const QString& child, const QString& name,
               Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    // Position of the first digit: for "Task[12]" and the name "Task" it is 5, and the digits are
    // the 2 characters from there.
    const qsizetype first = name.size() + 1;
    if (child.size() < first + 2 || !child.startsWith(name, cs) || child[first - 1] != u'[' ||
        child.back() != u']')
        return -1;
    const QStringView digits = QStringView(child).mid(first, child.size() - first - 1);
    // Ten digits are enough for the largest int32_t and cannot overflow the int64_t sum below.
    // Refusing leading zeros leaves each index a single spelling, so "Task[01]" is no item.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0'))
        return -1;
    int64_t value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int>(value);
}

// The indexed children with their indexes, in index order, one per index.
std::vector<std::pair<int, TTreeFilerNode*>>
SortedIndexedChildren(const TTreeFilerNode& filer, const QString& name,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    struct TFound
    {
        int index;
        bool exact;
        TTreeFilerNode* node;
    };
    std::vector<TFound> found;
    for (int i = 0; i < filer.NodeCount(); ++i) {
        TTreeFilerNode* child = filer.GetNodeByIndex(i);
        const int index = ChildIndex(child->Name(), name, cs);
        if (index >= 0)
            found.push_back(
                {index, cs == Qt::CaseSensitive || child->Name().startsWith(name), child});
    }
    // Stable: of two children with one index the later one ends up last and is kept; an exact
    // name goes after a folded one, so it is the one kept.
    std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return a.index != b.index ? a.index < b.index : (!a.exact && b.exact);
    });
    std::vector<std::pair<int, TTreeFilerNode*>> result;
    result.reserve(found.size());
    // Equal indexes now stand side by side, so only the last of each run passes.
    for (size_t i = 0; i < found.size(); ++i)
        if (i + 1 == found.size() || found[i + 1].index != found[i].index)
            result.emplace_back(found[i].index, found[i].node);
    return result;
}

} // namespace

int IndexedChildIndex(const QString& child, const QString& name)
{
    return ChildIndex(child, name);
}

std::vector<std::pair<int, TTreeFilerNode*>>
IndexedChildEntries(const TTreeFilerNode& filer, const QString& name, Qt::CaseSensitivity cs)
{
    return SortedIndexedChildren(filer, name, cs);
}

std::vector<TTreeFilerNode*> IndexedChildren(const TTreeFilerNode& filer, const QString& name)
{
    std::vector<TTreeFilerNode*> result;
    for (const auto& [index, node] : SortedIndexedChildren(filer, name))
        result.push_back(node);
    return result;
}

std::vector<TTreeFilerNode*> IndexedChildrenWithGaps(const TTreeFilerNode& filer,
                                                     const QString& name)
{
    const auto children = SortedIndexedChildren(filer, name);
    // Caps the nulls over all gaps together, so that one huge index in a file cannot demand a huge
    // list.
    int64_t budget = static_cast<int64_t>(children.size()) + MaxExtraGapItems;
    std::vector<TTreeFilerNode*> result;
    int64_t next = 0;
    for (const auto& [index, node] : children) {
        // Indexes 0 and 3 give a gap of 3 - 1 = 2, hence two nulls between them. A gap beyond the
        // remaining budget gets no nulls at all, and from there on positions no longer match
        // indexes.
        const int64_t gap = index - next;
        if (gap > 0 && gap <= budget) {
            result.insert(result.end(), static_cast<size_t>(gap), nullptr);
            budget -= gap;
        }
        result.push_back(node);
        next = static_cast<int64_t>(index) + 1;
    }
    return result;
}

void RemoveIndexedChildren(TTreeFilerNode& filer, const QString& name, int from)
{
    // Backwards, as a deletion shifts the children after it. From must not be negative: other
    // names yield -1 and would then be deleted too.
    for (int i = filer.NodeCount() - 1; i >= 0; --i)
        if (ChildIndex(filer.GetNodeByIndex(i)->Name(), name) >= from)
            filer.DeleteNode(i);
}
