#pragma once

#include <QString>
#include <utility>
#include <vector>

class TTreeFilerNode;

// Lists are stored as children "Name[0]", "Name[1]", ... ("%s[%d]"). A damaged file may hold
// any index up to the largest integer, so every reader walks the children present once and
// never counts up to the largest index.

// The i of a child named exactly "Name[i]" (i in plain decimal, as "%s[%d]" writes it); -1 for
// any other name.
int IndexedChildIndex(const QString& child, const QString& name);

// The children "Name[i]" in index order; missing indexes are skipped, and of two children
// with one index the last counts.
std::vector<TTreeFilerNode*> IndexedChildren(const TTreeFilerNode& filer, const QString& name);

// The children "Name[i]" with their index i, in index order, one per index. With
// Qt::CaseInsensitive the name part matches with any case too (an exact match wins at its
// index), as the tree document's existence tests compare.
std::vector<std::pair<int, TTreeFilerNode*>>
IndexedChildEntries(const TTreeFilerNode& filer, const QString& name,
                    Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The same, with a null entry for every missing index of a gap in the numbering, for the
// lists that keep an empty item there. The empty items together never outnumber the children
// present by more than MaxExtraGapItems, so the list holds at most twice its children plus
// that many items; a gap that would pass this bound is closed up instead (its following
// children move down), whole, and a later small gap may still be kept.
inline constexpr int MaxExtraGapItems = 16;
std::vector<TTreeFilerNode*> IndexedChildrenWithGaps(const TTreeFilerNode& filer,
                                                     const QString& name);

// Removes every child "Name[i]" with i at or above From (left behind by a longer list).
void RemoveIndexedChildren(TTreeFilerNode& filer, const QString& name, int from);
