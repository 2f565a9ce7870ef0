// The shared names of the tree document's nodes, and the one check every name goes through.

#include "core/storage/TreeFilerInternal.h"

// Names are shared: a document has a few dozen distinct key names repeated over thousands of
// nodes. A small per-thread cache of recent names lets nodes share one copy without any lock.
struct TTreeFilerNode::TNameCache
{
    static constexpr size_t Size = 1024;
    TNameHandle slots[Size] = {};
    ~TNameCache();
};

TTreeFilerNode::TNameCache::~TNameCache()
{
    for (auto& slot : slots)
        ReleaseName(slot);
}

thread_local TTreeFilerNode::TNameCache TTreeFilerNode::tNameCache;

namespace {

// Names are short: a plain loop beats a call to a general comparison.
bool SameUnits(const QString& a, QStringView b)
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return false;
    return true;
}

} // namespace

TTreeFilerNode::TNameCache& TTreeFilerNode::NameCache() noexcept
{
    return tNameCache;
}

bool TTreeFilerNode::HashName(QStringView name, uint64_t& hash) noexcept
{
    uint64_t h = NameHashSeed;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (IsTreeFilerBreak(u))
            return false;
        h = NameHashStep(h, u);
    }
    hash = h;
    return true;
}

TTreeFilerNode::TNameHandle TTreeFilerNode::AcquireName(QStringView text, const QString* shared)
{
    if (text.isEmpty())
        return nullptr;
    uint64_t hash = 0;
    if (!HashName(text, hash))
        throw ETreeFilerNodeError(TreeFilerInvalidNameMessage());
    return AcquireName(tNameCache, text, hash, shared);
}

TTreeFilerNode::TNameHandle TTreeFilerNode::AcquireName(TNameCache& cache, QStringView text,
                                                        uint64_t hash, const QString* shared)
{
    // List items ("Activity[17]") are named once each: caching them would only push the
    // recurring key names out.
    if (text.back() == u']') {
        TName* name = new TName;
        name->text = shared ? *shared : text.toString();
        return name;
    }
    TName*& slot = cache.slots[(hash ^ (hash >> 32)) & (TNameCache::Size - 1)];
    if (slot && SameUnits(slot->text, text)) {
        RetainName(slot);
        return slot;
    }
    TName* name = new TName;
    name->text = shared ? *shared : text.toString();
    name->refs.store(2, std::memory_order_relaxed); // the caller's and the cache's
    ReleaseName(slot);
    slot = name;
    return name;
}

// A name is shared by every node that holds it and by the cache; its text never changes
// after it was made (a rename takes another name), so a holder may keep its address.
void TTreeFilerNode::RetainName(TNameHandle name) noexcept
{
    if (name) {
        Q_ASSERT(name->refs.load(std::memory_order_relaxed) > 0);
        name->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

void TTreeFilerNode::ReleaseName(TNameHandle name) noexcept
{
    if (!name)
        return;
    Q_ASSERT(name->refs.load(std::memory_order_relaxed) > 0);
    if (name->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete name;
}

const QString& TTreeFilerNode::NameText(TNameHandle name) noexcept
{
    static const QString empty;
    return name ? name->text : empty;
}
