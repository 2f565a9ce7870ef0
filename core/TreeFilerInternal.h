#pragma once

// What the two file forms of the tree document share with the node itself. Not for use
// outside the tree document's own sources.

#include "core/TreeFiler.h"

#include <atomic>

struct TTreeFilerNode::TName
{
    std::atomic<int> refs{1};
    QString text;
};

struct TTreeFilerNode::TExtra
{
    QString comment;
    QStringList attributes;
    std::vector<TText> more; // slots 1..; the spare byte of each is its set flag
};

struct TTreeFilerNode::TChildBlock
{
    uint32_t count;
    uint32_t capacity;
    TTreeFilerNodeIndex* index;

    TTreeFilerNode** Items() noexcept { return reinterpret_cast<TTreeFilerNode**>(this + 1); }
};
