#pragma once

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// The tree document: the one persistence format of the system. Every persistent class writes
// and reads its keys as children of a TTreeFilerNode; a whole tree is stored in the XML form or
// in the zlib-compressed binary form.

class ETreeFilerNodeError : public Exception
{
public:
    using Exception::Exception;
};

// Process-wide; the model turns it on at start-up and nothing turns it off. With it on, every
// XML document is written in UTF-8.
extern bool TreeFilerUTF8Mode;

// The deepest nesting a load accepts (the root is level 0). Real documents are a handful of
// levels deep; a deeper file is damaged or hostile and fails to load.
constexpr int TreeFilerMaxDepth = 1000;
// The largest decompressed content a binary load accepts, in bytes (a decompression bomb
// fails instead of filling memory).
constexpr int64_t TreeFilerMaxBinarySize = int64_t(1) << 30;

// A binary save's test seam: the encoder's output for one piece of the content gets a byte
// changed before the save checks it, as a fault of the encoder would change it. Only tests make
// one; a save without it pays nothing for it.
struct TTreeFilerBinaryFault
{
    // The piece whose compressed data is changed: 0 for the first (a tree of up to a megabyte of
    // content has only that one), then one for each further megabyte.
    size_t Piece = 0;
};

class TTreeFilerNodeIndex;    // private name index of a node's children
class TTreeFilerItemSink;     // takes the items of chosen lists out of a load
class TTreeFilerChildSource;  // hands a save children the tree does not hold
class TTreeFilerByteSink;     // takes a save's bytes piece by piece
class TTreeFilerRecordWriter; // a source's child straight into a binary save
class TTreeFilerBinaryWriter;

class TTreeFilerNode
{
public:
    TTreeFilerNode();
    ~TTreeFilerNode();
    TTreeFilerNode(const TTreeFilerNode&) = delete;
    TTreeFilerNode& operator=(const TTreeFilerNode&) = delete;
    // A binary load places its nodes side by side in shared blocks; deleting any node, from
    // any thread, goes through here and gives its place back.
    static void* operator new(size_t size);
    static void operator delete(TTreeFilerNode* node, std::destroying_delete_t);
    // Only for a constructor that throws inside a new-expression.
    static void operator delete(void* memory);

    // --- Structure (names compare exactly unless said otherwise) ---
    // Lookups by name are fast on nodes with many children (a name index kept through every
    // change), so reading a list of n items through Nodes is linear. A tree is used by one
    // thread at a time, also for reading: lookups build the index lazily.

    // Appends a new child without looking for an existing one. Every operation that names a
    // new child checks the name first: an invalid one raises and appends nothing.
    TTreeFilerNode* AddUnChecked(const QString& name);
    // The same, named "%s[%d]".
    TTreeFilerNode* AddUnChecked(const QString& name, int index);
    // The last child named Name; appends one when there is none. Never null.
    TTreeFilerNode* GetNodeByName(const QString& name);
    TTreeFilerNode* Node(const QString& name) { return GetNodeByName(name); }
    // The child at a position; EListError outside 0..NodeCount()-1.
    TTreeFilerNode* GetNodeByIndex(int index) const;
    TTreeFilerNode* NodeByIndex(int index) const { return GetNodeByIndex(index); }
    // GetNodeByName of "%s[%d]".
    TTreeFilerNode* GetNodes(const QString& name, int index);
    TTreeFilerNode* Nodes(const QString& name, int index) { return GetNodes(name, index); }
    // Whether some child's name equals Name with A-Z folded to a-z.
    bool GetNodeExists(const QString& name) const;
    bool NodeExists(const QString& name) const { return GetNodeExists(name); }
    bool GetNodesExists(const QString& name, int index) const;
    bool NodesExists(const QString& name, int index) const { return GetNodesExists(name, index); }
    // The highest list index under Name ("Name[i]" children), -1 when none.
    int GetNodesMax(const QString& name) const;
    int NodesMax(const QString& name) const { return GetNodesMax(name); }
    // The last child named exactly Name, or null; never appends.
    TTreeFilerNode* FindNode(const QString& name) const;
    // The last child named exactly Name, else the last whose name matches with A-Z folded (as
    // the typed readers and GetNodeExists look), or null; never appends.
    TTreeFilerNode* FindNodeNoCase(const QString& name) const;
    int NodeCount() const;
    bool DeleteNode(const QString& name);
    bool DeleteNode(int index);
    // Removes this node from its parent, which frees it; nothing without a parent.
    void Remove();
    // Takes this node out of its parent without freeing it; the caller owns it. Null for a
    // node without a parent (its owner keeps it).
    std::unique_ptr<TTreeFilerNode> Extract();
    // Takes over Node's children, slots, attributes, name, comment and StoreDefaults; Node is
    // then removed from its parent (freed) and the variable set to null.
    void Replace(TTreeFilerNode*& node);
    // Appends a node that has no parent (an extracted or new one) as the last child.
    TTreeFilerNode* AdoptChild(std::unique_ptr<TTreeFilerNode> child);
    // Moves every child of Source, in order, after this node's children.
    void TakeChildrenFrom(TTreeFilerNode& source);
    void RemoveChilds();
    void RemoveEmptyChilds();
    TTreeFilerNode* Parent() const { return fParent; }

    // --- Properties ---

    const QString& Name() const;
    // ETreeFilerNodeError "Name contains invalid charactes" for CR, LF or NUL.
    void SetName(const QString& name);
    // The comment in stored form (NUL removed, each line break as U+00FF).
    const QString& Comment() const;
    void SetComment(const QString& comment);
    QStringList& Attributes();
    const QStringList& Attributes() const;
    bool StoreDefaults() const { return (Flags() & FlagStoreDefaults) != 0; }
    void SetStoreDefaults(bool value) { SetFlag(FlagStoreDefaults, value); }

    int ValueCount() const;
    bool ItemExists(int index) const;
    bool HasValue() const;
    bool IsEmpty() const;
    // A slot's text in stored form, and its set flag (the slot list itself).
    QString StoredItem(int index) const;
    // Replaces the slot list with stored-form texts and set flags, as a loader does (a text
    // without a flag counts as set; an unset slot keeps no text).
    void SetStoredItems(const QStringList& texts, const std::vector<bool>& set);
    void ClearValues();

    // --- Typed slot access (reads raise ETreeFilerNodeError "Node %s item %d has no value"
    // for a missing or unset slot) ---

    QString AsString() const { return AsStringItem(0); }
    QString AsStringItem(int index) const;
    void SetAsString(const QString& value) { SetAsStringItem(0, value); }
    void SetAsStringItem(int index, const QString& value);

    bool AsBoolean() const { return AsBooleanItem(0); }
    bool AsBooleanItem(int index) const;
    void SetAsBoolean(bool value) { SetAsBooleanItem(0, value); }
    void SetAsBooleanItem(int index, bool value);

    int32_t AsInteger() const { return AsIntegerItem(0); }
    int32_t AsIntegerItem(int index) const;
    void SetAsInteger(int32_t value) { SetAsIntegerItem(0, value); }
    void SetAsIntegerItem(int index, int32_t value);

    int64_t AsInt64() const { return AsInt64Item(0); }
    int64_t AsInt64Item(int index) const;
    void SetAsInt64(int64_t value) { SetAsInt64Item(0, value); }
    void SetAsInt64Item(int index, int64_t value);

    double AsDouble() const { return AsDoubleItem(0); }
    double AsDoubleItem(int index) const;
    void SetAsDouble(double value) { SetAsDoubleItem(0, value); }
    void SetAsDoubleItem(int index, double value);

    QString AsWideString() const { return AsWideStringItem(0); }
    QString AsWideStringItem(int index) const;

    // --- Typed writers: the target is this node for an empty Ident, else GetNodeByName(Ident);
    // its comment becomes Comment (empty clears it) and slot Index gets the value ---

    void WriteBool(const QString& ident, bool value, const QString& comment = QString(),
                   int index = 0);
    void WriteInteger(const QString& ident, int32_t value, const QString& comment = QString(),
                      int index = 0);
    void WriteInt64(const QString& ident, int64_t value, const QString& comment = QString(),
                    int index = 0);
    void WriteDouble(const QString& ident, double value, const QString& comment = QString(),
                     int index = 0);
    void WriteString(const QString& ident, const QString& value, const QString& comment = QString(),
                     int index = 0);
    // Plain when the 8-bit code page holds the text, else "@Wide:" and base64 of UTF-16LE.
    // Texts that the plain form would change (a U+00FF, a NUL, a leading "@Wide:") take the
    // wide form too, so ReadWideString gives back exactly what was written.
    void WriteWideString(const QString& ident, const QString& value,
                         const QString& comment = QString(), int index = 0);
    void WriteStrings(const QString& ident, const QStringList& lines);

    // --- Typed readers: the source is this node for an empty Ident, else the last child
    // named exactly Ident, else the last child whose name matches with A-Z folded; a missing
    // source or unset slot gives Default (written back when StoreDefaults is on). Readers
    // never add a child otherwise. ---

    bool ReadBool(const QString& ident, bool def, int index = 0);
    int32_t ReadInteger(const QString& ident, int32_t def, int index = 0);
    int64_t ReadInt64(const QString& ident, int64_t def, int index = 0);
    double ReadDouble(const QString& ident, double def, int index = 0);
    QString ReadString(const QString& ident, const QString& def, int index = 0);
    QString ReadWideString(const QString& ident, const QString& def, int index = 0);
    QString ReadComment(const QString& ident) const;
    void ReadStrings(const QString& ident, QStringList& lines);

    // --- Copying ---

    // A deep copy of this node into Dest (Dest keeps its own StoreDefaults).
    void AssignTo(TTreeFilerNode& dest) const;
    // The XML lines of this tree, as SaveToXML with a string list.
    void AssignTo(QStringList& dest) const;
    // Dest's children are freed, then this node's children copied into it.
    void CopyTo(TTreeFilerNode& dest) const;
    void WriteToFiler(TTreeFilerNode& node) const { CopyTo(node); }
    void ReadFromFiler(const TTreeFilerNode& node) { node.CopyTo(*this); }

    // --- Files and streams: true on success; false on any failure, with the reason in *error
    // when given (nothing escapes). A load merges into this node (name and values set, loaded
    // children appended) and is all-or-nothing: on failure the node is left exactly as it
    // was. A save builds the whole text first: a file is then replaced atomically (the old
    // one stays on failure), and a stream gets nothing unless the text was built; a stream
    // that fails part way holds what it accepted, and the result says it failed. ---

    bool SaveToXML(QStringList& lines, QString* error = nullptr) const;
    bool SaveToXML(const QString& fileName, bool createBackup, QString* error = nullptr) const;
    // A file written as SaveToXML writes it (no backup), its text streamed into the file as it
    // is made; with a source, its children are written where it adds them.
    bool SaveToXMLFile(const QString& fileName, TTreeFilerChildSource* late,
                       QString* error = nullptr) const;
    bool SaveToXML(QIODevice& stream, QString* error = nullptr) const;
    // With a source, its children are written where it adds them.
    bool SaveToXMLBytes(QByteArray& bytes, QString* error = nullptr,
                        TTreeFilerChildSource* late = nullptr) const;
    // The same text handed to the sink in pieces as it is made, never held whole; false when
    // the text could not be made or the sink refused a piece (the sink has what it took).
    bool SaveToXMLSink(TTreeFilerByteSink& sink, QString* error = nullptr,
                       TTreeFilerChildSource* late = nullptr) const;
    bool LoadFromXML(const QStringList& lines, bool strictXML, QString* error = nullptr);
    // Read from the stream's position in pieces, never held whole; the sink as for
    // LoadFromBinaryBytes.
    bool LoadFromXML(QIODevice& stream, bool strictXML, QString* error = nullptr,
                     TTreeFilerItemSink* sink = nullptr);
    // A missing file: true, nothing changed.
    bool LoadFromXML(const QString& fileName, bool strictXML, QString* error = nullptr);
    // The sink as for LoadFromBinaryBytes.
    bool LoadFromXMLBytes(const QByteArray& bytes, bool strictXML, QString* error = nullptr,
                          TTreeFilerItemSink* sink = nullptr);
    // An error pointer where the flag belongs would silently turn into "true".
    bool SaveToXML(const QString& fileName, QString* error) const = delete;
    bool LoadFromXML(const QStringList& lines, QString* error) = delete;
    bool LoadFromXML(QIODevice& stream, QString* error) = delete;
    bool LoadFromXML(const QString& fileName, QString* error) = delete;
    bool LoadFromXMLBytes(const QByteArray& bytes, QString* error) = delete;

    // Every binary save inflates what its encoder made back and compares it with the content
    // before anything is written: output that does not read back as the tree fails the save,
    // with the reason, and the file or bytes stay as they were.
    bool SaveToBinary(const QString& fileName, QString* error = nullptr,
                      const TTreeFilerBinaryFault* fault = nullptr) const;
    bool SaveToBinary(QIODevice& stream, QString* error = nullptr) const;
    // With a source, its children are written where it adds them.
    bool SaveToBinaryBytes(QByteArray& bytes, QString* error = nullptr,
                           TTreeFilerChildSource* late = nullptr,
                           const TTreeFilerBinaryFault* fault = nullptr) const;
    bool LoadFromBinary(const QString& fileName, QString* error = nullptr);
    // Reads from position 0 of the stream, whatever its position; a large file in pieces, never
    // held whole. The sink as for LoadFromBinaryBytes.
    bool LoadFromBinary(QIODevice& stream, QString* error = nullptr,
                        TTreeFilerItemSink* sink = nullptr);
    // With a sink, the items of the lists it claims go to it as they are read and their list
    // nodes stay empty here; what fails to load is the same with or without one.
    bool LoadFromBinaryBytes(const QByteArray& bytes, QString* error = nullptr,
                             TTreeFilerItemSink* sink = nullptr);

    // An empty document in the XML form.
    static bool CreateEmptyXML(const QString& fileName, QString* error = nullptr);

private:
    friend class TTreeFilerNodeIndex;
    friend struct TTreeFilerAccess;
    friend class TTreeFilerBinaryReader;
    friend class TTreeFilerBinaryWriter;
    friend class TTreeFilerNodeArena;
    friend class TTreeFilerKeys;

    // A slot text in stored form in 24 bytes: up to 22 characters that fit Latin-1 inline,
    // longer texts on the heap as Latin-1 or, when they need it, UTF-16. The last byte is not
    // part of the text: its owner keeps flags there, so a node with one value slot needs no
    // allocation beyond itself.
    class TText
    {
    public:
        TText() noexcept;
        TText(const TText& other);
        TText(TText&& other) noexcept;
        TText& operator=(const TText& other);
        TText& operator=(TText&& other) noexcept;
        ~TText();

        // Replaces the text; the spare byte stays.
        void Assign(const char16_t* text, qsizetype length);
        // The same when the caller knows whether every unit fits Latin-1.
        void Assign(const char16_t* text, qsizetype length, bool latin1);
        // constData, not utf16: that would copy a literal or an empty text to end it in a NUL.
        void Assign(const QString& text)
        {
            Assign(reinterpret_cast<const char16_t*>(text.constData()), text.size());
        }
        void AssignText(const TText& other);
        // Latin-1 bytes that fit inline (length <= InlineCapacity).
        void AssignInline(const char* latin1, qsizetype length) noexcept;
        void Clear() noexcept;

        qsizetype Size() const noexcept;
        bool IsWide() const noexcept { return fBytes[TagByte] == TagWide; }
        const char* Latin1() const noexcept;
        const char16_t* Utf16() const noexcept;
        // The stored form, and the text as read (every U+00FF as CR LF).
        QString Stored() const;
        QString Read() const;

        uint8_t Spare() const noexcept { return fBytes[SpareByte]; }
        void SetSpare(uint8_t value) noexcept { fBytes[SpareByte] = value; }

        static constexpr int InlineCapacity = 22;

    private:
        static constexpr int TagByte = 22;
        static constexpr int SpareByte = 23;
        static constexpr uint8_t TagLatin1 = 0xFE; // heap Latin-1
        static constexpr uint8_t TagWide = 0xFF;   // heap UTF-16
        void* HeapPointer() const noexcept;
        uint32_t HeapSize() const noexcept;
        void SetHeap(void* pointer, uint32_t size, uint8_t tag) noexcept;
        void Release() noexcept;

        // Zeroed: an empty inline text with a zero spare byte.
        alignas(8) unsigned char fBytes[24]{};
    };

    struct TName;       // a shared, reference-counted name
    struct TExtra;      // comment, attribute lines and slots from 1 on: rare, so on the heap
    struct TChildBlock; // the children, their count and the name index
    struct TNameCache;
    using TNameHandle = TName*;
    static thread_local TNameCache tNameCache;

    // FNV-1a over the UTF-16 units: the shared-name cache's hash.
    static constexpr uint64_t NameHashSeed = 14695981039346656037ULL;
    static constexpr uint64_t NameHashStep(uint64_t hash, char16_t unit)
    {
        return (hash ^ unit) * 1099511628211ULL;
    }
    static TNameCache& NameCache() noexcept;
    // The one check of a name (no CR, LF or NUL), made in the pass that hashes it; false for
    // a name that no node may have.
    static bool HashName(QStringView name, uint64_t& hash) noexcept;
    // Raises ETreeFilerNodeError for a name that no node may have.
    static TNameHandle AcquireName(QStringView text, const QString* shared = nullptr);
    static TNameHandle AcquireName(TNameCache& cache, QStringView text, uint64_t hash,
                                   const QString* shared);
    static void RetainName(TNameHandle name) noexcept;
    static void ReleaseName(TNameHandle name) noexcept;
    static const QString& NameText(TNameHandle name) noexcept;

    // Flags kept in the spare byte of slot 0.
    static constexpr uint8_t FlagHasSlot0 = 1;
    static constexpr uint8_t FlagSlot0Set = 2;
    static constexpr uint8_t FlagStoreDefaults = 4;
    // Lives in a block of TTreeFilerNodeArena. Where a node lives is fixed at its making and
    // decides how its memory is given back: no copy or move of content ever changes it.
    static constexpr uint8_t FlagPooled = 8;

    uint8_t Flags() const noexcept { return fValue.Spare(); }
    void SetFlag(uint8_t flag, bool on) noexcept
    {
        fValue.SetSpare(on ? (Flags() | flag) : (Flags() & ~flag));
    }
    // Defined in TreeFilerInternal.h: used only by the tree document's own sources.
    inline uint32_t ChildCount() const noexcept;
    inline TTreeFilerNode* const* ChildItems() const noexcept;
    inline void AppendChild(TTreeFilerNode* child);
    void AppendChildSlow(TTreeFilerNode* child);
    void ReserveChildren(uint32_t count);
    int ChildPosition(const TTreeFilerNode* child) const noexcept;
    std::unique_ptr<TTreeFilerNode> DetachChildAt(uint32_t position);
    void FreeChildren() noexcept;
    void TakeChildBlock(TTreeFilerNode& source) noexcept;
    TTreeFilerNodeIndex* EnsureIndex() const;
    void DropIndex() const noexcept;
    TTreeFilerNode* FindLastExact(const QString& name) const;
    TTreeFilerNode* FindReadSource(const QString& ident) const;
    // The one road of the typed readers: the source's slot through Get, else Default, written
    // back through Write when StoreDefaults is on.
    template <typename T, typename V>
    T ReadTyped(const QString& ident, const T& def, int index, T (TTreeFilerNode::*get)(int) const,
                void (TTreeFilerNode::*write)(const QString&, V, const QString&, int));
    TTreeFilerNode* AppendNew(const QString& name);
    void ChangeName(TName* name) noexcept;
    TExtra& Extra();
    const TText* SlotText(int index) const noexcept;
    bool SlotSet(int index) const noexcept;
    inline TText& PrepareSlot(int index);
    TText& PrepareSlotSlow(int index);
    void SetSlotStored(int index, const QString& stored);
    void CopyContentTo(TTreeFilerNode& dest) const;
    void CopyChildrenInto(TTreeFilerNode& dest) const;
    void MoveContentFrom(TTreeFilerNode& source, bool takeStoreDefaults) noexcept;
    void MergeBinaryLoad(TTreeFilerNode& loaded);

    TTreeFilerNode* fParent = nullptr;
    TChildBlock* fNodes = nullptr;
    TName* fName = nullptr; // null for the empty name
    TExtra* fExtra = nullptr;
    TText fValue; // slot 0; its spare byte holds the flags above
};

// The direct children of one node as a loader of keys sees them: each child's name and its
// first value as AsString reads it, when the child has one. Filled from a node, or by a binary
// load straight from the records, so that both roads read keys through the same conversions.
class TTreeFilerKeys
{
public:
    void Assign(const TTreeFilerNode& node);
    void Clear()
    {
        fKeys.clear();
        fUnits.clear();
        fBase = nullptr;
    }
    // A child as a binary record holds it: the name, and slot 0 before its stored form (line
    // breaks and NULs as they came), or no value.
    void AddRecord(QStringView name, const char16_t* value, qsizetype length, bool hasValue);
    // The same in two steps, for a reader whose buffer may move between the name and the
    // value: a record's name, with no value yet, then the value of the record added last.
    void AddRecordName(const char16_t* name, qsizetype length);
    void SetLastValue(const char16_t* value, qsizetype length);
    // The same for a reader that keeps the records' units in place until the keys are read:
    // the name, or the value at Value, is taken by its place, At units from the base that
    // SetBase names, instead of copied. Outside all keys' units together at most 4 GB.
    void AddRecordNameAt(uint32_t at, qsizetype length);
    void SetLastValueAt(const char16_t* value, uint32_t at, qsizetype length);
    // Both in one step, for a value its reader found plain (no CR, LF, NUL or stored line
    // break): its own read form.
    void AddPlainRecordAt(uint32_t nameAt, qsizetype nameLength, uint32_t valueAt,
                          qsizetype valueLength)
    {
        TKey& key = fKeys.emplace_back();
        key.Name = nameAt;
        key.NameLength = static_cast<uint32_t>(nameLength);
        key.Value = valueAt;
        key.ValueLength = static_cast<uint32_t>(valueLength);
        key.HasValue = true;
        key.NameOutside = true;
        key.ValueOutside = true;
    }
    // Where the places of the keys taken by place count from: set before they are read.
    void SetBase(const char16_t* base) { fBase = base; }
    // The units of the keys taken by place, from Base, copied into the keys' own: for a
    // reader about to move them.
    void CopyInside(const char16_t* base);
    // The same for a value of ASCII bytes without CR, LF or NUL, which are their own read
    // form; false, and nothing added, for any other bytes.
    bool AddPlainRecord(QStringView name, const char* value, qsizetype length);
    // One child of a node as Assign takes it, after those added so far.
    void AddChild(const TTreeFilerNode& child);

    int Count() const { return static_cast<int>(fKeys.size()); }
    QStringView Name(int index) const
    {
        const TKey& k = fKeys[static_cast<size_t>(index)];
        return QStringView((k.NameOutside ? fBase : fUnits.data()) + k.Name, k.NameLength);
    }
    bool HasValue(int index) const { return fKeys[static_cast<size_t>(index)].HasValue; }
    // The value as read (each line break CR LF); empty without one.
    QStringView Value(int index) const
    {
        const TKey& k = fKeys[static_cast<size_t>(index)];
        return QStringView((k.ValueOutside ? fBase : fUnits.data()) + k.Value, k.ValueLength);
    }
    // The typed readers' conversions of a value (AsBoolean, AsInteger, AsDouble).
    QString String(int index) const;
    bool Boolean(int index) const;
    int32_t Integer(int index) const;
    double Double(int index) const;

private:
    struct TKey
    {
        uint32_t Name;
        uint32_t NameLength;
        uint32_t Value;
        uint32_t ValueLength;
        bool HasValue;
        // Taken by place, from fBase.
        bool NameOutside;
        bool ValueOutside;
    };
    uint32_t Append(const char16_t* units, qsizetype length);
    std::vector<TKey> fKeys;
    std::vector<char16_t> fUnits;
    const char16_t* fBase = nullptr;
};

// Takes the items of chosen lists out of a load as they are read, for a loader that turns
// them into its own objects at once and need not keep them as nodes: less memory, and no
// second pass. Every record and element is checked exactly as for a kept node.
class TTreeFilerItemSink
{
public:
    virtual ~TTreeFilerItemSink() = default;
    // Asked for each node the load keeps once its name is set (its ancestors are in place):
    // whether its children are items for TakeItem rather than nodes of the document.
    virtual bool ClaimsChildren(const TTreeFilerNode& node) = 0;
    // One item of a claimed list, complete, as its keys; the item's own name, values and
    // anything below its keys are not kept.
    virtual void TakeItem(const TTreeFilerNode& list, const TTreeFilerKeys& keys) = 0;
    // True: an XML load hands each item to TakeNamedItem with the name its node would have.
    virtual bool NamesItems() const { return false; }
    virtual void TakeNamedItem(const TTreeFilerNode& list, const QString& name,
                               const TTreeFilerKeys& keys)
    {
        Q_UNUSED(name);
        TakeItem(list, keys);
    }
};

// Children of chosen nodes that an XML save writes without the tree holding them: the writer
// asks for each in turn, after the node's own children, and writes it whole before it asks for
// the next, so only one such child is in memory at a time. Not asked below such a child.
class TTreeFilerChildSource
{
public:
    virtual ~TTreeFilerChildSource() = default;
    // How many children the source adds to Node; 0 for a node it does not serve.
    virtual int LateChildCount(const TTreeFilerNode& node) = 0;
    // Child Index of Node, made as the only child of Holder, which comes empty unless the
    // source keeps its children.
    virtual void LateChild(const TTreeFilerNode& node, int index, TTreeFilerNode& holder) = 0;
    // True: Holder comes back to LateChild with the child made last, so a source whose
    // children all look alike can write the next one over it instead of making it anew.
    virtual bool KeepsChildren() const { return false; }
    // How many children the source adds to all nodes together; negative when it cannot say.
    // A save that holds its whole text sizes its buffer from it.
    virtual int64_t LateChildTotal() const { return -1; }
    // True: a binary save has WriteLateChild write each child's records instead of asking
    // LateChild for a node, the same bytes without a node ever holding them.
    virtual bool WritesRecords() const { return false; }
    // Child Index of Node as the records LateChild's node would save as.
    virtual void WriteLateChild(const TTreeFilerNode& node, int index, TTreeFilerRecordWriter& out)
    {
        Q_UNUSED(node);
        Q_UNUSED(index);
        Q_UNUSED(out);
    }
};

// Where a source writes one child of a binary save as records, in the order a save walks a
// tree (a node's record, then its children's), each as a node of that shape saves: names as
// the nodes' names are checked, values through the typed setters' conversions. Records more
// or fewer than the counts announced fail the save.
class TTreeFilerRecordWriter
{
public:
    TTreeFilerRecordWriter(const TTreeFilerRecordWriter&) = delete;
    TTreeFilerRecordWriter& operator=(const TTreeFilerRecordWriter&) = delete;

    // A record without values or attributes, its ChildCount children to follow; with an
    // index it is named "Name[Index]", as AddUnChecked names a list's item.
    void Node(QStringView name, int childCount);
    void Node(QStringView name, int index, int childCount);
    // A record with one value and no children: SetAsString, SetAsInteger, SetAsDouble and
    // SetAsBoolean.
    void String(QStringView name, QStringView value);
    void String(QStringView name, QLatin1StringView value);
    void Integer(QStringView name, int32_t value);
    void Double(QStringView name, double value);
    void Bool(QStringView name, bool value);

private:
    friend class TTreeFilerBinaryWriter;
    explicit TTreeFilerRecordWriter(TTreeFilerBinaryWriter& writer) : fWriter(writer) {}
    // One record more, announcing Children.
    void Take(int64_t children);
    void Latin1Key(QStringView name, const char* text, size_t length);

    TTreeFilerBinaryWriter& fWriter;
    // Records still announced and not written: the child itself at first.
    int64_t fOwed = 1;
    bool fStarted = false;
};

// Where a save streams its bytes: pieces in order, each of about PieceSize bytes (the last
// one shorter), none of them empty.
class TTreeFilerByteSink
{
public:
    static constexpr qsizetype PieceSize = qsizetype(1) << 20;
    virtual ~TTreeFilerByteSink() = default;
    // False stops the save.
    virtual bool Write(QByteArrayView piece) = 0;
};

class TTreeFilerNodeArena;

// While a scope lives, the nodes this thread appends by name (AddUnChecked, GetNodeByName,
// the writers) are placed side by side in shared blocks, as a binary load places its nodes:
// no allocation per node, less memory per node. For loaders that build a whole tree at once;
// a block is freed when its last node is, so long-lived nodes made under a scope can keep a
// block of 64 KB alive.
class TTreeFilerBulkScope
{
public:
    TTreeFilerBulkScope();
    ~TTreeFilerBulkScope();
    TTreeFilerBulkScope(const TTreeFilerBulkScope&) = delete;
    TTreeFilerBulkScope& operator=(const TTreeFilerBulkScope&) = delete;

private:
    TTreeFilerNodeArena* fArena;
    TTreeFilerNodeArena* fOuter;
};

// The typed readers' conversions of a text as read: AsBoolean (false for "", "0", "no" and
// "false" with A-Z folded), AsInteger (0 when it is none), AsDouble.
bool TreeFilerTextToBoolean(QStringView text);
int32_t TreeFilerTextToInteger(QStringView text);
double TreeFilerTextToDouble(QStringView text);

// The stored form of a text, as every slot and comment holds it: NUL removed, each line break
// (CR LF, a lone CR or a lone LF) as U+00FF.
QString TreeFilerStoredForm(QStringView text);

// Writes all of Bytes to a stream, however the stream splits the writes; false, with the
// reason in *error when given, once it takes no more. The stream saves end here.
bool WriteWholeStream(QIODevice& stream, QByteArrayView bytes, QString* error = nullptr);

// True when the file starts with an XML declaration (also UTF-16LE with a byte-order mark,
// when the reader can read it); false on any error, including a missing file.
bool IsXMLFile(const QString& fileName);
