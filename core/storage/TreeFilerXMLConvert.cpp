// The XML form of the tree document: the conversion of a TTreeFilerNode tree into element
// text and back, and the XML file, stream and string-list operations of TTreeFilerNode.

#include "core/storage/TreeFiler.h"
#include "core/storage/TreeFilerInternal.h"
#include "core/storage/TreeFilerXML.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

bool TreeFilerUTF8Mode = false;

namespace {

inline bool SameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && XMLSameBytes(a.data(), b.data(), a.size());
}

// Names and attribute values are in the 8-bit code page; nearly all are ASCII.
QString FromCodePage(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return FromCp1252(bytes);
    return QString::fromLatin1(bytes);
}

// A node name that can stand as the element name. "NODE", "VALUE" and "br" cannot: to the
// reader they mean no name, a value slot and (as an empty element) a line break, so such
// nodes go into a NODE element with the name attribute like any other name.
bool IsPlainElementName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return name != QLatin1String("NODE") && name != QLatin1String("VALUE") &&
           name != QLatin1String("br");
}

// Decodes element text into a buffer that is reused from text to text: the node copies what
// it is given, so the text needs no allocation of its own.
const QString& DecodeText(QString& buffer, QByteArrayView bytes, bool utf8)
{
    const qsizetype n = bytes.size();
    buffer.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
    const char* in = bytes.data();
    qsizetype i = 0;
    while (i < n && static_cast<unsigned char>(in[i]) < 0x80) {
        out[i] = static_cast<char16_t>(in[i]);
        ++i;
    }
    if (i == n)
        return buffer;
    if (!utf8) {
        for (; i < n; ++i)
            out[i] = Cp1252ToChar(static_cast<unsigned char>(in[i]));
        return buffer;
    }
    // UTF-8 never has more UTF-16 units than bytes, a replaced invalid byte included.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(out) + i, bytes.sliced(i));
    buffer.resize(end - buffer.constData());
    return buffer;
}

} // namespace

// The XML form works on nodes the way the binary form does. The loader builds them side by
// side in blocks of an arena, with shared names and short texts stored in place, on a tree
// that the load has just made and nobody else sees yet; the writer reads slot texts in place
// instead of copying each into a string.
struct TTreeFilerAccess
{
    using TNode = TTreeFilerNode;
    using TName = TTreeFilerNode::TName;
    using TText = TTreeFilerNode::TText;

    TTreeFilerNodeArena Arena;

    // A node that lives only until its item is handed over comes from the heap, which gives
    // the same memory back for the next item; a block of the arena would be filled once and
    // freed.
    TNode* NewChild(TNode& parent, bool shortLived = false)
    {
        TNode* child = shortLived ? new TNode : Arena.New();
        child->SetFlag(TNode::FlagStoreDefaults, parent.StoreDefaults());
        parent.AppendChild(child);
        return child;
    }

    // Frees a holder's children but keeps its block of child places: a holder that takes one
    // short-lived child after another (the items of a list) then allocates nothing for the
    // place of each.
    static void DropChildren(TNode& holder) noexcept
    {
        TNode::TChildBlock* block = holder.fNodes;
        if (!block || block->count == 0)
            return;
        if (block->index) {
            holder.FreeChildren();
            return;
        }
        TNode** items = block->Items();
        for (uint32_t i = 0; i < block->count; ++i)
            delete items[i];
        block->count = 0;
    }

    // A reference to the shared name of a text (null for the empty name); raises for a name
    // that no node may have.
    static TName* AcquireName(const QString& text) { return TNode::AcquireName(text, &text); }
    static void RetainName(TName* name) noexcept { TNode::RetainName(name); }
    static const QString& NameText(TName* name) noexcept { return TNode::NameText(name); }
    static void ReleaseName(TName* name) noexcept { TNode::ReleaseName(name); }
    // Gives a new, unnamed node a name reference of its own.
    static void GiveName(TNode& node, TName* name) noexcept { node.fName = name; }

    // Slot 0 of a new node from element text, in stored form.
    static void SetText(TNode& node, QByteArrayView text, bool utf8, QString& buffer)
    {
        if (text.size() <= TText::InlineCapacity) {
            bool plain = true;
            for (const char c : text) {
                const auto b = static_cast<unsigned char>(c);
                plain &= b < 0x80 && b != '\r' && b != '\n' && b != 0;
            }
            if (plain) {
                node.PrepareSlot(0).AssignInline(text.isEmpty() ? "" : text.data(), text.size());
                return;
            }
        }
        const QString& decoded = DecodeText(buffer, text, utf8);
        bool special = false;
        for (const QChar c : decoded) {
            const char16_t u = c.unicode();
            special |= u <= u'\r' && IsTreeFilerBreak(u);
        }
        TText& slot = node.PrepareSlot(0);
        if (special)
            slot.Assign(TreeFilerStoredForm(decoded));
        else
            slot.Assign(decoded);
    }

    static void SetAttributes(TNode& node, const QStringList& lines)
    {
        node.Extra().attributes = lines;
    }

    // What the writer needs to know of a set slot's text before writing it.
    struct TSlotEdges
    {
        bool Empty = true;
        bool BlankEdge = false; // begins or ends with a blank or a tab
    };
    static TSlotEdges SlotEdges(const TNode& node, int index)
    {
        TSlotEdges edges;
        const TText* text = node.SlotText(index);
        const qsizetype n = text ? text->Size() : 0;
        if (n == 0)
            return edges;
        edges.Empty = false;
        const char16_t first =
            text->IsWide() ? text->Utf16()[0] : static_cast<unsigned char>(text->Latin1()[0]);
        const char16_t last = text->IsWide() ? text->Utf16()[n - 1]
                                             : static_cast<unsigned char>(text->Latin1()[n - 1]);
        edges.BlankEdge = first == u' ' || first == u'\t' || last == u' ' || last == u'\t';
        return edges;
    }
    // A set slot's text as element text, read in place.
    static void AppendSlot(TXMLOutput& out, const TNode& node, int index, bool utf8)
    {
        const TText* text = node.SlotText(index);
        if (!text)
            return;
        if (text->IsWide())
            XMLAppendEscapedText(out, QStringView(text->Utf16(), text->Size()), utf8, true);
        else
            XMLAppendEscapedLatin1(out, QByteArrayView(text->Latin1(), text->Size()), utf8, true);
    }
};

namespace {

// Element names repeat across a document (every activity has the same keys): one shared name
// per element name saves decoding, checking and looking it up for every node. Siblings'
// children mostly repeat the same keys in the same order, so the name last seen at the same
// depth and position is tried first; then a table direct-mapped on a hash of the bytes.
class TNameCache
{
public:
    TNameCache() = default;
    TNameCache(const TNameCache&) = delete;
    TNameCache& operator=(const TNameCache&) = delete;
    ~TNameCache()
    {
        for (TEntry& entry : fEntries)
            TTreeFilerAccess::ReleaseName(entry.Name);
        for (THint& hint : fHints)
            TTreeFilerAccess::ReleaseName(hint.Name);
    }

    // A reference for the caller to hand on.
    TTreeFilerAccess::TName* Get(QByteArrayView bytes, size_t depth, size_t position)
    {
        TTreeFilerAccess::TName* name = Peek(bytes, depth, position);
        TTreeFilerAccess::RetainName(name);
        return name;
    }

    // The cache's own reference, valid until the next lookup.
    TTreeFilerAccess::TName* Peek(QByteArrayView bytes, size_t depth, size_t position)
    {
        THint& hint = fHints[std::min(depth, HintDepths - 1) * HintPositions +
                             std::min(position, HintPositions - 1)];
        if (hint.Name && SameBytes(hint.Key, bytes))
            return hint.Name;
        uint32_t hash = 2166136261u;
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        TEntry& entry = fEntries[(hash ^ (hash >> 16)) & (Size - 1)];
        if (!entry.Name || !SameBytes(entry.Key, bytes)) {
            TTreeFilerAccess::TName* name = TTreeFilerAccess::AcquireName(FromCodePage(bytes));
            TTreeFilerAccess::ReleaseName(entry.Name);
            entry.Name = name;
            entry.Key.Assign(bytes);
        }
        TTreeFilerAccess::RetainName(entry.Name);
        TTreeFilerAccess::ReleaseName(hint.Name);
        hint.Name = entry.Name;
        hint.Key.Assign(bytes);
        return entry.Name;
    }

private:
    static constexpr size_t Size = 512;
    static constexpr size_t HintDepths = 16;
    static constexpr size_t HintPositions = 32;
    // The element name's bytes, kept here: a document read in pieces lets go of its own.
    struct TKey
    {
        std::string Bytes;
        void Assign(QByteArrayView bytes)
        {
            Bytes.assign(bytes.data(), static_cast<size_t>(bytes.size()));
        }
        operator QByteArrayView() const
        {
            return QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
        }
    };
    struct TEntry
    {
        TKey Key;
        TTreeFilerAccess::TName* Name = nullptr;
    };
    struct THint
    {
        TKey Key;
        TTreeFilerAccess::TName* Name = nullptr;
    };
    TEntry fEntries[Size];
    THint fHints[HintDepths * HintPositions];
};

// The deepest node of a tree in the XML form (the root counted as 1): as deep as a load of
// either form accepts. Its VALUE elements go one level deeper, which the reader allows, so
// every tree the reader builds can be written again.
constexpr int TreeMaxDepth = TreeFilerMaxDepth + 1;
static_assert(XMLMaxDepth >= TreeMaxDepth + 1);

const TXMLAttribute kPreserve{"xml:space", "preserve", true};
const TXMLAttribute kEmptyLine{"EmptyLine", "1", true};

// Node names are shared between nodes: whether one can stand as the element name is found
// once per name, keyed by the address of the shared text.
class TElementNames
{
public:
    // The element name; plain tells whether it is the node's name itself.
    QByteArrayView Get(const QString& name, bool& plain)
    {
        plain = false;
        if (name.isEmpty())
            return "NODE";
        const quintptr key = reinterpret_cast<quintptr>(name.constData());
        TEntry& entry = fEntries[(key >> 4) & (Size - 1)];
        if (entry.Key != key || entry.Length != name.size() || !Holds(entry, name)) {
            entry.Key = key;
            entry.Length = name.size();
            entry.Plain = IsPlainElementName(name);
            entry.Ascii.clear();
            if (entry.Plain)
                for (const QChar c : name)
                    entry.Ascii += static_cast<char>(c.unicode());
        }
        Q_ASSERT(!entry.Plain ||
                 name == QLatin1StringView(entry.Ascii.data(),
                                           static_cast<qsizetype>(entry.Ascii.size())));
        Q_ASSERT(entry.Plain || !IsPlainElementName(name));
        plain = entry.Plain;
        if (!entry.Plain)
            return "NODE";
        return QByteArrayView(entry.Ascii.data(), static_cast<qsizetype>(entry.Ascii.size()));
    }

private:
    static constexpr size_t Size = 1024;
    struct TEntry
    {
        quintptr Key = 0;
        qsizetype Length = -1;
        bool Plain = false;
        std::string Ascii;
    };
    // The children a source hands in one at a time are freed while the tree is written, so an
    // address may come back with another name: the entry is checked against the name itself.
    // Plain names compare a few bytes; the rest are list items, few beside their keys.
    static bool Holds(const TEntry& entry, const QString& name)
    {
        if (!entry.Plain)
            return !IsPlainElementName(name);
        const char16_t* units = reinterpret_cast<const char16_t*>(name.constData());
        for (qsizetype i = 0; i < name.size(); ++i)
            if (units[i] != static_cast<unsigned char>(entry.Ascii[static_cast<size_t>(i)]))
                return false;
        return true;
    }
    std::vector<TEntry> fEntries = std::vector<TEntry>(Size);
};

// The element text of a tree into Out; with a sink, handed on in pieces between elements.
void TreeToXML(const TTreeFilerNode& root, bool utf8, TTreeFilerChildSource* late, TXMLOutput& out,
               TTreeFilerByteSink* sink)
{
    TXMLWriter writer(out);
    writer.Declaration(utf8);
    auto drain = [&out, sink] {
        if (out.Size() > 0 && !sink->Write(out.View()))
            throw ETreeFilerNodeError(QStringLiteral("The text could not be written"));
        out.Clear();
    };

    struct TOpen
    {
        const TTreeFilerNode* Node;
        int Next;
        // Children from the source, after the node's own.
        int Late;
        // Inside a child from the source: the source is not asked.
        bool InLate;
    };
    // The child from the source being written; the previous one is freed as the next comes,
    // or written over by a source that keeps it.
    TTreeFilerNode holder;
    std::vector<TOpen> open;
    TElementNames elementNames;
    QByteArray nameAttr, commentAttr;
    TXMLAttribute attributes[4];

    // Writes the start of a node's element; true when it stays open for children.
    auto begin = [&](const TTreeFilerNode& node, QByteArrayView& name, int lateChildren) -> bool {
        const int depth = static_cast<int>(open.size()) + 1;
        const int level = 2 * (depth - 1);
        if (depth > TreeMaxDepth)
            throw ETreeFilerNodeError(
                QStringLiteral("The tree is nested too deeply for the XML form"));
        bool plain = false;
        name = elementNames.Get(node.Name(), plain);
        int count = 0;
        if (!node.Name().isEmpty() && !plain) {
            nameAttr = XMLPercentEscape(node.Name());
            attributes[count++] = TXMLAttribute{"Name", nameAttr, true};
        }
        if (!node.Comment().isEmpty()) {
            commentAttr = XMLPercentEscape(node.Comment());
            attributes[count++] = TXMLAttribute{"Comment", commentAttr, true};
        }
        const int slots = node.ValueCount();
        const bool hasValue = slots > 0 && node.HasValue();
        bool hasText = false;
        if (hasValue && slots == 1) {
            const TTreeFilerAccess::TSlotEdges edges = TTreeFilerAccess::SlotEdges(node, 0);
            hasText = !edges.Empty;
            if (edges.BlankEdge)
                attributes[count++] = kPreserve;
            if (edges.Empty)
                attributes[count++] = kEmptyLine;
        }
        const bool valueChildren = hasValue && slots >= 2;
        const bool hasChildren = valueChildren || node.NodeCount() > 0 || lateChildren > 0;
        writer.BeginElement(level, name, attributes, count, hasText || hasChildren);
        if (hasText)
            TTreeFilerAccess::AppendSlot(out, node, 0, utf8);
        if (!hasChildren) {
            if (hasText)
                writer.CloseInline(name);
            return false;
        }
        writer.LineEnd();
        if (valueChildren) {
            for (int i = 0; i < slots; ++i) {
                if (!node.ItemExists(i)) {
                    writer.BeginElement(level + 2, "VALUE", nullptr, 0, false);
                    continue;
                }
                const TTreeFilerAccess::TSlotEdges edges = TTreeFilerAccess::SlotEdges(node, i);
                int n = 0;
                TXMLAttribute valueAttributes[2];
                if (edges.BlankEdge)
                    valueAttributes[n++] = kPreserve;
                if (edges.Empty)
                    valueAttributes[n++] = kEmptyLine;
                writer.BeginElement(level + 2, "VALUE", valueAttributes, n, !edges.Empty);
                if (!edges.Empty) {
                    TTreeFilerAccess::AppendSlot(out, node, i, utf8);
                    writer.CloseInline("VALUE");
                }
            }
        }
        return true;
    };

    // A text held whole is sized once from the first children of the source: a data file of
    // a million activities is then not copied from block to block as it grows.
    constexpr int64_t SizeSample = 2048;
    const int64_t lateTotal = late && !sink ? late->LateChildTotal() : -1;
    int64_t lateDone = 0;
    qsizetype lateStart = 0;
    auto expect = [&] {
        if (lateDone == 0)
            lateStart = out.Size();
        if (lateDone++ != SizeSample || lateTotal <= SizeSample)
            return;
        const double perChild = static_cast<double>(out.Size() - lateStart) / SizeSample;
        const double rest = perChild * static_cast<double>(lateTotal - SizeSample) * 1.0625;
        // What came before the first child stands in for what follows the last.
        out.Expect(out.Size() + lateStart + static_cast<qsizetype>(rest));
    };

    QByteArrayView name;
    const int rootLate = late ? late->LateChildCount(root) : 0;
    if (begin(root, name, rootLate))
        open.push_back({&root, 0, rootLate, false});
    while (!open.empty()) {
        TOpen& top = open.back();
        const int own = top.Node->NodeCount();
        if (top.Next < own + top.Late) {
            const TTreeFilerNode* child = nullptr;
            bool inLate = top.InLate;
            if (top.Next < own) {
                child = top.Node->GetNodeByIndex(top.Next++);
            } else {
                if (lateTotal > 0)
                    expect();
                if (!late->KeepsChildren())
                    holder.RemoveChilds();
                late->LateChild(*top.Node, top.Next++ - own, holder);
                if (holder.NodeCount() != 1)
                    throw ETreeFilerNodeError(QStringLiteral("A late child is missing"));
                child = holder.GetNodeByIndex(0);
                inLate = true;
            }
            const int childLate = late && !inLate ? late->LateChildCount(*child) : 0;
            if (begin(*child, name, childLate))
                open.push_back({child, 0, childLate, inLate});
        } else {
            // Looked up again: the view of the start tag may have been replaced since.
            bool plain = false;
            writer.EndElement(2 * static_cast<int>(open.size() - 1),
                              elementNames.Get(top.Node->Name(), plain));
            open.pop_back();
        }
        if (sink && out.Size() >= TTreeFilerByteSink::PieceSize)
            drain();
    }
    if (sink)
        drain();
}

QByteArray TreeToXMLBytes(const TTreeFilerNode& root, bool utf8, TTreeFilerChildSource* late)
{
    TXMLOutput out;
    TreeToXML(root, utf8, late, out, nullptr);
    return out.Take();
}

// One attribute line, "name=value", made with a single allocation when both are ASCII.
QString AttributeLine(const TXMLAttribute& a)
{
    const qsizetype length = a.Name.size() + (a.HasValue ? 1 + a.Value.size() : 0);
    QString line(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    auto widen = [&out](QByteArrayView bytes) {
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
            *out++ = static_cast<char16_t>(c);
        }
        return true;
    };
    bool ascii = widen(a.Name);
    if (ascii && a.HasValue) {
        *out++ = u'=';
        ascii = widen(a.Value);
    }
    if (ascii)
        return line;
    return a.HasValue ? FromCodePage(a.Name) + QLatin1Char('=') + FromCodePage(a.Value)
                      : FromCodePage(a.Name);
}

// Attribute lines of the same text share one list (the lists are implicitly shared): most
// elements with attributes carry only EmptyLine="1" or xml:space="preserve". A few recent
// sets are kept and compared byte for byte.
class TAttributeLinesCache
{
public:
    QStringList Get(const std::vector<TXMLAttribute>& attributes, bool cacheable)
    {
        if (cacheable) {
            for (const TEntry& entry : fEntries)
                if (Matches(entry, attributes))
                    return entry.Lines;
        }
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(attributes.size()));
        for (const TXMLAttribute& a : attributes)
            lines.append(AttributeLine(a));
        if (cacheable) {
            TEntry& entry = fEntries[fNext];
            fNext = (fNext + 1) % Size;
            entry.Names.clear();
            entry.Values.clear();
            entry.HasValue.clear();
            for (const TXMLAttribute& a : attributes) {
                entry.Names.append(a.Name.toByteArray());
                entry.Values.append(a.Value.toByteArray());
                entry.HasValue.push_back(a.HasValue);
            }
            entry.Lines = lines;
        }
        return lines;
    }

private:
    static constexpr size_t Size = 8;
    struct TEntry
    {
        QList<QByteArray> Names, Values;
        std::vector<bool> HasValue;
        QStringList Lines;
    };

    static bool Matches(const TEntry& entry, const std::vector<TXMLAttribute>& attributes)
    {
        if (static_cast<size_t>(entry.Names.size()) != attributes.size() || entry.Names.isEmpty())
            return false;
        for (size_t i = 0; i < attributes.size(); ++i) {
            const TXMLAttribute& a = attributes[i];
            if (a.HasValue != entry.HasValue[i] || !SameBytes(a.Name, entry.Names[i]) ||
                !SameBytes(a.Value, entry.Values[i]))
                return false;
        }
        return true;
    }

    TEntry fEntries[Size];
    size_t fNext = 0;
};

bool IsVoidType(QByteArrayView type)
{
    return type.isEmpty() || type == QByteArrayView("dtNone");
}

QString AttributeText(QByteArrayView value)
{
    QString text = FromCodePage(value);
    return text.contains(QLatin1Char('%')) ? XMLPercentUnescape(text) : text;
}

// An item's name is not kept, but it is checked as every node's name is. Without an escape
// or a line break among its bytes it passes as it is.
void CheckItemName(QByteArrayView value)
{
    for (const char c : value)
        if (c == '%' || c == '\r' || c == '\n' || c == 0) {
            TTreeFilerAccess::ReleaseName(TTreeFilerAccess::AcquireName(AttributeText(value)));
            return;
        }
}

// Parses a document into an empty root node. Raises on any damage; the caller discards the
// partly built tree then.
void XMLToTree(TXMLReader& reader, bool strictXML, TTreeFilerNode& root, TTreeFilerItemSink* sink)
{

    enum class TKind
    {
        Node,
        Value,
        Skip
    };
    struct TOpen
    {
        TKind Kind = TKind::Node;
        TTreeFilerNode* Node = nullptr;
        size_t Children = 0; // child nodes so far
        bool EmptyLine = false;
        bool HasValueAttributes = false;
        bool Claimed = false; // its children are items for the sink
        bool Item = false;    // an item of a claimed list
        bool InItem = false;  // an item or below one
        // A key of an item that is only name and text so far: it goes into the keys as its
        // element ends, without a node, unless an element inside it needs one.
        bool Fast = false;
        TTreeFilerAccess::TName* FastName = nullptr; // the name cache's, while Fast
        QByteArray ValueAttr, TypeAttr; // the Value and DataType attributes, rarely present
        std::vector<QString> SlotTexts; // VALUE children, in order
        std::vector<bool> SlotSet;
    };
    std::vector<TOpen> open;
    TTreeFilerAccess access;
    TNameCache names;
    TAttributeLinesCache attributeLines;
    QString textBuffer;
    std::vector<QString> texts;
    std::vector<bool> set;
    // An item of a claimed list is built here, handed over as keys and freed.
    TTreeFilerNode item;
    TTreeFilerKeys keys;
    // The open item's name from its Name attribute, for a sink that is told it.
    const bool namesItems = sink && sink->NamesItems();
    QString itemName;

    auto decodeText = [&](QByteArrayView text) -> const QString& {
        return DecodeText(textBuffer, text, reader.IsUTF8());
    };

    // The general case: slots from the Value and DataType attributes and from VALUE elements.
    auto applySlots = [&](TOpen& element, QByteArrayView ownText) {
        texts.clear();
        set.clear();
        const QByteArrayView v = element.ValueAttr;
        const QByteArrayView d = element.TypeAttr;
        if (v.isEmpty()) {
            if (!IsVoidType(d) || !ownText.isEmpty() || element.EmptyLine) {
                texts.push_back(decodeText(ownText));
                set.push_back(true);
            }
        } else if (!v.contains(';')) {
            if (!IsVoidType(d)) {
                texts.push_back(AttributeText(v));
                set.push_back(true);
            }
        } else {
            const QList<QByteArray> items = element.ValueAttr.split(';');
            const QList<QByteArray> types = element.TypeAttr.split(';');
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QByteArray& type = i < types.size() ? types[i] : types.back();
                const bool isSet = !IsVoidType(type);
                texts.push_back(isSet ? AttributeText(items[i]) : QString());
                set.push_back(isSet);
            }
        }
        for (size_t i = 0; i < element.SlotTexts.size(); ++i) {
            texts.push_back(std::move(element.SlotTexts[i]));
            set.push_back(element.SlotSet[i]);
        }
        if (texts.empty())
            return;
        TTreeFilerNode& node = *element.Node;
        size_t throughLastSet = 0; // slots up to and including the last set one
        for (size_t i = 0; i < texts.size(); ++i) {
            if (set[i]) {
                // The typed writer brings the text into its stored form and fills any slot
                // before it with unset ones.
                node.SetAsStringItem(static_cast<int>(i), texts[i]);
                throughLastSet = i + 1;
            }
        }
        if (throughLastSet < texts.size()) {
            // Unset slots after the last set one are kept too.
            QStringList stored;
            std::vector<bool> flags;
            for (int i = 0; i < node.ValueCount(); ++i) {
                stored.append(node.StoredItem(i));
                flags.push_back(node.ItemExists(i));
            }
            while (static_cast<size_t>(stored.size()) < texts.size()) {
                stored.append(QString());
                flags.push_back(false);
            }
            node.SetStoredItems(stored, flags);
        }
    };

    // An element's start: its node, or its place among the slots or an item's keys.
    auto startElement = [&](size_t depth) {
        if (open.size() < depth)
            open.resize(depth);
        TOpen* parent = depth > 1 ? &open[depth - 2] : nullptr;
        TOpen& element = open[depth - 1];
        if (parent && parent->Fast) {
            // A key with elements of its own after all: it becomes a node like any other.
            // Its name is taken before the lookups below can drop the cache's reference.
            parent->Node = access.NewChild(*open[depth - 3].Node, true);
            TTreeFilerAccess::RetainName(parent->FastName);
            TTreeFilerAccess::GiveName(*parent->Node, parent->FastName);
            parent->Fast = false;
        }
        element.Node = nullptr;
        element.Fast = false;
        element.Children = 0;
        element.EmptyLine = false;
        element.Claimed = false;
        element.Item = parent && parent->Claimed;
        element.InItem = element.Item || (parent && parent->InItem);
        if (element.HasValueAttributes || !element.SlotTexts.empty()) {
            element.HasValueAttributes = false;
            element.ValueAttr.clear();
            element.TypeAttr.clear();
            element.SlotTexts.clear();
            element.SlotSet.clear();
        }
        if (parent && parent->Kind != TKind::Node) {
            element.Kind = TKind::Skip; // inside a VALUE element
            return;
        }

        // The attributes this form gives a meaning, the first of each name counting.
        const std::vector<TXMLAttribute>& attributes = reader.Attributes();
        QByteArrayView nameAttr, commentAttr, valueAttr, typeAttr;
        bool hasName = false, hasComment = false, hasValue = false, hasType = false,
             hasEmptyLine = false;
        for (const TXMLAttribute& a : attributes) {
            if (!a.HasValue)
                continue;
            auto is = [&](const char* name) { return XMLSameText(a.Name, name); };
            switch (a.Name.size()) {
            case 4:
                if (!hasName && is("Name")) {
                    nameAttr = a.Value;
                    hasName = true;
                }
                break;
            case 5:
                if (!hasValue && is("Value")) {
                    valueAttr = a.Value;
                    hasValue = true;
                }
                break;
            case 7:
                if (!hasComment && is("Comment")) {
                    commentAttr = a.Value;
                    hasComment = true;
                }
                break;
            case 8:
                if (!hasType && is("DataType")) {
                    typeAttr = a.Value;
                    hasType = true;
                }
                break;
            case 9:
                if (!hasEmptyLine && is("EmptyLine")) {
                    element.EmptyLine = a.Value == QByteArrayView("1");
                    hasEmptyLine = true;
                }
                break;
            }
        }

        const QByteArrayView elementName = reader.Name();
        if (!strictXML && parent && SameBytes(elementName, "VALUE")) {
            element.Kind = TKind::Value;
            return;
        }
        element.Kind = TKind::Node;
        if (depth > static_cast<size_t>(TreeMaxDepth))
            throw EXMLParserError(
                QStringLiteral("Nodes nested too deeply on line %1").arg(reader.SourceLine()));
        if (strictXML)
            nameAttr = commentAttr = valueAttr = typeAttr = QByteArrayView();
        if (parent && parent->Item && nameAttr.isEmpty() && commentAttr.isEmpty() &&
            valueAttr.isEmpty() && typeAttr.isEmpty()) {
            element.Fast = true;
            element.FastName = SameBytes(elementName, "NODE")
                                   ? nullptr
                                   : names.Peek(elementName, depth, parent->Children);
            ++parent->Children;
            return;
        }
        TTreeFilerNode* node;
        if (parent) {
            if (element.Item) {
                TTreeFilerAccess::DropChildren(item);
                keys.Clear();
                itemName = QString();
            }
            node = access.NewChild(element.Item ? item : *parent->Node, element.InItem);
            if (element.Item && !nameAttr.isEmpty()) {
                CheckItemName(nameAttr);
                if (namesItems)
                    itemName = AttributeText(nameAttr);
            } else if (!nameAttr.isEmpty())
                TTreeFilerAccess::GiveName(*node,
                                           TTreeFilerAccess::AcquireName(AttributeText(nameAttr)));
            else if (!SameBytes(elementName, "NODE"))
                TTreeFilerAccess::GiveName(*node, names.Get(elementName, depth, parent->Children));
            ++parent->Children;
        } else {
            node = &root;
            if (!nameAttr.isEmpty())
                root.SetName(AttributeText(nameAttr));
            else if (!SameBytes(elementName, "NODE"))
                root.SetName(FromCodePage(elementName));
        }
        element.Node = node;
        element.Claimed = sink && !element.InItem && sink->ClaimsChildren(*node);
        if (!commentAttr.isEmpty())
            node->SetComment(AttributeText(commentAttr));
        if (!valueAttr.isEmpty() || !typeAttr.isEmpty()) {
            element.HasValueAttributes = true;
            element.ValueAttr = valueAttr.toByteArray();
            element.TypeAttr = typeAttr.toByteArray();
        }
        if (!attributes.empty() && !element.Item)
            TTreeFilerAccess::SetAttributes(
                *node, attributeLines.Get(attributes, !hasName && !hasComment));
    };

    // An element's end: its text into its node, an item handed to the sink.
    auto endElement = [&](size_t depth) {
        TOpen& element = open[depth - 1];
        switch (element.Kind) {
        case TKind::Skip:
            break;
        case TKind::Value: {
            TOpen& parent = open[depth - 2];
            const QByteArrayView text = reader.Value();
            const bool hasValue = !text.isEmpty() || element.EmptyLine;
            parent.SlotTexts.push_back(hasValue ? decodeText(text) : QString());
            parent.SlotSet.push_back(hasValue);
            break;
        }
        case TKind::Node: {
            const QByteArrayView text = reader.Value();
            if (element.Fast) {
                // What a node would give the keys: its text in stored form and back.
                const QString& name = TTreeFilerAccess::NameText(element.FastName);
                if (text.isEmpty() && !element.EmptyLine) {
                    keys.AddRecord(name, nullptr, 0, false);
                } else if (!keys.AddPlainRecord(name, text.data(), text.size())) {
                    const QString& decoded = decodeText(text);
                    keys.AddRecord(name, reinterpret_cast<const char16_t*>(decoded.utf16()),
                                   decoded.size(), true);
                }
                break;
            }
            if (!element.HasValueAttributes && element.SlotTexts.empty()) {
                // Nearly every node: at most its own text, as slot 0.
                if (!text.isEmpty() || element.EmptyLine)
                    TTreeFilerAccess::SetText(*element.Node, text, reader.IsUTF8(), textBuffer);
            } else {
                applySlots(element, text);
            }
            // Only a claimed list has items, and only a sink claims lists.
            if (element.Item && sink) {
                if (namesItems)
                    sink->TakeNamedItem(*open[depth - 2].Node,
                                        itemName.isNull() ? element.Node->Name() : itemName, keys);
                else
                    sink->TakeItem(*open[depth - 2].Node, keys);
                TTreeFilerAccess::DropChildren(item);
            } else if (depth > 1 && open[depth - 2].Item) {
                keys.AddChild(*element.Node);
            }
            break;
        }
        }
    };

    for (;;) {
        const TXMLReader::TEvent event = reader.Next();
        if (event == TXMLReader::TEvent::Finished)
            break;
        const size_t depth = static_cast<size_t>(reader.Depth());
        if (event == TXMLReader::TEvent::Start && reader.Closed() && depth > 1 && !strictXML &&
            depth <= static_cast<size_t>(TreeMaxDepth)) {
            // Nearly every line of a data file: a key of a claimed list's item, its whole
            // element read at once, with no attribute or only EmptyLine. It goes into the keys
            // as the general steps would put it.
            const std::vector<TXMLAttribute>& attributes = reader.Attributes();
            bool emptyLine = false;
            bool plain = attributes.empty();
            if (attributes.size() == 1 && attributes[0].HasValue &&
                XMLSameText(attributes[0].Name, "EmptyLine")) {
                emptyLine = attributes[0].Value == QByteArrayView("1");
                plain = true;
            }
            TOpen& parent = open[depth - 2];
            const QByteArrayView name = reader.Name();
            if (plain && parent.Item && parent.Kind == TKind::Node && !SameBytes(name, "VALUE")) {
                TTreeFilerAccess::TName* key =
                    SameBytes(name, "NODE") ? nullptr : names.Peek(name, depth, parent.Children);
                ++parent.Children;
                const QString& keyName = TTreeFilerAccess::NameText(key);
                const QByteArrayView text = reader.Value();
                if (text.isEmpty() && !emptyLine) {
                    keys.AddRecord(keyName, nullptr, 0, false);
                } else if (!keys.AddPlainRecord(keyName, text.data(), text.size())) {
                    const QString& decoded = decodeText(text);
                    keys.AddRecord(keyName, reinterpret_cast<const char16_t*>(decoded.utf16()),
                                   decoded.size(), true);
                }
                continue;
            }
        }
        if (event == TXMLReader::TEvent::Start) {
            startElement(depth);
            if (reader.Closed())
                endElement(depth);
        } else {
            endElement(depth);
        }
    }
}

void XMLBytesToTree(QByteArray bytes, bool strictXML, TTreeFilerNode& root,
                    TTreeFilerItemSink* sink)
{
    const bool forcedUTF8 = XMLNormalizeEncoding(bytes);
    TXMLReader reader(bytes, forcedUTF8, true);
    XMLToTree(reader, strictXML, root, sink);
}

// From a source read in pieces: the document is never held whole beside the tree. A UTF-16
// text (rare, and converted as a whole anyway) is read whole.
void XMLStreamToTree(QIODevice& source, bool strictXML, TTreeFilerNode& root,
                     TTreeFilerItemSink* sink)
{
    if (source.peek(2) == QByteArrayView("\xFF\xFE")) {
        XMLBytesToTree(source.readAll(), strictXML, root, sink);
        return;
    }
    TXMLReader reader(source, false, true);
    XMLToTree(reader, strictXML, root, sink);
}

// Copies a loaded root into the node a load was called on: name, comment, slots and attribute
// lines are set, the loaded children appended after the existing ones.
void MergeLoaded(TTreeFilerNode& target, TTreeFilerNode& loaded)
{
    QStringList stored;
    std::vector<bool> flags;
    for (int i = 0; i < loaded.ValueCount(); ++i) {
        stored.append(loaded.StoredItem(i));
        flags.push_back(loaded.ItemExists(i));
    }
    target.SetName(loaded.Name());
    target.SetComment(loaded.Comment());
    if (stored.isEmpty())
        target.ClearValues();
    else
        target.SetStoredItems(stored, flags);
    target.Attributes() = loaded.Attributes();
    target.TakeChildrenFrom(loaded);
}

// ChangeFileExt: the extension after the last "." of the file name part is replaced.
QString BackupFileName(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? fileName.left(dot) : fileName;
    return stem + QLatin1String(".~xml");
}

} // namespace

bool TTreeFilerNode::SaveToXML(QStringList& lines, QString* error) const
{
    return TreeFilerGuarded(error, [&] {
        const QByteArray bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode, nullptr);
        const QByteArray declaration = XMLDeclaration(TreeFilerUTF8Mode);
        // The declaration and its line end, then the element text as one line.
        QStringList result;
        result.append(QString::fromLatin1(declaration));
        result.append(FromCp1252(QByteArrayView(bytes).sliced(declaration.size() + 2)));
        lines = std::move(result);
    });
}

bool TTreeFilerNode::SaveToXML(const QString& fileName, bool createBackup, QString* error) const
{
    QByteArray bytes;
    if (!SaveToXMLBytes(bytes, error))
        return false;
    if (createBackup && QFileInfo::exists(fileName)) {
        // The old file is copied rather than moved, so that the name never stands empty; a
        // backup that cannot be made does not stop the save.
        QByteArray old;
        if (ReadWholeFile(fileName, old))
            WriteFileAtomic(BackupFileName(fileName), old, TFileMode::fmPrivate);
    }
    return WriteFileAtomic(fileName, bytes, TFileMode::fmPrivate, error);
}

bool TTreeFilerNode::SaveToXMLFile(const QString& fileName, TTreeFilerChildSource* late,
                                   QString* error) const
{
    class TFileSink final : public TTreeFilerByteSink
    {
    public:
        explicit TFileSink(QSaveFile& file) : fFile(file) {}
        bool Write(QByteArrayView piece) override
        {
            return fFile.write(piece.data(), piece.size()) == piece.size();
        }

    private:
        QSaveFile& fFile;
    };
    // As WriteFileAtomic writes: private before the first byte, flushed, renamed into place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        if (error)
            *error = QStringLiteral("Cannot protect %1").arg(fileName);
        file.cancelWriting();
        return false;
    }
    TFileSink sink(file);
    QString reason;
    if (!SaveToXMLSink(sink, &reason, late)) {
        if (error)
            *error = file.error() != QFileDevice::NoError
                         ? QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString())
                         : reason;
        file.cancelWriting();
        return false;
    }
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        if (error)
            *error =
                QStringLiteral("Cannot write %1 to disk: %2").arg(fileName, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot replace %1: %2").arg(fileName, file.errorString());
        return false;
    }
    SyncFolder(QFileInfo(fileName).absolutePath());
    return true;
}

bool TTreeFilerNode::SaveToXML(QIODevice& stream, QString* error) const
{
    QByteArray bytes;
    return SaveToXMLBytes(bytes, error) && WriteWholeStream(stream, bytes, error);
}

bool TTreeFilerNode::SaveToXMLBytes(QByteArray& bytes, QString* error,
                                    TTreeFilerChildSource* late) const
{
    return TreeFilerGuarded(error, [&] { bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode, late); });
}

bool TTreeFilerNode::SaveToXMLSink(TTreeFilerByteSink& sink, QString* error,
                                   TTreeFilerChildSource* late) const
{
    return TreeFilerGuarded(error, [&] {
        // One piece and the largest element beyond it: the buffer is reused for every piece.
        TXMLOutput out;
        out.Reserve(2 * TTreeFilerByteSink::PieceSize);
        TreeToXML(*this, TreeFilerUTF8Mode, late, out, &sink);
    });
}

void TTreeFilerNode::AssignTo(QStringList& dest) const
{
    SaveToXML(dest);
}

bool TTreeFilerNode::LoadFromXMLBytes(const QByteArray& bytes, bool strictXML, QString* error,
                                      TTreeFilerItemSink* sink)
{
    return TreeFilerGuarded(error, [&] {
        TTreeFilerNode loaded;
        XMLBytesToTree(bytes, strictXML, loaded, sink);
        MergeLoaded(*this, loaded);
    });
}

bool TTreeFilerNode::LoadFromXML(const QStringList& lines, bool strictXML, QString* error)
{
    QByteArray bytes;
    return TreeFilerGuarded(error, [&] { bytes = XMLLinesToBytes(lines); }) &&
           LoadFromXMLBytes(bytes, strictXML, error);
}

bool TTreeFilerNode::LoadFromXML(QIODevice& stream, bool strictXML, QString* error,
                                 TTreeFilerItemSink* sink)
{
    if (!stream.isReadable()) {
        if (error)
            *error = QStringLiteral("The stream cannot be read");
        return false;
    }
    return TreeFilerGuarded(error, [&] {
        TTreeFilerNode loaded;
        XMLStreamToTree(stream, strictXML, loaded, sink);
        MergeLoaded(*this, loaded);
    });
}

bool TTreeFilerNode::LoadFromXML(const QString& fileName, bool strictXML, QString* error)
{
    if (!QFileInfo::exists(fileName))
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return LoadFromXML(file, strictXML, error);
}

bool TTreeFilerNode::CreateEmptyXML(const QString& fileName, QString* error)
{
    const TTreeFilerNode empty;
    return empty.SaveToXML(fileName, false, error);
}

bool IsXMLFile(const QString& fileName)
{
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray head = file.read(128);
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xEF\xBB\xBF")) {
            // The loader reads both: it converts UTF-16LE to UTF-8 and skips a UTF-8 mark.
            XMLNormalizeEncoding(head);
            return head.startsWith("<?xml");
        }
        return head.startsWith("<?xml");
    } catch (...) {
        return false;
    }
}
