#pragma once

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

class QIODevice;

// The one JSON document model of the cloud side: every request body and every reply is a tree
// of TJSON nodes. A node is a value of one kind and, for arrays and objects, the owner of its
// children. Scalars keep their text as parsed or written, so a number goes back to the peer
// exactly as it came; an integer whose text is its plain decimal form keeps the number instead
// and makes the text only when asked for it.
//
// Replies are untrusted: the parser limits nesting and token sizes, and bytes that are not
// UTF-8 fail the parse instead of being patched with replacement characters (a name patched
// that way would be merged and posted back).

enum TJSONValueKind : uint8_t
{
    vkNull,
    vkString,
    vkInteger,
    vkFloat,
    vkBoolean,
    vkArray,
    vkObject
};

class EJSONException : public Exception
{
public:
    using Exception::Exception;
};

class TJSON;
class TJSONArena;
class TJSONTree;

// A node's children and their owner: one pointer wide, so that the millions of leaves of a
// sync reply do not each carry an empty list of three words. The size and room live in front
// of the children in the one block.
class TJSONList
{
public:
    using value_type = std::unique_ptr<TJSON>;

    TJSONList() = default;
    TJSONList(const TJSONList&) = delete;
    TJSONList& operator=(const TJSONList&) = delete;
    TJSONList(TJSONList&& other) noexcept : fBlock(other.fBlock) { other.fBlock = nullptr; }
    TJSONList& operator=(TJSONList&& other) noexcept;
    ~TJSONList() { clear(); }

    size_t size() const { return fBlock ? fBlock->size : 0; }
    bool empty() const { return size() == 0; }
    value_type* data() const { return fBlock ? Items(fBlock) : nullptr; }
    value_type* begin() const { return data(); }
    value_type* end() const { return data() + size(); }
    value_type& operator[](size_t i) const { return Items(fBlock)[i]; }

    // A list without a block takes its first one from arena (null: the heap); a list keeps
    // the source of its first block when it grows.
    void reserve(size_t n, TJSONArena* arena = nullptr);
    void push_back(value_type item);
    // Deletes the child at at; those after it move up one place.
    void erase(value_type* at);
    // Deletes every child and frees the block (one from an arena goes with its arena, and an
    // arena the list owns goes after its children).
    void clear();
    TJSONArena* arena() const { return fBlock ? fBlock->arena : nullptr; }
    // The list, whose block came from arena, becomes the owner of arena: a parsed tree's
    // memory lives as long as its top node's children.
    void adoptArena(std::unique_ptr<TJSONArena> arena);

    // The owner's name index, kept with the children it sorts: most nodes have no children and
    // no index, and a request of many records carries neither in each of its nodes.
    std::vector<TJSON*>* index() const { return fBlock ? fBlock->index : nullptr; }
    // A list without a block takes one (from arena, null: the heap) to hold the index.
    void setIndex(std::unique_ptr<std::vector<TJSON*>> index, TJSONArena* arena);
    void resetIndex();

private:
    struct TBlock
    {
        uint32_t size;
        uint32_t capacity;
        TJSONArena* arena;
        std::vector<TJSON*>* index;
        bool ownsArena;
    };
    static value_type* Items(TBlock* block) { return reinterpret_cast<value_type*>(block + 1); }

    TBlock* fBlock = nullptr;
};

class TJSON
{
public:
    // Nesting deeper than this fails the parse.
    static constexpr int MaxDepth = 512;
    // A number token longer than this fails the parse.
    static constexpr int MaxNumberLength = 1000;

    TJSON();
    // Not virtual: the millions of nodes of a reply carry no table pointer. The deleting
    // operator below ends the two kinds of node that are more than a TJSON.
    ~TJSON();
    TJSON(const TJSON&) = delete;
    TJSON& operator=(const TJSON&) = delete;

    static std::unique_ptr<TJSON> Create();
    static std::unique_ptr<TJSON> CreateAs(TJSONValueKind kind);
    static std::unique_ptr<TJSON> CreateAsInteger(int64_t value);
    static std::unique_ptr<TJSON> CreateAsFloat(double value);
    static std::unique_ptr<TJSON> CreateAsBool(bool value);
    static std::unique_ptr<TJSON> CreateAsString(const QString& value);
    static std::unique_ptr<TJSON> CreateFromString(const QString& js);
    static std::unique_ptr<TJSON> CreateFromFile(const QString& fileName);
    static std::unique_ptr<TJSON> CreateFromStream(QIODevice* src);
    // The root of a tree whose nodes added with AddNew, and their child lists, come from one
    // arena that the root owns and frees with itself: a request of many records then costs no
    // allocation per node. Nodes of such a tree moved into another tree are copied.
    static std::unique_ptr<TJSON> CreateTree(TJSONValueKind kind);

    // Deleting a node of an arena runs only its destructor: the memory goes with the arena.
    // The root of an arena tree is destroyed as what it is.
    static void operator delete(TJSON* node, std::destroying_delete_t);
    static void operator delete(void* p) { ::operator delete(p); }

    TJSON* Parent() const { return fParent; }
    const QString& Name() const { return fName; }
    // Renames; a sibling of the same name (ignoring case, the node itself included) raises.
    void SetName(const QString& name);
    TJSONValueKind Kind() const { return fKind; }
    // The position in the parent's child list.
    int Index() const { return fIndex; }
    int Count() const { return static_cast<int>(fList.size()); }
    // Room for Count children in one block: a list built to a known length grows in no steps.
    void ReserveItems(int count)
    {
        fList.reserve(static_cast<size_t>(std::max(count, 0)), Arena());
    }

    // For a pass over many records: asks the memory now for what reading this node's children
    // will touch soon. A record a few places ahead is asked for in stages, each of which needs
    // what the one before brought: the list of its children, the children, their values.
    // Changes nothing.
    enum TPrefetch : uint8_t
    {
        pfList,
        pfChildren,
        pfValues
    };
    void Prefetch(TPrefetch what) const
    {
        if (what == pfList) {
            __builtin_prefetch(fList.data());
            return;
        }
        for (const auto& child : fList) {
            const char* node = reinterpret_cast<const char*>(child.get());
            if (what == pfChildren) {
                __builtin_prefetch(node);
                __builtin_prefetch(node + sizeof(TJSON) - 1);
            } else if (!child->fNumberOnly) {
                __builtin_prefetch(child->fValue.constData());
            }
        }
    }

    bool IsNull() const { return fKind == vkNull; }
    // True clears the node; false does nothing.
    void SetIsNull(bool value);
    bool IsInteger() const { return fKind == vkInteger; }
    bool HasValue() const { return fKind != vkNull; }

    // The value text as it stands, whatever the kind.
    const QString& AsString() const
    {
        if (fNumberOnly && fValue.isNull())
            MakeNumberText();
        return fValue;
    }
    void SetAsString(const QString& value);
    // The whole text read as a decimal number, else 0.
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    int64_t AsInt64() const;
    void SetAsInt64(int64_t value);
    double AsDouble() const;
    // At most 15 significant digits, "." as decimal point; NaN is written as 0.
    void SetAsDouble(double value);
    bool AsBoolean() const { return AsInteger() != 0; }
    void SetAsBoolean(bool value);

    // Appends a parentless node and returns it. With replace a member of the same name is
    // deleted first; without it a duplicate raises (when the name index exists).
    TJSON& Add(std::unique_ptr<TJSON> item, bool replace = false);
    // Appends a null node.
    TJSON& Add();
    // Appends a new node of that kind and name (empty: none) as Add does, from the tree's
    // arena when it has one.
    TJSON& AddNew(TJSONValueKind kind, const QString& name = QString());
    TJSON& Item(int index) const;
    // The member of that name, created as null when missing; a null node becomes an object.
    TJSON& Value(const QString& name);
    TJSON* Find(const QString& name) const;
    bool Find(const QString& name, TJSON*& node) const;
    bool HasValue(const QString& name) const { return Find(name) != nullptr; }
    bool HasValue(int index) const;
    void Delete(int index);
    void Delete(const QString& name);
    void Delete(const TJSON* js);
    // A deep copy of source; its name only with includeName.
    void Assign(const TJSON& source, bool includeName);

    // Member readers; without a default a missing member raises.
    QString ReadString(const QString& name) const;
    int32_t ReadInteger(const QString& name) const;
    int64_t ReadInt64(const QString& name) const;
    double ReadDouble(const QString& name) const;
    bool ReadBoolean(const QString& name) const;
    QString ReadString(const QString& name, const QString& def) const;
    int32_t ReadInteger(const QString& name, int32_t def) const;
    int64_t ReadInt64(const QString& name, int64_t def) const;
    double ReadDouble(const QString& name, double def) const;
    bool ReadBoolean(const QString& name, bool def) const;
    QString ReadString(int index, const QString& def) const;
    int32_t ReadInteger(int index, int32_t def) const;
    int64_t ReadInt64(int index, int64_t def) const;
    double ReadDouble(int index, double def) const;
    bool ReadBoolean(int index, bool def) const;

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int32_t value);
    void WriteInt64(const QString& name, int64_t value);
    void WriteDouble(const QString& name, double value);
    void WriteBoolean(const QString& name, bool value);
    void WriteNull(const QString& name);
    void WriteString(int index, const QString& value);
    void WriteInteger(int index, int32_t value);
    void WriteInt64(int index, int64_t value);
    void WriteDouble(int index, double value);
    void WriteBoolean(int index, bool value);
    void WriteNull(int index);
    // With moveChildren the member takes over obj's value and children and obj keeps none;
    // otherwise the member becomes a copy.
    void WriteObject(const QString& name, TJSON& obj, bool moveChildren);

    // count -1: all values.
    void SetIntegerArray(std::span<const int32_t> values, int count = -1);
    void SetInt64Array(std::span<const int64_t> values, int count = -1);
    void SetDoubleArray(std::span<const double> values, int count = -1);
    void SetStringArray(std::span<const QString> values, int count = -1);
    void WriteIntegerArray(const QString& name, std::span<const int32_t> values, int count = -1);
    void WriteInt64Array(const QString& name, std::span<const int64_t> values, int count = -1);
    void WriteBooleanArray(const QString& name, std::span<const bool> values, int count = -1);
    void WriteDoubleArray(const QString& name, std::span<const double> values, int count = -1);
    void WriteStringArray(const QString& name, std::span<const QString> values, int count = -1);

    // Compact text.
    QString Text() const;
    // Parses js into this node; an empty js changes nothing; a failure raises "Parse failed"
    // and leaves the node null.
    void SetText(const QString& js);
    // Indented text, CR LF between lines.
    QString PrettyText() const;

    // The text as UTF-8 without a byte-order mark; a lone surrogate goes out as U+FFFD.
    QByteArray ToUtf8(bool pretty = false) const;
    // Parses UTF-8 bytes (a leading byte-order mark is skipped); bytes that are not UTF-8 fail
    // the parse; empty bytes change nothing.
    void LoadFromUtf8(const QByteArray& bytes);

    void LoadFromStream(QIODevice* src);
    // A missing file leaves the node as it is.
    void LoadFromFile(const QString& srcName);
    void SaveToStream(QIODevice* dst, bool pretty = false) const;
    void SaveToFile(const QString& dstName, bool pretty = false) const;

    // Builds the name index now; duplicate names (ignoring case) raise "CreateListIndex failed".
    void CreateListIndex() const;

    // A node the client made to stand for a result code of its own, not a reply's value.
    bool IsClientResult() const { return fClientResult; }

protected:
    void MarkClientResult() { fClientResult = true; }

private:
    template <typename> friend class TJSONParser;
    template <typename> friend class TJSONWriter;
    friend class TJSONTree;

    // Shared by the node (JSON.cpp), its reader (JSONReader.cpp) and its writer
    // (JSONWriter.cpp).
    [[noreturn]] static void Raise(const char* message);
    // The texts of true and false as a node holds them, shared by every such node.
    static const QString& BooleanText(bool value);
    // The length of a number token at p (sign, digits, fraction, exponent), or -1 when the
    // digits that a part requires are missing; isFloat tells whether a fraction or exponent
    // was seen.
    static qsizetype NumberLength(const char16_t* p, const char16_t* end, bool& isFloat);

    void Clear();
    // Fills the text of a node that holds its integer only.
    void MakeNumberText() const;
    // The value as an integer only, the text dropped.
    void SetNumber(int64_t value);
    // The arena of the tree this node is in, or null.
    TJSONArena* Arena() const;
    // Parses UTF-16 text (char16_t) or UTF-8 bytes (char) into this node.
    template <typename Unit> void Parse(const Unit* p, const Unit* end);
    void EnsureList(bool named);
    int IndexPosition(const QString& name) const;
    void IndexInsert(TJSON* node) const;
    void IndexRemove(const TJSON* node) const;
    TJSON& ItemChecked(int index) const;
    TJSON& MemberChecked(const QString& name) const;
    void TakeOver(TJSON& source);
    template <typename T, typename Setter>
    static void FillArray(TJSON& node, std::span<const T> values, int count, Setter set);

    // Small members side by side: a sync reply holds millions of nodes.
    TJSONValueKind fKind = vkNull;
    bool fHasList : 1 = false;
    // The node's memory belongs to an arena.
    bool fInArena : 1 = false;
    // The node is a TJSONTree, the owner of an arena.
    bool fArenaRoot : 1 = false;
    // An integer held as fNumber, its text the plain decimal form: fValue stays null until
    // AsString asks for it.
    bool fNumberOnly : 1 = false;
    bool fClientResult : 1 = false;
    int fIndex = 0;
    TJSON* fParent = nullptr;
    QString fName;
    // Mutable for the text of an integer, made when first asked for.
    mutable QString fValue;
    // Mutable for the name index in its block, built on the first lookup by name.
    mutable TJSONList fList;
    int64_t fNumber = 0;
};

// The kind of a node that may be absent: vkNull for none.
inline TJSONValueKind JSONKind(const TJSON* js)
{
    return js ? js->Kind() : vkNull;
}
