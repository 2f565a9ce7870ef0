#pragma once

#include "core/storage/TreeFiler.h"

#include <QString>
#include <vector>

namespace hvtest {

// Everything a tree holds, one line per node, for comparing trees in tests: depth, name,
// comment, attribute lines, slots (stored text, "-" for an unset slot), StoreDefaults.
inline QString DumpTree(const TTreeFilerNode& root)
{
    QString out;
    std::vector<std::pair<const TTreeFilerNode*, int>> work{{&root, 0}};
    while (!work.empty()) {
        const auto [node, depth] = work.back();
        work.pop_back();
        out += QString(depth, u' ') + u'[' + node->Name() + u']';
        if (!node->Comment().isEmpty())
            out += u" #" + node->Comment();
        for (const QString& a : node->Attributes())
            out += u" @" + a;
        for (int i = 0; i < node->ValueCount(); ++i)
            out += node->ItemExists(i) ? u" =" + node->StoredItem(i) : QStringLiteral(" -");
        if (node->StoreDefaults())
            out += u" !";
        out += u'\n';
        for (int i = node->NodeCount() - 1; i >= 0; --i)
            work.emplace_back(node->NodeByIndex(i), depth + 1);
    }
    return out;
}

} // namespace hvtest
