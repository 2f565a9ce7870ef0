// The tree document's node: its children and the name index that keeps lookups fast, its
// structure operations, properties, typed slot access, typed readers and writers, and copies.

#include "core/storage/TreeFiler.h"

#include "core/storage/TreeFilerInternal.h"
#include "platform/Cp1252.h"
#include "platform/NumberText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Shared pieces

namespace {

// Below this many children a scan is as fast as any index.
constexpr uint32_t IndexThreshold = 8;

// Accessors that return a reference need an object that outlives the call; nodes without an extra
// block share this one.
const QString& EmptyString()
{
    static const QString empty;
    return empty;
}

const QStringList& EmptyList()
{
    static const QStringList empty;
    return empty;
}

// Folds A to Z and nothing else, so the result does not depend on the locale and accented letters
// keep their case.
char16_t FoldAZ(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Different lengths settle the answer at once, because folding maps one UTF-16 unit to exactly one
// unit.
bool FoldEqual(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (pa[i] != pb[i] && FoldAZ(pa[i]) != FoldAZ(pb[i]))
            return false;
    return true;
}

// "Key" with index 3 gives "Key[3]", the form that GetNodesMax takes apart again.
QString IndexedName(const QString& name, int index)
{
    return name + u'[' + QString::number(index) + u']';
}

[[noreturn]] void RaiseListIndex(int index)
{
    throw ListIndexError(index);
}

} // namespace

// False is an empty text, "0", or "no" and "false" in any A-Z case; every other text is true, "2"
// and "off" included.
bool TreeFilerTextToBoolean(QStringView text)
{
    if (text.isEmpty() || text == u"0")
        return false;
    return !FoldEqual(text, u"no") && !FoldEqual(text, u"false");
}

int32_t TreeFilerTextToInteger(QStringView text)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : 0;
}

double TreeFilerTextToDouble(QStringView text)
{
    return StoredTextToFloat(text);
}

// ---------------------------------------------------------------------------------------------
// The name index: children grouped by their name with A-Z folded, each group in child order.
// Exact lookups take the last exact match of the group, folded ones any member.

class TTreeFilerNodeIndex
{
public:
    using TGroup = QVarLengthArray<TTreeFilerNode*, 2>;

    // Must agree with TEqual: names that differ only in A-Z case have to hash alike, or they would
    // land in separate groups. That is why the folded unit is hashed, not the original.
    struct THash
    {
        size_t operator()(const QString& s) const noexcept
        {
            // FNV-1a over UTF-16 units, with its usual start value mixed with a seed that stays
            // fixed for the life of the process.
            uint64_t h = 1469598103934665603ULL ^ Seed();
            for (const QChar c : s) {
                h ^= FoldAZ(c.unicode());
                h *= 1099511628211ULL;
            }
            // Brings high bits down into the low ones, which matter most when the table picks a
            // bucket.
            return static_cast<size_t>(h ^ (h >> 29));
        }
        static uint64_t Seed() noexcept
        {
            static const uint64_t seed = QHashSeed::globalSeed();
            return seed;
        }
    };
    struct TEqual
    {
        bool operator()(const QString& a, const QString& b) const noexcept
        {
            return FoldEqual(a, b);
        }
    };

    // Appending keeps the group in child order only if the child is the last of its siblings, as
    // it is both in AppendChildSlow and when EnsureIndex walks the block from the front.
    void Add(TTreeFilerNode* child) { fGroups[child->Name()].append(child); }

    // Finds the group through the child's present name, so it has to run before a rename takes
    // effect. A child that is not indexed is ignored.
    void Remove(TTreeFilerNode* child) noexcept
    {
        const auto it = fGroups.find(child->Name());
        if (it == fGroups.end())
            return;
        TGroup& group = it->second;
        for (qsizetype i = group.size() - 1; i >= 0; --i) {
            if (group[i] == child) {
                group.remove(i);
                break;
            }
        }
        if (group.isEmpty())
            fGroups.erase(it);
    }

    // A renamed child keeps its place among its siblings: its new group is rebuilt in child
    // order, which costs one pass only when that group was not empty.
    void Renamed(TTreeFilerNode* child, TTreeFilerNode* const* items, uint32_t count)
    {
        // Expects the child to carry its new name already and to be gone from its old group. The
        // lookup creates the group when the name is new.
        TGroup& group = fGroups[child->Name()];
        if (group.isEmpty()) {
            group.append(child);
            return;
        }
        // Appending would be wrong here: if the child at position 1 takes the name of the one at
        // position 5, it must come first in the group, since lookups prefer the last member.
        group.clear();
        const QString& name = child->Name();
        for (uint32_t i = 0; i < count; ++i)
            if (items[i] == child || FoldEqual(items[i]->Name(), name))
                group.append(items[i]);
    }

    // The group may mix spellings: with "Key", "KEY", "Key" in child order, asking for "KEY" skips
    // the last member and returns the middle one.
    TTreeFilerNode* FindLast(const QString& name) const
    {
        const auto it = fGroups.find(name);
        if (it == fGroups.end())
            return nullptr;
        const TGroup& group = it->second;
        for (qsizetype i = group.size() - 1; i >= 0; --i)
            if (group[i]->Name() == name)
                return group[i];
        return nullptr;
    }

    TTreeFilerNode* FindLastFolded(const QString& name) const
    {
        const auto it = fGroups.find(name);
        return it == fGroups.end() || it->second.isEmpty() ? nullptr : it->second.back();
    }

private:
    std::unordered_map<QString, TGroup, THash, TEqual> fGroups;
};

// ---------------------------------------------------------------------------------------------
// Children

void TTreeFilerNode::ReserveChildren(uint32_t count)
{
    // Only grows, and to exactly the count asked for. The block may move, so pointers taken from
    // Items() earlier are invalid after this call.
    const uint32_t have = fNodes ? fNodes->capacity : 0;
    if (count <= have)
        return;
    // Child counts and positions are cast to int elsewhere, so the capacity must stay within that
    // range.
    if (count > static_cast<uint32_t>(INT32_MAX))
        throw std::bad_alloc();
    // The block is a header followed by the child pointers themselves.
    const size_t bytes =
        sizeof(TChildBlock) +
        sizeof(TTreeFilerNode*) * size_t(count); // NOLINT(bugprone-sizeof-expression)
    // With a null fNodes this acts as malloc. On failure realloc leaves the old block untouched,
    // and fNodes still points to it when the exception leaves.
    auto* block = static_cast<TChildBlock*>(std::realloc(fNodes, bytes));
    if (!block)
        throw std::bad_alloc();
    // A new block is raw memory, so its header is filled in here; a grown one keeps the count and
    // index that realloc copied.
    if (!fNodes) {
        block->count = 0;
        block->index = nullptr;
    }
    block->capacity = count;
    fNodes = block;
}

// Owns the child from the moment of the call: if no room can be made, the child is deleted before
// the exception goes on, so the caller must not free it again.
void TTreeFilerNode::AppendChildSlow(TTreeFilerNode* child)
{
    const uint32_t count = ChildCount();
    if (!fNodes || count == fNodes->capacity) {
        try {
            // Starts at 4 and then grows by half, giving capacities 4, 6, 9, 13, so that a long
            // run of appends copies the block rarely.
            ReserveChildren(count < 4 ? 4 : count + count / 2);
        } catch (...) {
            delete child;
            throw;
        }
    }
    child->fParent = this;
    fNodes->Items()[count] = child;
    fNodes->count = count + 1;
    if (fNodes->index) {
        try {
            fNodes->index->Add(child);
        } catch (...) {
            // The child is already in place, so the append still counts as done. A half-updated
            // index would give wrong answers, while a dropped one is rebuilt by a later lookup.
            DropIndex();
        }
    }
}

// Searches from the back, so a recently added child is found soonest; the cost is linear in the
// number of children.
int TTreeFilerNode::ChildPosition(const TTreeFilerNode* child) const noexcept
{
    TTreeFilerNode* const* items = ChildItems();
    for (int i = static_cast<int>(ChildCount()) - 1; i >= 0; --i)
        if (items[i] == child)
            return i;
    return -1;
}

// Hands the child with its whole subtree to the caller. Dropping the returned owner frees it,
// which is how DeleteNode and Remove work.
std::unique_ptr<TTreeFilerNode> TTreeFilerNode::DetachChildAt(uint32_t position)
{
    Q_ASSERT(fNodes && position < fNodes->count);
    TTreeFilerNode** items = fNodes->Items();
    TTreeFilerNode* child = items[position];
    // The index entry goes first, while the child's name and group still match.
    if (fNodes->index)
        fNodes->index->Remove(child);
    // Closes the gap by moving the later pointers down one place, so the order of the remaining
    // children is kept.
    std::copy(items + position + 1, items + fNodes->count, items + position);
    --fNodes->count;
    child->fParent = nullptr;
    return std::unique_ptr<TTreeFilerNode>(child);
}

// Iterative, so that no depth of nesting can exhaust the stack.
void TTreeFilerNode::FreeChildren() noexcept
{
    if (!fNodes)
        return;
    std::vector<TTreeFilerNode*> work;
    auto takeBlock = [&work](TTreeFilerNode* node) {
        TChildBlock* block = node->fNodes;
        // Cleared before the node itself is deleted: its destructor calls FreeChildren again,
        // finds no block and returns instead of recursing.
        node->fNodes = nullptr;
        if (!block)
            return;
        try {
            work.insert(work.end(), block->Items(), block->Items() + block->count);
        } catch (...) {
            // Out of memory while freeing: free these one by one the recursive way.
            for (uint32_t i = 0; i < block->count; ++i)
                delete block->Items()[i];
        }
        // The index holds plain pointers and owns no nodes, so it can go before the children on
        // the work list are deleted.
        delete block->index;
        std::free(block);
    };
    takeBlock(this);
    while (!work.empty()) {
        TTreeFilerNode* node = work.back();
        work.pop_back();
        takeBlock(node);
        delete node;
    }
}

// Overwrites fNodes without freeing it, so this node must have no block when called. The index
// travels inside the block and stays valid, because it depends on the children's names and not on
// their parent.
void TTreeFilerNode::TakeChildBlock(TTreeFilerNode& source) noexcept
{
    fNodes = source.fNodes;
    source.fNodes = nullptr;
    if (!fNodes)
        return;
    TTreeFilerNode** items = fNodes->Items();
    for (uint32_t i = 0; i < fNodes->count; ++i)
        items[i]->fParent = this;
}

TTreeFilerNodeIndex* TTreeFilerNode::EnsureIndex() const
{
    // With 8 children or fewer no index is built, but one left over from when there were more is
    // still kept up to date and is used. Null tells the caller to scan.
    if (!fNodes || fNodes->count <= IndexThreshold)
        return fNodes ? fNodes->index : nullptr;
    // Built on the first lookup past the threshold, so even a lookup on a const node may allocate
    // and change the block.
    if (!fNodes->index) {
        auto index = std::make_unique<TTreeFilerNodeIndex>();
        TTreeFilerNode** items = fNodes->Items();
        for (uint32_t i = 0; i < fNodes->count; ++i)
            index->Add(items[i]);
        // The block takes ownership only once all children are in; if an Add throws, the partial
        // index is freed and the node is unchanged.
        fNodes->index = index.release();
    }
    return fNodes->index;
}

void TTreeFilerNode::DropIndex() const noexcept
{
    if (fNodes && fNodes->index) {
        delete fNodes->index;
        fNodes->index = nullptr;
    }
}

// Among children with the same name the last one wins, both through the index and in the scan.
TTreeFilerNode* TTreeFilerNode::FindLastExact(const QString& name) const
{
    if (const TTreeFilerNodeIndex* index = EnsureIndex())
        return index->FindLast(name);
    TTreeFilerNode* const* items = ChildItems();
    for (int i = static_cast<int>(ChildCount()) - 1; i >= 0; --i)
        if (items[i]->Name() == name)
            return items[i];
    return nullptr;
}

// An exact match beats a folded one wherever it stands. With children "key" and "KEY", asking for
// "key" gives the first, and asking for "Key" gives the second, the last folded match.
TTreeFilerNode* TTreeFilerNode::FindReadSource(const QString& ident) const
{
    if (TTreeFilerNode* exact = FindLastExact(ident))
        return exact;
    if (const TTreeFilerNodeIndex* index = EnsureIndex())
        return index->FindLastFolded(ident);
    TTreeFilerNode* const* items = ChildItems();
    for (int i = static_cast<int>(ChildCount()) - 1; i >= 0; --i)
        if (FoldEqual(items[i]->Name(), ident))
            return items[i];
    return nullptr;
}

TTreeFilerNode* TTreeFilerNode::AppendNew(const QString& name)
{
    // While a bulk arena is set for the node pool, nodes come from it instead of the heap.
    std::unique_ptr<TTreeFilerNode> child(tBulkArena ? tBulkArena->New() : new TTreeFilerNode);
    child->fName = AcquireName(name, &name);
    // A new child takes over the parent's setting, so reads further down the tree store their
    // defaults in the same way.
    child->SetFlag(FlagStoreDefaults, StoreDefaults());
    // Released before the append, because AppendChildSlow deletes the child itself on failure and
    // two owners would free it twice.
    TTreeFilerNode* raw = child.release();
    AppendChild(raw);
    return raw;
}

// Takes over one reference to the handle passed in and releases the one the node held. The
// parent's index, if there is one, follows the change.
void TTreeFilerNode::ChangeName(TNameHandle name) noexcept
{
    if (name == fName || NameText(name) == NameText(fName)) {
        // The same text: the index, which groups by text, stays as it is.
        TNameHandle old = fName;
        fName = name;
        ReleaseName(old);
        return;
    }
    TTreeFilerNodeIndex* index = fParent && fParent->fNodes ? fParent->fNodes->index : nullptr;
    // The index finds the child by its current name, so removal must come before fName changes and
    // Renamed after it.
    if (index)
        index->Remove(this);
    TNameHandle old = fName;
    fName = name;
    ReleaseName(old);
    if (index) {
        try {
            index->Renamed(this, fParent->fNodes->Items(), fParent->fNodes->count);
        } catch (...) {
            // Keeps the function noexcept when memory runs out: the rename stands, and a later
            // lookup in the parent builds a new index.
            fParent->DropIndex();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TTreeFilerNode: life and structure

TTreeFilerNode::TTreeFilerNode() = default;

// Does not tell the parent, whose block would keep a dangling pointer. A node still in a tree has
// to leave through Remove, Extract or a DeleteNode call on its parent.
TTreeFilerNode::~TTreeFilerNode()
{
    FreeChildren();
    ReleaseName(fName);
    delete fExtra;
}

// Skips the search for an existing child, so names can repeat; lookups by that name then find the
// newest one.
TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name)
{
    return AppendNew(name);
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name, int index)
{
    return AppendNew(IndexedName(name, index));
}

// Matches the exact spelling and adds the child when there is none, so asking for "key" beside an
// existing "KEY" creates a second node.
TTreeFilerNode* TTreeFilerNode::GetNodeByName(const QString& name)
{
    if (TTreeFilerNode* found = FindLastExact(name))
        return found;
    return AppendNew(name);
}

TTreeFilerNode* TTreeFilerNode::GetNodeByIndex(int index) const
{
    // Raises for a bad index, whereas DeleteNode(int) answers the same case with false.
    if (index < 0 || static_cast<uint32_t>(index) >= ChildCount())
        RaiseListIndex(index);
    return ChildItems()[index];
}

TTreeFilerNode* TTreeFilerNode::GetNodes(const QString& name, int index)
{
    return GetNodeByName(IndexedName(name, index));
}

// Ignores A-Z case, unlike GetNodeByName: this can be true for "key" because of "KEY" while
// GetNodeByName would still add a node.
bool TTreeFilerNode::GetNodeExists(const QString& name) const
{
    return FindReadSource(name) != nullptr;
}

bool TTreeFilerNode::GetNodesExists(const QString& name, int index) const
{
    return GetNodeExists(IndexedName(name, index));
}

// Returns the highest index among children named like "Name[n]", or -1 if there are none. The name
// part must match in exact case.
int TTreeFilerNode::GetNodesMax(const QString& name) const
{
    int result = -1;
    const qsizetype prefixLength = name.size() + 1;
    TTreeFilerNode* const* items = ChildItems();
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        const QString& child = items[i]->Name();
        if (child.size() < prefixLength || !child.startsWith(name) ||
            child[prefixLength - 1] != u'[')
            continue;
        // The last character (the closing bracket) is dropped unseen.
        const qsizetype length = child.size() - prefixLength - 1;
        // For "Key" and the child "Key[12]", prefixLength is 4 and length is 7 - 4 - 1 = 2, which
        // selects "12". "Key[" gives -1 and "Key[]" gives 0, so both are passed over.
        int32_t value = 0;
        if (length > 0 && TryStrToInt(QStringView(child).mid(prefixLength, length), value) &&
            value > result)
            result = value;
    }
    return result;
}

TTreeFilerNode* TTreeFilerNode::FindNode(const QString& name) const
{
    return FindLastExact(name);
}

TTreeFilerNode* TTreeFilerNode::FindNodeNoCase(const QString& name) const
{
    return FindReadSource(name);
}

int TTreeFilerNode::NodeCount() const
{
    return static_cast<int>(ChildCount());
}

bool TTreeFilerNode::DeleteNode(const QString& name)
{
    TTreeFilerNode* child = FindLastExact(name);
    if (!child)
        return false;
    // The returned owner is a temporary, so the child and everything below it are freed at the end
    // of this statement.
    DetachChildAt(static_cast<uint32_t>(ChildPosition(child)));
    return true;
}

bool TTreeFilerNode::DeleteNode(int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= ChildCount())
        return false;
    DetachChildAt(static_cast<uint32_t>(index));
    return true;
}

// Does nothing for a node without a parent. Otherwise the node is destroyed during the call, and
// the caller must not use it afterwards.
void TTreeFilerNode::Remove()
{
    if (fParent)
        fParent->DetachChildAt(static_cast<uint32_t>(fParent->ChildPosition(this)));
    // the returned owner frees this node here
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Extract()
{
    // A node without a parent already belongs to someone else, so no second owner is handed out.
    if (!fParent)
        return nullptr;
    return fParent->DetachChildAt(static_cast<uint32_t>(fParent->ChildPosition(this)));
}

// Moves name, value slots, comment and attributes, but not the children, which callers move with
// TakeChildBlock. The source is left unnamed and without values.
void TTreeFilerNode::MoveContentFrom(TTreeFilerNode& source, bool takeStoreDefaults) noexcept
{
    // Read now, because the moves below overwrite the flags on both sides.
    const bool storeDefaults = takeStoreDefaults ? source.StoreDefaults() : StoreDefaults();
    TNameHandle name = source.fName;
    // The name reference moves along with the handle; clearing it keeps the source's destructor
    // from releasing it a second time.
    source.fName = nullptr;
    ChangeName(name);
    delete fExtra;
    fExtra = source.fExtra;
    source.fExtra = nullptr;
    // Where each node lives is no part of its content.
    const uint8_t pooled = Flags() & FlagPooled;
    const uint8_t sourcePooled = source.Flags() & FlagPooled;
    // The node's flags sit in the spare byte of fValue, so this move brings the source's flags
    // with it. The pooled bit belongs to the node's memory and is put back on both sides below.
    fValue = std::move(source.fValue);
    source.fValue = TText();
    fValue.SetSpare(static_cast<uint8_t>((Flags() & ~FlagPooled) | pooled));
    source.fValue.SetSpare(sourcePooled);
    SetFlag(FlagStoreDefaults, storeDefaults);
    Q_ASSERT((Flags() & FlagPooled) == pooled && (source.Flags() & FlagPooled) == sourcePooled);
}

// Gives this node the content and children of the other one while it keeps its own place in its
// parent. The caller's pointer is cleared on success and left alone when the call is refused.
void TTreeFilerNode::Replace(TTreeFilerNode*& node)
{
    if (!node)
        return;
    // The walk starts at this node, so it catches the node itself as well as its ancestors, whose
    // release would take this node down too.
    for (const TTreeFilerNode* p = this; p; p = p->fParent)
        if (p == node)
            throw ETreeFilerNodeError(
                QStringLiteral("A node cannot be replaced by itself or by a node above it"));
    // Taken out first: Node may be one of the children that are freed below.
    std::unique_ptr<TTreeFilerNode> owned = node->Extract();
    FreeChildren();
    TakeChildBlock(*node);
    MoveContentFrom(*node, true);
    node = nullptr;
}

// Appends the child at the end and returns it as a plain pointer. A node that is already a child
// of this one just moves to the end.
TTreeFilerNode* TTreeFilerNode::AdoptChild(std::unique_ptr<TTreeFilerNode> child)
{
    if (!child)
        return nullptr;
    // Checked before anything moves, so that a refusal leaves the tree as it was.
    for (const TTreeFilerNode* p = this; p; p = p->fParent) {
        if (p == child.get()) {
            // Still owned by whoever owns the tree; never freed twice.
            static_cast<void>(child.release());
            throw ETreeFilerNodeError(QStringLiteral("A node cannot adopt a node above it"));
        }
    }
    if (TTreeFilerNode* oldParent = child->fParent) {
        // Owned twice: let go of the parent's claim so that only this one remains.
        const int position = oldParent->ChildPosition(child.get());
        Q_ASSERT(position >= 0);
        static_cast<void>(oldParent->DetachChildAt(static_cast<uint32_t>(position)).release());
    }
    TTreeFilerNode* raw = child.release();
    AppendChild(raw);
    return raw;
}

void TTreeFilerNode::TakeChildrenFrom(TTreeFilerNode& source)
{
    if (&source == this || !source.fNodes || source.fNodes->count == 0)
        return;
    // Taking the children of an ancestor would make this node, or the branch holding it, its own
    // descendant.
    for (const TTreeFilerNode* p = fParent; p; p = p->fParent)
        if (p == &source)
            throw ETreeFilerNodeError(
                QStringLiteral("A node cannot take the children of a node above it"));
    // With no children here the whole block changes hands in one step, index included. An empty
    // block left from earlier use is freed first, since TakeChildBlock would overwrite its
    // pointer.
    if (ChildCount() == 0) {
        if (fNodes) {
            delete fNodes->index;
            std::free(fNodes);
            fNodes = nullptr;
        }
        TakeChildBlock(source);
        return;
    }
    const uint32_t count = source.fNodes->count;
    // All room is made before the first child moves, so running out of memory here leaves both
    // nodes with the children they had.
    ReserveChildren(ChildCount() + count);
    // The source block is released with a plain free further down, which would not delete the
    // index it points to.
    source.DropIndex();
    TTreeFilerNode** items = source.fNodes->Items();
    for (uint32_t i = 0; i < count; ++i)
        AppendChild(items[i]);
    std::free(source.fNodes);
    source.fNodes = nullptr;
}

void TTreeFilerNode::RemoveChilds()
{
    FreeChildren();
}

void TTreeFilerNode::RemoveEmptyChilds()
{
    // Works from the top down, judging a child before its own children are cleaned. If A has no
    // value and holds only an empty B, one call removes B and keeps A.
    std::vector<TTreeFilerNode*> work{this};
    while (!work.empty()) {
        TTreeFilerNode* node = work.back();
        work.pop_back();
        if (!node->fNodes)
            continue;
        // The index points to children that may be deleted below; a later lookup rebuilds it from
        // those that remain.
        node->DropIndex();
        TTreeFilerNode** items = node->fNodes->Items();
        const uint32_t count = node->fNodes->count;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            TTreeFilerNode* child = items[i];
            // Only values and children keep a node alive; one that has just a comment or
            // attributes is deleted.
            if (child->HasValue() || child->ChildCount() > 0) {
                // Packs the survivors to the front of the same block. kept never exceeds i, so no
                // pointer is overwritten before it has been read.
                items[kept++] = child;
                if (child->ChildCount() > 0)
                    work.push_back(child);
            } else {
                delete child;
            }
        }
        node->fNodes->count = kept;
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

const QString& TTreeFilerNode::Name() const
{
    return NameText(fName);
}

void TTreeFilerNode::SetName(const QString& name)
{
    // ChangeName takes over the reference acquired here and moves the node to its new group in the
    // parent's index.
    ChangeName(AcquireName(name, &name));
}

// Comment, attributes and the slots after the first live in a separate block, allocated on first
// need so that simple nodes stay small.
TTreeFilerNode::TExtra& TTreeFilerNode::Extra()
{
    if (!fExtra)
        fExtra = new TExtra;
    return *fExtra;
}

const QString& TTreeFilerNode::Comment() const
{
    return fExtra ? fExtra->comment : EmptyString();
}

void TTreeFilerNode::SetComment(const QString& comment)
{
    // Clearing a comment that cannot exist must not allocate the extra block.
    if (comment.isEmpty() && !fExtra)
        return;
    Extra().comment = IsTreeFilerStoredForm(comment) ? comment : TreeFilerStoredForm(comment);
}

// Allocates the extra block even if the caller only reads; the const overload does not.
QStringList& TTreeFilerNode::Attributes()
{
    return Extra().attributes;
}

const QStringList& TTreeFilerNode::Attributes() const
{
    return fExtra ? fExtra->attributes : EmptyList();
}

int TTreeFilerNode::ValueCount() const
{
    // Slot 0 lives in the node and later slots in fExtra->more, so two entries there make a count
    // of 3. Without the slot 0 flag the count is 0.
    if (!(Flags() & FlagHasSlot0))
        return 0;
    return 1 + (fExtra ? static_cast<int>(fExtra->more.size()) : 0);
}

const TTreeFilerNode::TText* TTreeFilerNode::SlotText(int index) const noexcept
{
    if (index < 0 || index >= ValueCount())
        return nullptr;
    // Slot 1 is more[0]. The range check above guarantees that fExtra exists for an index above 0.
    return index == 0 ? &fValue : &fExtra->more[index - 1];
}

// A slot can be counted and yet unset, as a gap is. Later slots mark this in their own spare byte;
// slot 0 needs a flag, because its spare byte holds the node's flags.
bool TTreeFilerNode::SlotSet(int index) const noexcept
{
    if (index < 0 || index >= ValueCount())
        return false;
    return index == 0 ? (Flags() & FlagSlot0Set) != 0 : fExtra->more[index - 1].Spare() != 0;
}

bool TTreeFilerNode::ItemExists(int index) const
{
    return SlotSet(index);
}

bool TTreeFilerNode::HasValue() const
{
    // Slots that are counted but unset do not make a value.
    if (Flags() & FlagSlot0Set)
        return true;
    if (fExtra)
        for (const TText& t : fExtra->more)
            if (t.Spare())
                return true;
    return false;
}

bool TTreeFilerNode::IsEmpty() const
{
    return !HasValue() && ChildCount() == 0;
}

QString TTreeFilerNode::StoredItem(int index) const
{
    const TText* text = SlotText(index);
    return text ? text->Stored() : QString();
}

// Makes slot Index exist (unset empty slots fill any gap) and marks it set.
TTreeFilerNode::TText& TTreeFilerNode::PrepareSlotSlow(int index)
{
    if (index < 0)
        RaiseListIndex(index);
    TExtra& extra = Extra();
    // Writing slot 3 on a node that has only slot 0 grows more to three entries: slots 1 and 2
    // stay unset and slot 3 is marked. The index must be above 0 here, since slot 0 is not in this
    // vector.
    if (extra.more.size() < static_cast<size_t>(index))
        extra.more.resize(static_cast<size_t>(index));
    // Makes the count cover the new slot. Slot 0 becomes part of it but still reads as unset if it
    // had no value.
    SetFlag(FlagHasSlot0, true);
    TText& text = fExtra->more[index - 1];
    text.SetSpare(1);
    return text;
}

void TTreeFilerNode::SetSlotStored(int index, const QString& stored)
{
    // Assign leaves the old text in place when it fails.
    PrepareSlot(index).Assign(stored);
}

void TTreeFilerNode::SetStoredItems(const QStringList& texts, const std::vector<bool>& set)
{
    ClearValues();
    // Runs from the last slot to the first, so the vector reaches its final size with the first
    // write instead of growing slot by slot.
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        // Entries missing from set count as set: three texts with {true, false} give slots 0 and 2
        // set and slot 1 unset.
        const bool isSet = static_cast<size_t>(i) >= set.size() || set[i];
        if (isSet) {
            SetSlotStored(static_cast<int>(i), texts[i]);
        } else {
            // An unset slot holds an empty text; only the count grows.
            PrepareSlot(static_cast<int>(i));
            // Preparing a slot marks it as set; this takes the mark back and leaves the slot in
            // the count.
            if (i == 0)
                SetFlag(FlagSlot0Set, false);
            else
                fExtra->more[i - 1].SetSpare(0);
        }
    }
}

void TTreeFilerNode::ClearValues()
{
    fValue.Clear();
    SetFlag(FlagHasSlot0 | FlagSlot0Set, false);
    // The extra block itself stays, because it also holds the comment and the attributes.
    if (fExtra)
        fExtra->more.clear();
}

// ---------------------------------------------------------------------------------------------
// Typed slot access

QString TTreeFilerNode::AsStringItem(int index) const
{
    // An unset slot is an error here, and the typed getters built on this one pass the exception
    // on. ReadTyped therefore asks ItemExists first.
    if (!SlotSet(index))
        throw ETreeFilerNodeError(
            QStringLiteral("Node %1 item %2 has no value").arg(Name()).arg(index));
    return SlotText(index)->Read();
}

void TTreeFilerNode::SetAsStringItem(int index, const QString& value)
{
    // Text already in stored form is kept as it is, which avoids a conversion and a second copy.
    if (IsTreeFilerStoredForm(value))
        SetSlotStored(index, value);
    else
        SetSlotStored(index, TreeFilerStoredForm(value));
}

bool TTreeFilerNode::AsBooleanItem(int index) const
{
    return TreeFilerTextToBoolean(AsStringItem(index));
}

void TTreeFilerNode::SetAsBooleanItem(int index, bool value)
{
    if (value)
        PrepareSlot(index).AssignInline("True", 4);
    else
        PrepareSlot(index).AssignInline("False", 5);
}

int32_t TTreeFilerNode::AsIntegerItem(int index) const
{
    return TreeFilerTextToInteger(AsStringItem(index));
}

void TTreeFilerNode::SetAsIntegerItem(int index, int32_t value)
{
    // Numbers are written straight into the slot: every key of a save is one, mostly.
    char digits[16];
    // The longest value, "-2147483648", has 11 characters, so the buffer always suffices. to_chars
    // writes no terminating NUL; the length comes from result.ptr.
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    PrepareSlot(index).AssignInline(digits, result.ptr - digits);
}

int64_t TTreeFilerNode::AsInt64Item(int index) const
{
    int64_t value = 0;
    // Text that is no number or does not fit gives 0, while an unset slot still throws.
    return TryStrToInt64(AsStringItem(index), value) ? value : 0;
}

void TTreeFilerNode::SetAsInt64Item(int index, int64_t value)
{
    SetSlotStored(index, QString::number(value));
}

double TTreeFilerNode::AsDoubleItem(int index) const
{
    return TreeFilerTextToDouble(AsStringItem(index));
}

void TTreeFilerNode::SetAsDoubleItem(int index, double value)
{
    char text[64];
    const int length = FloatToStoredChars(value, text);
    // Short texts go straight into the slot without a QString in between; longer ones take the
    // general path.
    if (length <= TText::InlineCapacity)
        PrepareSlot(index).AssignInline(text, length);
    else
        SetSlotStored(index, QString::fromLatin1(text, length));
}

QString TTreeFilerNode::AsWideStringItem(int index) const
{
    QString text = AsStringItem(index);
    // The marker is matched in exact case, and its 6 characters are cut off before decoding. Text
    // without it is returned unchanged.
    if (text.startsWith(QLatin1StringView("@Wide:")))
        return TreeFilerDecodeWide(QStringView(text).mid(6));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Typed writers and readers

namespace {

// Shared by the typed writers: an empty ident means the node itself, otherwise the child of that
// exact name, added if missing. The comment is replaced on each write, so passing an empty one
// clears it.
template <typename Setter>
void WriteValue(TTreeFilerNode* self, const QString& ident, const QString& comment, Setter&& set)
{
    TTreeFilerNode* target = ident.isEmpty() ? self : self->GetNodeByName(ident);
    target->SetComment(comment);
    set(target);
}

} // namespace

void TTreeFilerNode::WriteBool(const QString& ident, bool value, const QString& comment, int index)
{
    WriteValue(this, ident, comment, [&](TTreeFilerNode* t) { t->SetAsBooleanItem(index, value); });
}

void TTreeFilerNode::WriteInteger(const QString& ident, int32_t value, const QString& comment,
                                  int index)
{
    WriteValue(this, ident, comment, [&](TTreeFilerNode* t) { t->SetAsIntegerItem(index, value); });
}

void TTreeFilerNode::WriteInt64(const QString& ident, int64_t value, const QString& comment,
                                int index)
{
    WriteValue(this, ident, comment, [&](TTreeFilerNode* t) { t->SetAsInt64Item(index, value); });
}

void TTreeFilerNode::WriteDouble(const QString& ident, double value, const QString& comment,
                                 int index)
{
    WriteValue(this, ident, comment, [&](TTreeFilerNode* t) { t->SetAsDoubleItem(index, value); });
}

void TTreeFilerNode::WriteString(const QString& ident, const QString& value, const QString& comment,
                                 int index)
{
    WriteValue(this, ident, comment, [&](TTreeFilerNode* t) { t->SetAsStringItem(index, value); });
}

void TTreeFilerNode::WriteWideString(const QString& ident, const QString& value,
                                     const QString& comment, int index)
{
    // A U+00FF would read back as a line break, a NUL would vanish and a text starting with
    // the marker would be decoded: such texts take the wide form although they fit.
    const bool plain = FitsCp1252(value) && !value.contains(QChar(TreeFilerStoredLineBreak)) &&
                       !value.contains(QChar(0)) && !value.startsWith(QLatin1StringView("@Wide:"));
    WriteString(ident, plain ? value : TreeFilerEncodeWide(value), comment, index);
}

// Line i goes into slot i. An empty list writes nothing, so no node is created for it.
void TTreeFilerNode::WriteStrings(const QString& ident, const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        WriteString(ident, lines[i], QString(), static_cast<int>(i));
}

// Shared by the typed readers; get converts the slot's text and write stores the default. V is
// separate from T because some writers take the value by copy and others by const reference.
template <typename T, typename V>
T TTreeFilerNode::ReadTyped(const QString& ident, const T& def, int index,
                            T (TTreeFilerNode::*get)(int) const,
                            void (TTreeFilerNode::*write)(const QString&, V, const QString&, int))
{
    // Reading ignores A-Z case, but storing a default goes by exact name. If "KEY" lacks the slot,
    // reading "key" with StoreDefaults on adds a new child "key".
    const TTreeFilerNode* source = ident.isEmpty() ? this : FindReadSource(ident);
    if (source && source->ItemExists(index))
        return (source->*get)(index);
    // Decided by this node's flag, not the child's. The caller gets the default itself back, not a
    // value read from the slot.
    if (StoreDefaults())
        (this->*write)(ident, def, QString(), index);
    return def;
}

bool TTreeFilerNode::ReadBool(const QString& ident, bool def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsBooleanItem, &TTreeFilerNode::WriteBool);
}

int32_t TTreeFilerNode::ReadInteger(const QString& ident, int32_t def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsIntegerItem,
                     &TTreeFilerNode::WriteInteger);
}

int64_t TTreeFilerNode::ReadInt64(const QString& ident, int64_t def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsInt64Item, &TTreeFilerNode::WriteInt64);
}

double TTreeFilerNode::ReadDouble(const QString& ident, double def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsDoubleItem,
                     &TTreeFilerNode::WriteDouble);
}

QString TTreeFilerNode::ReadString(const QString& ident, const QString& def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsStringItem,
                     &TTreeFilerNode::WriteString);
}

QString TTreeFilerNode::ReadWideString(const QString& ident, const QString& def, int index)
{
    return ReadTyped(ident, def, index, &TTreeFilerNode::AsWideStringItem,
                     &TTreeFilerNode::WriteWideString);
}

// Changes nothing in the tree: a missing node gives an empty text and is not created.
QString TTreeFilerNode::ReadComment(const QString& ident) const
{
    const TTreeFilerNode* source = ident.isEmpty() ? this : FindReadSource(ident);
    return source ? source->Comment() : QString();
}

void TTreeFilerNode::ReadStrings(const QString& ident, QStringList& lines)
{
    lines.clear();
    // Adds the node when it is missing, even though this is a read; the count is then 0 and the
    // list stays empty.
    const TTreeFilerNode* source = ident.isEmpty() ? this : GetNodeByName(ident);
    const int count = source->ValueCount();
    // An unset slot inside the count gives an empty line, so line numbers match slot numbers. With
    // StoreDefaults on, that empty text is also written to the slot.
    for (int i = 0; i < count; ++i)
        lines.append(ReadString(ident, QString(), i));
}

// ---------------------------------------------------------------------------------------------
// Copying

// Name, comment, slots and attributes into a node that has none of its own yet.
void TTreeFilerNode::CopyContentTo(TTreeFilerNode& dest) const
{
    // ChangeName takes over one reference, and this node must keep its own, so another is acquired
    // first.
    RetainName(fName);
    dest.ChangeName(fName);
    // These two flags describe the destination and survive the copy; the remaining flags, which
    // say what slot 0 holds, come over with fValue.
    const uint8_t keep = dest.Flags() & (FlagStoreDefaults | FlagPooled);
    dest.fValue = fValue;
    dest.fValue.SetSpare(
        static_cast<uint8_t>((dest.Flags() & ~(FlagStoreDefaults | FlagPooled)) | keep));
    delete dest.fExtra;
    dest.fExtra = nullptr;
    // An extra block with nothing in it is not worth copying; the destination then does without
    // one.
    if (fExtra &&
        (!fExtra->comment.isEmpty() || !fExtra->attributes.isEmpty() || !fExtra->more.empty()))
        dest.fExtra = new TExtra(*fExtra);
}

// Copies of this node's children appended to Dest, depth-first without recursion.
void TTreeFilerNode::CopyChildrenInto(TTreeFilerNode& dest) const
{
    // Each pair is a node whose children still have to be copied and the copy that receives them.
    // Siblings are appended in one pass, so their order is kept whatever order the pairs are taken
    // in.
    std::vector<std::pair<const TTreeFilerNode*, TTreeFilerNode*>> work{{this, &dest}};
    while (!work.empty()) {
        const auto [source, target] = work.back();
        work.pop_back();
        const uint32_t count = source->ChildCount();
        if (count == 0)
            continue;
        // One allocation for the whole group of siblings, rather than repeated growth during the
        // appends.
        target->ReserveChildren(target->ChildCount() + count);
        TTreeFilerNode* const* items = source->ChildItems();
        for (uint32_t i = 0; i < count; ++i) {
            auto copy = std::make_unique<TTreeFilerNode>();
            // The setting comes from the destination and passes down level by level; CopyContentTo
            // leaves it alone.
            copy->SetFlag(FlagStoreDefaults, target->StoreDefaults());
            items[i]->CopyContentTo(*copy);
            TTreeFilerNode* raw = copy.release();
            target->AppendChild(raw);
            // Growing a block moves only the pointers in it, so raw stays valid while it waits on
            // the work list.
            if (items[i]->ChildCount() > 0)
                work.emplace_back(items[i], raw);
        }
    }
}

void TTreeFilerNode::AssignTo(TTreeFilerNode& dest) const
{
    // Built aside first: Dest may lie inside this tree or above this node.
    TTreeFilerNode copy;
    // Set before the children are copied, since they take their setting from this node.
    copy.SetStoreDefaults(dest.StoreDefaults());
    CopyContentTo(copy);
    CopyChildrenInto(copy);
    // If this node lies below Dest, it is destroyed here, so the lines that follow may use only
    // Dest and the copy.
    dest.FreeChildren();
    // Dest keeps its own StoreDefaults and its place in its parent, whose index is updated if the
    // name changes.
    dest.MoveContentFrom(copy, false);
    dest.TakeChildBlock(copy);
}

// Replaces only the children; Dest keeps its name, values, comment and attributes. As in AssignTo,
// the copy is complete before anything is freed, so a failure while copying leaves Dest as it was.
void TTreeFilerNode::CopyTo(TTreeFilerNode& dest) const
{
    TTreeFilerNode copy;
    copy.SetStoreDefaults(dest.StoreDefaults());
    CopyChildrenInto(copy);
    dest.FreeChildren();
    dest.TakeChildBlock(copy);
}

// ---------------------------------------------------------------------------------------------
// Streams, for both file forms

bool WriteWholeStream(QIODevice& stream, QByteArrayView bytes, QString* error)
{
    // A device may accept only part of the data: of 10 bytes it may take 4 and then be offered the
    // other 6. Empty input succeeds without touching the stream.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = stream.write(bytes.data() + written, bytes.size() - written);
        // Zero counts as failure along with -1, because a device that accepts nothing would keep
        // this loop running forever.
        if (n <= 0) {
            if (error)
                *error = QStringLiteral("Cannot write the stream: %1").arg(stream.errorString());
            return false;
        }
        written += static_cast<qsizetype>(n);
    }
    return true;
}
