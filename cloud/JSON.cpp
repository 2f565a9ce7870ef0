/*
 * Holds one JSON node, its child list and the tree around them. A scalar keeps its value as text,
 * or as a bare integer whose text is made when asked for; arrays and objects keep their children
 * in list order, each knowing its parent and position. Lookups by name go through a sorted index
 * that the first Find builds and that adding, deleting and renaming then keep up to date, so even
 * const calls can write to a node. Nodes and list blocks come from the heap or from the arena of
 * their tree, and deletion and moving must respect which.
 */
#include "cloud/JSON.h"

#include "cloud/JSONArena.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

// The node itself: values, lists, the name index, the typed readers and writers. Its text
// forms are read in JSONReader.cpp and written in JSONWriter.cpp.

namespace {

// The sign of the result gives the order, which both the index sort and its binary search rely on.
// A name that is the start of another comes first: "ab" before "abc".
int CompareNames(QStringView a, QStringView b)
{
    // Qt's case folding is the same under every locale: "ID" finds "id" under tr_TR too. Names
    // are nearly always ASCII, where folding is A-Z to a-z; from the first other character on
    // Qt compares the rest, as it would have compared the whole.
    const char16_t* p = a.utf16();
    const char16_t* q = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = p[i];
        char16_t d = q[i];
        if (c == d && c < 0x80)
            continue;
        // The OR tests both characters at once. One non-ASCII side is enough to leave the fast
        // path, since such a character may fold to an ASCII one.
        if ((c | d) >= 0x80)
            return a.sliced(i).compare(b.sliced(i), Qt::CaseInsensitive);
        if (c >= u'A' && c <= u'Z')
            c += 32;
        if (d >= u'A' && d <= u'Z')
            d += 32;
        if (c != d)
            return c - d;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Sign and decimal digits only, the whole text.
bool ReadDecimal(const QString& text, int64_t& value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign is no number.
    if (i == n)
        return false;
    return DecimalDigitsToInt64(text.utf16() + i, n - i, negative, value);
}

// The texts of small numbers, made once and shared: a request of many activity records repeats
// ids, kinds and flags, and each would otherwise take a text of its own.
constexpr int64_t kSharedNumbers = 1024;
// Returns either a shared text or spare, so spare must outlive the use of the result.
// MakeNumberText compares addresses to learn which of the two it got.
const QString& NumberText(int64_t value, QString& spare)
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(kSharedNumbers);
        for (int64_t i = 0; i < kSharedNumbers; ++i)
            t.push_back(QString::number(i));
        return t;
    }();
    if (value >= 0 && value < kSharedNumbers)
        return texts[static_cast<size_t>(value)];
    // Digits written straight into a text of their length: the general number formatting
    // costs more than the one allocation.
    char16_t digits[20];
    // The digits are filled in from the end of the buffer backwards, lowest first. For -1500 that
    // writes 0, 0, 5, 1, leaving first at the 1; the length is then 4 digits plus 1 for the sign.
    char16_t* first = std::end(digits);
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit in
    // the signed type.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--first = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const qsizetype length = std::end(digits) - first + (value < 0 ? 1 : 0);
    spare = QString(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(spare.data());
    if (value < 0)
        *out++ = u'-';
    std::copy(first, std::end(digits), out);
    return spare;
}

// to = from as a copy and a swap, which inline where the assignment is a call: a request of
// many records sets millions of texts.
void Share(QString& to, const QString& from)
{
    QString(from).swap(to);
}

} // namespace

void TJSON::Raise(const char* message)
{
    throw EJSONException(QString::fromLatin1(message));
}

// Booleans are stored as these two shared texts, so a boolean node costs no text of its own and
// reads as 1 or 0 through the integer readers.
const QString& TJSON::BooleanText(bool value)
{
    static const QString one = QStringLiteral("1");
    static const QString zero = QStringLiteral("0");
    return value ? one : zero;
}

// ---------------------------------------------------------------------------------------------
// TJSONTree

static_assert(alignof(TJSON) <= alignof(void*) && sizeof(TJSON) % alignof(void*) == 0);

// The root that owns the arena of its tree.
class TJSONTree final : public TJSON
{
public:
    // The fArenaRoot flag is what lets operator delete and Arena cast a plain TJSON pointer to
    // this class, so it may be set on no other type.
    explicit TJSONTree(TJSONValueKind kind)
    {
        fKind = kind;
        fHasList = kind == vkArray || kind == vkObject;
        fArenaRoot = true;
    }
    TJSONTree(const TJSONTree&) = delete;
    TJSONTree& operator=(const TJSONTree&) = delete;
    // The nodes go before the memory they live in.
    ~TJSONTree() { Clear(); }

    // As a member of the derived class it is destroyed before the base's fList. That is why the
    // destructor empties the list itself: otherwise the children would be destroyed in memory
    // already released.
    TJSONArena fArena;
};

// With a destroying delete the language does not run the destructor first. The flags can therefore
// still be read here, and each branch has to run the destructor that fits the node.
void TJSON::operator delete(TJSON* node, std::destroying_delete_t)
{
    // The destructor still runs, to release texts and lists, but the node's bytes belong to the
    // arena and are given back with it.
    if (node->fInArena) {
        // AddNew makes plain nodes only: no other destructor to look up.
        node->~TJSON();
        return;
    }
    // Destroying the node as a TJSONTree is what releases the arena as well.
    if (node->fArenaRoot) {
        auto* tree = static_cast<TJSONTree*>(node);
        tree->~TJSONTree();
        ::operator delete(tree);
        return;
    }
    // A client result (HourvaneREST.h) adds nothing to the node it is.
    node->~TJSON();
    ::operator delete(node);
}

// Finds the arena that new nodes below this one should come from, or null for the heap. The node's
// own block is asked first; otherwise the search climbs until an ancestor is a tree root or has
// its list in an arena.
TJSONArena* TJSON::Arena() const
{
    if (TJSONArena* arena = fList.arena())
        return arena;
    for (const TJSON* n = this; n; n = n->fParent) {
        if (n->fArenaRoot)
            return &const_cast<TJSONTree*>(static_cast<const TJSONTree*>(n))->fArena;
        if (n != this)
            if (TJSONArena* arena = n->fList.arena())
                return arena;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TJSONList

TJSONList& TJSONList::operator=(TJSONList&& other) noexcept
{
    // The size and the index live in the block, so taking the pointer moves them all. The children
    // still name their old parent afterwards; TakeOver corrects that.
    if (this != &other) {
        clear();
        fBlock = other.fBlock;
        other.fBlock = nullptr;
    }
    return *this;
}

// Grows the list into a new block and never shrinks it. Pointers to the slots become invalid,
// while the nodes themselves stay where they are.
void TJSONList::reserve(size_t n, TJSONArena* arena)
{
    if (n <= (fBlock ? fBlock->capacity : 0))
        return;
    // A list that has a block stays with that block's memory, arena or heap, whatever the caller
    // passed. The argument counts for the first block.
    if (fBlock)
        arena = fBlock->arena;
    const size_t bytes = sizeof(TBlock) + n * sizeof(value_type);
    auto* block = static_cast<TBlock*>(arena ? arena->Allocate(bytes) : ::operator new(bytes));
    block->size = static_cast<uint32_t>(size());
    block->capacity = static_cast<uint32_t>(n);
    block->arena = arena;
    // The index holds node pointers rather than slots, so it remains valid across the move and is
    // just handed on.
    block->index = fBlock ? fBlock->index : nullptr;
    block->ownsArena = fBlock && fBlock->ownsArena;
    if (fBlock) {
        std::uninitialized_move_n(Items(fBlock), fBlock->size, Items(block));
        std::destroy_n(Items(fBlock), fBlock->size);
        // An outgrown arena block is left in place until the arena goes.
        if (!fBlock->arena)
            ::operator delete(fBlock);
    }
    fBlock = block;
}

void TJSONList::push_back(value_type item)
{
    const size_t n = size();
    // Capacity runs 4, 8, 16 and so on. No arena is named here, which is why AddNew reserves from
    // the arena before it pushes.
    if (!fBlock || n == fBlock->capacity)
        reserve(std::max<size_t>(4, 2 * n));
    new (Items(fBlock) + n) value_type(std::move(item));
    ++fBlock->size;
}

// Moving the later items down one slot overwrites the erased pointer and so frees its node; if it
// was the last, the destructor call below does. With a, b, c and b erased, c lands on b's slot and
// the emptied third slot is destroyed. The caller must already have taken the node out of the
// index, and renumbers the followers.
void TJSONList::erase(value_type* at)
{
    value_type* last = end() - 1;
    std::move(at + 1, last + 1, at);
    last->~value_type();
    --fBlock->size;
}

void TJSONList::clear()
{
    if (!fBlock)
        return;
    // Taken off first: a child's destructor must not see a half-cleared list.
    TBlock* block = fBlock;
    fBlock = nullptr;
    // The children go before the arena, because their destructors may run in its memory.
    std::destroy_n(Items(block), block->size);
    delete block->index;
    if (block->ownsArena)
        delete block->arena; // the block itself among its memory
    else if (!block->arena)
        ::operator delete(block);
}

// The list must already have its block, and that block must come from this very arena: clear later
// deletes the arena through the block's own pointer.
void TJSONList::adoptArena(std::unique_ptr<TJSONArena> arena)
{
    fBlock->ownsArena = true;
    (void)arena.release();
}

void TJSONList::setIndex(std::unique_ptr<std::vector<TJSON*>> index, TJSONArena* arena)
{
    // The index hangs on the block, so even an empty list needs one to remember that it has been
    // indexed.
    if (!fBlock)
        reserve(1, arena);
    delete fBlock->index;
    fBlock->index = index.release();
}

// The next Find builds a new index from the list.
void TJSONList::resetIndex()
{
    if (fBlock) {
        delete fBlock->index;
        fBlock->index = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// TJSON

TJSON::TJSON() = default;
TJSON::~TJSON() = default;

std::unique_ptr<TJSON> TJSON::Create()
{
    return std::make_unique<TJSON>();
}

// The kind and fHasList have to be set together, since Find, EnsureList and the checked item
// access test the flag and not the kind.
std::unique_ptr<TJSON> TJSON::CreateAs(TJSONValueKind kind)
{
    auto js = Create();
    js->fKind = kind;
    js->fHasList = kind == vkArray || kind == vkObject;
    return js;
}

// Nodes that AddNew makes below this root come from its arena; those made by Create and handed to
// Add are still single heap nodes. Both kinds can sit in one list, as deletion decides node by
// node.
std::unique_ptr<TJSON> TJSON::CreateTree(TJSONValueKind kind)
{
    return std::make_unique<TJSONTree>(kind);
}

std::unique_ptr<TJSON> TJSON::CreateAsInteger(int64_t value)
{
    auto js = Create();
    js->SetAsInt64(value);
    return js;
}

std::unique_ptr<TJSON> TJSON::CreateAsFloat(double value)
{
    auto js = Create();
    js->SetAsDouble(value);
    return js;
}

std::unique_ptr<TJSON> TJSON::CreateAsBool(bool value)
{
    auto js = Create();
    js->SetAsBoolean(value);
    return js;
}

std::unique_ptr<TJSON> TJSON::CreateAsString(const QString& value)
{
    auto js = Create();
    js->SetAsString(value);
    return js;
}

std::unique_ptr<TJSON> TJSON::CreateFromString(const QString& js)
{
    auto node = Create();
    node->SetText(js);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateFromFile(const QString& fileName)
{
    auto node = Create();
    node->LoadFromFile(fileName);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateFromStream(QIODevice* src)
{
    auto node = Create();
    node->LoadFromStream(src);
    return node;
}

// The name, the parent and the position stay, so a cleared member keeps its place in its object
// and its index entry. WriteNull and FillArray depend on this.
void TJSON::Clear()
{
    fList.clear();
    fHasList = false;
    fValue.clear();
    fNumberOnly = false;
    fKind = vkNull;
}

// False does nothing: a node stops being null by being given a value or a child.
void TJSON::SetIsNull(bool value)
{
    if (value)
        Clear();
}

void TJSON::SetAsString(const QString& value)
{
    Share(fValue, value);
    fNumberOnly = false;
    fKind = vkString;
}

// Caches the text of a bare integer, hence const. fNumberOnly stays set, so the numeric readers go
// on using fNumber without parsing.
void TJSON::MakeNumberText() const
{
    QString spare;
    const QString& text = NumberText(fNumber, spare);
    // A text made just now is swapped in; one from the shared table is taken as a further
    // reference to it.
    if (&text == &spare)
        fValue.swap(spare);
    else
        Share(fValue, text);
}

void TJSON::SetNumber(int64_t value)
{
    // The text of an earlier value must not remain beside the new number.
    fValue = QString();
    fNumber = value;
    fNumberOnly = true;
    fKind = vkInteger;
}

int32_t TJSON::AsInteger() const
{
    int64_t v = 0;
    if (fNumberOnly)
        v = fNumber;
    else if (!ReadDecimal(fValue, v))
        return 0;
    // A value outside 32 bits reads as 0 and is not cut down: 3000000000 gives 0, not a negative
    // number.
    if (v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

void TJSON::SetAsInteger(int32_t value)
{
    SetAsInt64(value);
}

// Text that is no whole number reads as 0, which a caller cannot tell from a stored 0.
int64_t TJSON::AsInt64() const
{
    if (fNumberOnly)
        return fNumber;
    int64_t v = 0;
    return ReadDecimal(fValue, v) ? v : 0;
}

void TJSON::SetAsInt64(int64_t value)
{
    // A request of many records holds its numbers without a text each.
    SetNumber(value);
}

double TJSON::AsDouble() const
{
    if (fNumberOnly)
        return static_cast<double>(fNumber); // rounded to nearest, as reading the text rounds
    bool isFloat = false;
    const char16_t* p = reinterpret_cast<const char16_t*>(fValue.constData());
    const qsizetype n = fValue.size();
    // The whole text has to be one number token; an empty, overlong or partly numeric text reads
    // as 0.
    if (n == 0 || n > MaxNumberLength || NumberLength(p, p + n, isFloat) != n)
        return 0;
    // from_chars neither takes a "+" nor looks at the process locale. The token is ASCII, and
    // a short one (every price of a reply) is narrowed on the stack.
    char small[64];
    QByteArray large;
    char* latin = small;
    if (n > qsizetype(sizeof(small))) {
        large.resize(n);
        latin = large.data();
    }
    for (qsizetype i = 0; i < n; ++i)
        latin[i] = static_cast<char>(p[i]);
    const char* first = latin;
    const char* last = latin + n;
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // This also covers numbers beyond the range of a double: "1e999" reads as 0, not as infinity.
    if (error != std::errc() || end != last)
        return 0;
    return value;
}

void TJSON::SetAsDouble(double value)
{
    QString spare;
    // Negative zero equals 0 too, so it is stored as "0" without its sign.
    fValue = value == 0 ? NumberText(0, spare) : FloatToStoredText(value);
    fNumberOnly = false;
    fKind = vkFloat;
}

void TJSON::SetAsBoolean(bool value)
{
    fValue = BooleanText(value);
    fNumberOnly = false;
    fKind = vkBoolean;
}

// The first child decides what a null node becomes: an object if the child has a name, an array if
// not. A node that holds a scalar raises instead of losing its value.
void TJSON::EnsureList(bool named)
{
    if (fHasList)
        return;
    if (fKind != vkNull)
        Raise("JSON Object not list type");
    fHasList = true;
    fKind = named ? vkObject : vkArray;
}

// Takes ownership of the item and puts it at the end of the list. If a check raises, the item is
// freed with the parameter.
TJSON& TJSON::Add(std::unique_ptr<TJSON> item, bool replace)
{
    if (item->fParent)
        Raise("JSON Object has already a parent");
    const bool named = !item->fName.isEmpty();
    // Duplicates are looked for when an index exists. Without one, adding stays cheap and a clash
    // comes to light when CreateListIndex runs.
    if (named && fList.index()) {
        if (TJSON* found = Find(item->fName)) {
            if (!replace)
                Raise("JSON Object duplicate name");
            // The replacement does not inherit the old member's position; it goes to the end.
            Delete(found);
        }
    }
    EnsureList(named);
    TJSON* node = item.get();
    node->fParent = this;
    node->fIndex = static_cast<int>(fList.size());
    fList.push_back(std::move(item));
    // The node already has its name here, which IndexInsert needs to find its sorted place.
    if (named && fList.index())
        IndexInsert(node);
    return *node;
}

TJSON& TJSON::Add()
{
    return Add(Create(), false);
}

// Makes the child in place, from the tree's arena where there is one. Unlike Add it has no replace
// option, so a known duplicate name raises.
TJSON& TJSON::AddNew(TJSONValueKind kind, const QString& name)
{
    // Add's checks in Add's order, without a node made and handed over first.
    const bool named = !name.isEmpty();
    if (named && fList.index() && Find(name))
        Raise("JSON Object duplicate name");
    EnsureList(named);
    TJSONArena* arena = Arena();
    std::unique_ptr<TJSON> node;
    if (arena) {
        node.reset(new (arena->Allocate(sizeof(TJSON))) TJSON);
        // Set at once, so that if a later step throws, the delete leaves the arena's bytes alone.
        node->fInArena = true;
        fList.reserve(4, arena);
    } else {
        node = Create();
    }
    TJSON* added = node.get();
    added->fKind = kind;
    added->fHasList = kind == vkArray || kind == vkObject;
    Share(added->fName, name);
    added->fParent = this;
    added->fIndex = static_cast<int>(fList.size());
    fList.push_back(std::move(node));
    if (named && fList.index())
        IndexInsert(added);
    return *added;
}

TJSON& TJSON::ItemChecked(int index) const
{
    if (!fHasList)
        Raise("JSON not object or array");
    if (index < 0 || index >= Count())
        Raise("Index out of bound");
    return *fList[static_cast<size_t>(index)];
}

TJSON& TJSON::Item(int index) const
{
    return ItemChecked(index);
}

// Finds the member or creates it as null, turning a null node into an object on the way.
// Value("a").Value("b") on a null node therefore builds two nested levels; an array or scalar
// raises.
TJSON& TJSON::Value(const QString& name)
{
    if (fKind != vkObject) {
        if (fKind != vkNull)
            Raise("JSON not object");
        fHasList = true;
        fKind = vkObject;
    }
    if (TJSON* found = Find(name))
        return *found;
    auto node = Create();
    node->fName = name;
    return Add(std::move(node), false);
}

// Gives the first position whose name is not less than the one sought, so it serves both lookup
// and insertion: with "apple" and "cherry" indexed, "banana" gives 1. The index must exist.
int TJSON::IndexPosition(const QString& name) const
{
    const auto& index = *fList.index();
    const auto it =
        std::lower_bound(index.begin(), index.end(), name, [](const TJSON* a, const QString& b) {
            return CompareNames(a->fName, b) < 0;
        });
    return static_cast<int>(it - index.begin());
}

void TJSON::IndexInsert(TJSON* node) const
{
    const int at = IndexPosition(node->fName);
    fList.index()->insert(fList.index()->begin() + at, node);
}

void TJSON::IndexRemove(const TJSON* node) const
{
    auto& index = *fList.index();
    // Searched by pointer, not by name, and a miss is accepted: after a clash the index may lack
    // this node while holding another of the same name.
    const auto it = std::find(index.begin(), index.end(), node);
    if (it != index.end())
        index.erase(it);
}

// Builds the index once; later calls return at the first test. It raises if two members have equal
// names, ignoring case.
void TJSON::CreateListIndex() const
{
    if (!fHasList || fList.index())
        return;
    // Sorting compares each name several times: a key of its first characters settles most
    // comparisons without looking at the texts again.
    struct TEntry
    {
        // The first eight folded characters, one byte each, the first in the top byte, so that
        // comparing integers compares names: "ID" gives 0x6964000000000000 and "id2" the larger
        // 0x6964320000000000.
        uint64_t Key;
        // Whether those characters were all ASCII. Otherwise the key has lost their upper bits and
        // must not decide the order.
        bool Exact;
        TJSON* Node;
    };
    // Most objects are small records: their entries stay on the stack.
    // Left unset: every entry in use is written before it is read.
    std::array<TEntry, 64> local; // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::unique_ptr<TEntry[]> many;
    std::span<TEntry> all(local);
    if (fList.size() > local.size()) {
        many = std::make_unique_for_overwrite<TEntry[]>(fList.size());
        all = std::span<TEntry>(many.get(), fList.size());
    }
    size_t named = 0;
    // Unnamed children are left out of the index, so an array gets an empty one.
    for (const auto& child : fList)
        if (!child->fName.isEmpty())
            all[named++] = {0, false, child.get()};
    const std::span<TEntry> entries = all.first(named);
    for (TEntry& entry : entries) {
        // Up to eight characters folded as CompareNames folds them, zero-padded; two exact
        // keys that differ order as their names do.
        const QString& name = entry.Node->fName;
        const qsizetype n = std::min<qsizetype>(name.size(), 8);
        const char16_t* p = reinterpret_cast<const char16_t*>(name.constData());
        uint64_t key = 0;
        bool exact = true;
        for (qsizetype i = 0; i < 8; ++i) {
            char16_t c = i < n ? p[i] : 0;
            exact = exact && c < 0x80;
            if (c >= u'A' && c <= u'Z')
                c += 32;
            key = (key << 8) | (c & 0xFF);
        }
        entry.Key = key;
        entry.Exact = exact;
    }
    const auto compare = [](const TEntry& a, const TEntry& b) {
        // Equal keys prove nothing, as the names may differ after the eighth character; those
        // pairs go to the full comparison.
        if (a.Exact && b.Exact && a.Key != b.Key)
            return a.Key < b.Key ? -1 : 1;
        return CompareNames(a.Node->fName, b.Node->fName);
    };
    // Equal names stay in list order: the clash below is found by position.
    std::sort(entries.begin(), entries.end(), [&compare](const TEntry& a, const TEntry& b) {
        const int order = compare(a, b);
        return order < 0 || (order == 0 && a.Node->fIndex < b.Node->fIndex);
    });
    // The first member whose name an earlier one already has ends the build; the index keeps
    // the members before it.
    int clash = -1;
    // After sorting, equal names are neighbours, and the later position of each pair is a clash;
    // the smallest one counts. For a, b, A, b at positions 0 to 3 the clashes are 2 and 3, so the
    // index keeps positions 0 and 1.
    for (size_t i = 1; i < entries.size(); ++i) {
        if (compare(entries[i - 1], entries[i]) == 0) {
            const int at = std::max(entries[i - 1].Node->fIndex, entries[i].Node->fIndex);
            if (clash < 0 || at < clash)
                clash = at;
        }
    }
    auto index = std::make_unique<std::vector<TJSON*>>();
    index->reserve(entries.size());
    for (const TEntry& entry : entries)
        if (clash < 0 || entry.Node->fIndex < clash)
            index->push_back(entry.Node);
    // Stored before the exception is raised, so later lookups use the shortened index and do not
    // build it again.
    fList.setIndex(std::move(index), Arena());
    if (clash >= 0)
        Raise("CreateListIndex failed");
}

// Binary search in the index, which the first call has to build; that call can therefore raise on
// duplicate names. A node without a list gives null.
TJSON* TJSON::Find(const QString& name) const
{
    if (!fHasList)
        return nullptr;
    CreateListIndex();
    const int at = IndexPosition(name);
    // The position may be past the end, or hold the next greater name, so the name itself must
    // still be compared.
    if (at < static_cast<int>(fList.index()->size()) &&
        CompareNames((*fList.index())[static_cast<size_t>(at)]->fName, name) == 0)
        return (*fList.index())[static_cast<size_t>(at)];
    return nullptr;
}

bool TJSON::Find(const QString& name, TJSON*& node) const
{
    node = Find(name);
    return node != nullptr;
}

bool TJSON::HasValue(int index) const
{
    return fHasList && index >= 0 && index < Count();
}

void TJSON::Delete(int index)
{
    TJSON& node = ItemChecked(index);
    // The index entry goes first, since erase frees the node it points to.
    if (!node.fName.isEmpty() && fList.index())
        IndexRemove(&node);
    fList.erase(fList.begin() + index);
    // Each later sibling moves down by one, and its fIndex must match its slot for deletion by
    // pointer or name to hit the right one.
    for (size_t i = static_cast<size_t>(index); i < fList.size(); ++i)
        fList[i]->fIndex = static_cast<int>(i);
}

void TJSON::Delete(const QString& name)
{
    if (TJSON* found = Find(name))
        Delete(found->fIndex);
}

// Null and nodes of another parent are ignored.
void TJSON::Delete(const TJSON* js)
{
    if (js && js->fParent == this)
        Delete(js->fIndex);
}

void TJSON::SetName(const QString& name)
{
    if (fParent) {
        if (!name.isEmpty() && fParent->Find(name))
            Raise("JSON error duplicate name");
        // The node leaves the index before its name changes and enters it again afterwards.
        // Renaming it in place would break the sort order that the binary search needs. An empty
        // name just leaves the index.
        if (fParent->fList.index()) {
            if (!fName.isEmpty())
                fParent->IndexRemove(this);
            fName = name;
            if (!fName.isEmpty())
                fParent->IndexInsert(this);
            return;
        }
    }
    fName = name;
}

// Makes a deep copy whose nodes come from the heap, even if the source lives in an arena. The
// index is not copied; the first Find on the copy builds its own.
void TJSON::Assign(const TJSON& source, bool includeName)
{
    if (&source == this) {
        return;
    }
    Clear();
    if (includeName)
        SetName(source.fName);
    fKind = source.fKind;
    fValue = source.fValue;
    fNumber = source.fNumber;
    fNumberOnly = source.fNumberOnly;
    fHasList = source.fHasList;
    for (const auto& child : source.fList) {
        auto copy = Create();
        // Copied before the parent is set, so SetName inside finds no parent and skips the
        // duplicate search among the siblings.
        copy->Assign(*child, true);
        copy->fParent = this;
        copy->fIndex = static_cast<int>(fList.size());
        fList.push_back(std::move(copy));
    }
}

// The readers without a default go through here, so for them a missing member is an error.
TJSON& TJSON::MemberChecked(const QString& name) const
{
    TJSON* found = Find(name);
    if (!found)
        throw EJSONException(QStringLiteral("Object member %1 not found in JSON node").arg(name));
    return *found;
}

QString TJSON::ReadString(const QString& name) const
{
    return MemberChecked(name).AsString();
}
int32_t TJSON::ReadInteger(const QString& name) const
{
    return MemberChecked(name).AsInteger();
}
int64_t TJSON::ReadInt64(const QString& name) const
{
    return MemberChecked(name).AsInt64();
}
double TJSON::ReadDouble(const QString& name) const
{
    return MemberChecked(name).AsDouble();
}
bool TJSON::ReadBoolean(const QString& name) const
{
    return MemberChecked(name).AsBoolean();
}

// In this group the default stands for a missing member. One that is there but holds null or "abc"
// makes the numeric readers return 0, not the default.
QString TJSON::ReadString(const QString& name, const QString& def) const
{
    const TJSON* found = Find(name);
    return found ? found->AsString() : def;
}
int32_t TJSON::ReadInteger(const QString& name, int32_t def) const
{
    const TJSON* found = Find(name);
    return found ? found->AsInteger() : def;
}
int64_t TJSON::ReadInt64(const QString& name, int64_t def) const
{
    const TJSON* found = Find(name);
    return found ? found->AsInt64() : def;
}
double TJSON::ReadDouble(const QString& name, double def) const
{
    const TJSON* found = Find(name);
    return found ? found->AsDouble() : def;
}
bool TJSON::ReadBoolean(const QString& name, bool def) const
{
    const TJSON* found = Find(name);
    return found ? found->AsBoolean() : def;
}

// Reading by index with a default does not raise: a node that is no list, or an index out of
// range, gives the default.
QString TJSON::ReadString(int index, const QString& def) const
{
    return HasValue(index) ? fList[static_cast<size_t>(index)]->AsString() : def;
}
int32_t TJSON::ReadInteger(int index, int32_t def) const
{
    return HasValue(index) ? fList[static_cast<size_t>(index)]->AsInteger() : def;
}
int64_t TJSON::ReadInt64(int index, int64_t def) const
{
    return HasValue(index) ? fList[static_cast<size_t>(index)]->AsInt64() : def;
}
double TJSON::ReadDouble(int index, double def) const
{
    return HasValue(index) ? fList[static_cast<size_t>(index)]->AsDouble() : def;
}
bool TJSON::ReadBoolean(int index, bool def) const
{
    return HasValue(index) ? fList[static_cast<size_t>(index)]->AsBoolean() : def;
}

// Writing by name creates the member if needed, and turns a null node into an object, through
// Value.
void TJSON::WriteString(const QString& name, const QString& value)
{
    Value(name).SetAsString(value);
}
void TJSON::WriteInteger(const QString& name, int32_t value)
{
    Value(name).SetAsInteger(value);
}
void TJSON::WriteInt64(const QString& name, int64_t value)
{
    Value(name).SetAsInt64(value);
}
void TJSON::WriteDouble(const QString& name, double value)
{
    Value(name).SetAsDouble(value);
}
void TJSON::WriteBoolean(const QString& name, bool value)
{
    Value(name).SetAsBoolean(value);
}
void TJSON::WriteNull(const QString& name)
{
    Value(name).Clear();
}
// Writing by index changes an existing item and does not append; an index out of range raises.
void TJSON::WriteString(int index, const QString& value)
{
    ItemChecked(index).SetAsString(value);
}
void TJSON::WriteInteger(int index, int32_t value)
{
    ItemChecked(index).SetAsInteger(value);
}
void TJSON::WriteInt64(int index, int64_t value)
{
    ItemChecked(index).SetAsInt64(value);
}
void TJSON::WriteDouble(int index, double value)
{
    ItemChecked(index).SetAsDouble(value);
}
void TJSON::WriteBoolean(int index, bool value)
{
    ItemChecked(index).SetAsBoolean(value);
}
void TJSON::WriteNull(int index)
{
    ItemChecked(index).Clear();
}

// Takes the value and children of the source, but not its name, and leaves the source without
// children.
void TJSON::TakeOver(TJSON& source)
{
    // Arena nodes cannot outlive their tree, so they are copied to the heap instead of moved.
    if (source.Arena()) {
        // Its nodes live in the memory of its tree.
        Assign(source, false);
        source.fList.clear();
        return;
    }
    fList.clear();
    fKind = source.fKind;
    fValue = source.fValue;
    fNumber = source.fNumber;
    fNumberOnly = source.fNumberOnly;
    fHasList = source.fHasList;
    // The children move with their block and index untouched; their positions stay right and just
    // the parent pointers need setting.
    fList = std::move(source.fList);
    source.fList.clear();
    for (auto& child : fList)
        child->fParent = this;
}

void TJSON::WriteObject(const QString& name, TJSON& obj, bool moveChildren)
{
    // Moving a node into its own subtree would orphan the whole branch.
    for (const TJSON* up = this; up; up = up->fParent)
        if (up == &obj)
            Raise("JSON Object has already a parent");
    TJSON& member = Value(name);
    // The object is already this member. Taking over from itself would first clear the very
    // children it is to keep.
    if (&member == &obj)
        return;
    // Moving empties obj, copying leaves it as it was; in both cases the member keeps the name it
    // has here.
    if (moveChildren)
        member.TakeOver(obj);
    else
        member.Assign(obj, false);
}

// Replaces the node's content with an array, in place and under its old name. A negative count
// means every value, a larger one is cut to what is there: of 3 values, -1 and 5 both store 3, and
// 2 stores 2.
template <typename T, typename Setter>
void TJSON::FillArray(TJSON& node, std::span<const T> values, int count, Setter set)
{
    node.Clear();
    // Set before the loop, so that no values give an empty array and not null.
    node.fHasList = true;
    node.fKind = vkArray;
    const size_t n =
        count < 0 ? values.size() : std::min(values.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        auto child = TJSON::Create();
        set(*child, values[i]);
        node.Add(std::move(child));
    }
}

void TJSON::SetIntegerArray(std::span<const int32_t> values, int count)
{
    FillArray(*this, values, count, [](TJSON& js, int32_t v) { js.SetAsInteger(v); });
}
void TJSON::SetInt64Array(std::span<const int64_t> values, int count)
{
    FillArray(*this, values, count, [](TJSON& js, int64_t v) { js.SetAsInt64(v); });
}
void TJSON::SetDoubleArray(std::span<const double> values, int count)
{
    FillArray(*this, values, count, [](TJSON& js, double v) { js.SetAsDouble(v); });
}
void TJSON::SetStringArray(std::span<const QString> values, int count)
{
    FillArray(*this, values, count, [](TJSON& js, const QString& v) { js.SetAsString(v); });
}
void TJSON::WriteIntegerArray(const QString& name, std::span<const int32_t> values, int count)
{
    Value(name).SetIntegerArray(values, count);
}
void TJSON::WriteInt64Array(const QString& name, std::span<const int64_t> values, int count)
{
    Value(name).SetInt64Array(values, count);
}
void TJSON::WriteBooleanArray(const QString& name, std::span<const bool> values, int count)
{
    FillArray(Value(name), values, count, [](TJSON& js, bool v) { js.SetAsBoolean(v); });
}
void TJSON::WriteDoubleArray(const QString& name, std::span<const double> values, int count)
{
    Value(name).SetDoubleArray(values, count);
}
void TJSON::WriteStringArray(const QString& name, std::span<const QString> values, int count)
{
    Value(name).SetStringArray(values, count);
}
