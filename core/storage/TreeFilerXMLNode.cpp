// A small XML element tree (TXMLNode), for documents handled as elements rather than as tree
// documents.

#include "core/storage/TreeFilerXML.h"

#include "core/storage/TreeFilerInternal.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

// --- TXMLNode ---

TXMLNode::~TXMLNode()
{
    Clear();
}

void TXMLNode::Clear()
{
    // Children are freed without recursion, so that no depth of tree can exhaust the stack.
    std::vector<std::unique_ptr<TXMLNode>> pending = std::move(fNodes);
    // The moved-from vector is cleared explicitly, so that the node is plainly empty before its
    // former children are freed.
    fNodes.clear();
    while (!pending.empty()) {
        std::unique_ptr<TXMLNode> node = std::move(pending.back());
        pending.pop_back();
        // Grandchildren move to the pending list before their parent dies, so the parent's
        // destructor calls Clear on a node without children and goes no deeper.
        for (auto& child : node->fNodes)
            pending.push_back(std::move(child));
        node->fNodes.clear();
    }
    fAttributes.clear();
    fName.clear();
    fValue.clear();
}

// Splits at the first "=", so a line "a=b=c" gives "b=c" for "a". Lines without "=" are passed
// over, the first match wins, and a missing attribute gives an empty array, just as isEmpty()
// reports for "a=".
QByteArray TXMLNode::AttributeValue(QByteArrayView name) const
{
    for (const QByteArray& line : fAttributes) {
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && XMLSameText(QByteArrayView(line).first(eq), name))
            return line.mid(eq + 1);
    }
    return QByteArray();
}

TXMLNode* TXMLNode::Nodes(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return fNodes[static_cast<size_t>(index)].get();
}

// Looks at direct children only and compares names byte for byte; of several with the same name
// the first is returned, and null if there is none.
TXMLNode* TXMLNode::NodeByName(QByteArrayView name) const
{
    for (const auto& child : fNodes)
        if (child->fName == name)
            return child.get();
    return nullptr;
}

// The new node belongs to this one. The returned pointer survives later additions, since a growing
// vector moves the owning pointers and not the nodes.
TXMLNode* TXMLNode::Add()
{
    fNodes.push_back(std::make_unique<TXMLNode>());
    fNodes.back()->fParent = this;
    return fNodes.back().get();
}

void TXMLNode::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    std::unique_ptr<TXMLNode> node = std::move(fNodes[static_cast<size_t>(index)]);
    fNodes.erase(fNodes.begin() + index);
    node->Clear();
}

// The document is built in a local tree and moved here only after the reader has finished, so
// malformed input leaves this node and isUTF8 as they were.
bool TXMLNode::LoadFromBytes(QByteArray bytes, bool& isUTF8, QString* error)
{
    return TreeFilerGuarded(error, [&] {
        // Must come before the reader is made: this call may drop a byte order mark or turn UTF-16
        // into UTF-8, and the reader keeps views into these bytes.
        const bool forced = XMLNormalizeEncoding(bytes);
        TXMLReader reader(bytes, forced);
        TXMLNode loaded;
        TXMLNode* current = nullptr;
        for (;;) {
            const TXMLReader::TEvent event = reader.Next();
            if (event == TXMLReader::TEvent::Finished)
                break;
            if (event == TXMLReader::TEvent::Start) {
                // Without a current element this is the root. The reader refuses a second root, so
                // the local node is filled once.
                TXMLNode* node = current ? current->Add() : &loaded;
                node->fName = reader.Name().toByteArray();
                for (const TXMLAttribute& a : reader.Attributes()) {
                    QByteArray line = a.Name.toByteArray();
                    // A bare name is stored without "=", which lets saving tell "a" from "a=".
                    if (a.HasValue) {
                        line += '=';
                        line += a.Value;
                    }
                    node->fAttributes.append(line);
                }
                current = node;
            } else {
                // The reader refuses an end tag without an open element; kept as a check so
                // that no reader change can turn one into a null dereference.
                if (!current)
                    throw EXMLParserError(QStringLiteral("End tag without an open element"));
                // The value is complete only at the end tag, because text before, between and
                // after children is gathered into one value. At the root the parent is null, which
                // ends the climb.
                current->fValue = reader.Value().toByteArray();
                current = current->fParent;
            }
        }
        Clear();
        fName = std::move(loaded.fName);
        fValue = std::move(loaded.fValue);
        fAttributes = std::move(loaded.fAttributes);
        fNodes = std::move(loaded.fNodes);
        loaded.fNodes.clear();
        // The direct children still point to the local node, which is about to be destroyed.
        // Deeper nodes stayed where they were on the heap, so their parent pointers hold.
        for (auto& child : fNodes)
            child->fParent = this;
        // Read after the loop, since an encoding declaration can set it while the document is
        // being read.
        isUTF8 = reader.IsUTF8();
    });
}

bool TXMLNode::LoadFromFile(const QString& fileName, bool& isUTF8, QString* error)
{
    QByteArray bytes;
    return ReadWholeFile(fileName, bytes, error) && LoadFromBytes(std::move(bytes), isUTF8, error);
}

bool TXMLNode::LoadFromStream(QIODevice& stream, bool& isUTF8, QString* error)
{
    if (!stream.isReadable()) {
        if (error)
            *error = QStringLiteral("The stream cannot be read");
        return false;
    }
    return LoadFromBytes(stream.readAll(), isUTF8, error);
}

bool TXMLNode::LoadFromStrings(const QStringList& lines, bool& isUTF8, QString* error)
{
    QByteArray bytes;
    // The conversion runs before the guard inside LoadFromBytes and so needs one of its own.
    return TreeFilerGuarded(error, [&] { bytes = XMLLinesToBytes(lines); }) &&
           LoadFromBytes(std::move(bytes), isUTF8, error);
}

namespace {

// Writes the elements of a TXMLNode tree without recursion.
void WriteXMLNodeElements(const TXMLNode& root, TXMLWriter& writer)
{
    // An element whose start is written and whose end is still due; Next is the index of the child
    // to write next.
    struct TOpen
    {
        const TXMLNode* Node;
        int Next;
    };
    std::vector<TOpen> open;
    std::vector<TXMLAttribute> attributes;
    // Returns true only if children remain to be written, so that the caller keeps the element
    // open; otherwise the element is already complete.
    auto begin = [&](const TXMLNode& node) -> bool {
        // Two per open ancestor: 0 for the root, 2 for its children, 4 for theirs.
        const int level = 2 * static_cast<int>(open.size());
        if (open.size() >= static_cast<size_t>(XMLMaxDepth))
            throw Exception(QStringLiteral("Elements nested too deeply"));
        attributes.clear();
        for (const QByteArray& line : node.Attributes()) {
            const qsizetype eq = line.indexOf('=');
            TXMLAttribute a;
            a.HasValue = eq >= 0;
            a.Name = eq >= 0 ? QByteArrayView(line).first(eq) : QByteArrayView(line);
            a.Value = eq >= 0 ? QByteArrayView(line).sliced(eq + 1) : QByteArrayView();
            attributes.push_back(a);
        }
        const bool hasChildren = node.Count() > 0;
        const bool open_ = hasChildren || !node.Value().isEmpty();
        writer.BeginElement(level, node.Name(), attributes.data(),
                            static_cast<int>(attributes.size()), open_);
        if (!open_)
            return false;
        // The value goes ahead of the children, wherever its text stood in a loaded document.
        XMLAppendEscapedBytes(writer.Out(), node.Value(), true);
        if (!hasChildren) {
            writer.CloseInline(node.Name());
            return false;
        }
        writer.LineEnd();
        return true;
    };
    if (begin(root))
        open.push_back({&root, 0});
    while (!open.empty()) {
        TOpen& top = open.back();
        if (top.Next < top.Node->Count()) {
            // Next advances before the push below, which may reallocate the vector and leave "top"
            // dangling.
            const TXMLNode* child = top.Node->Nodes(top.Next++);
            if (begin(*child))
                open.push_back({child, 0});
        } else {
            // Copied out first, as pop_back ends the life of what "top" refers to. After the pop
            // the size is again the number of ancestors, so the end tag gets the level of its
            // start tag.
            const TXMLNode* node = top.Node;
            open.pop_back();
            writer.EndElement(2 * static_cast<int>(open.size()), node->Name());
        }
    }
}

} // namespace

bool TXMLNode::SaveToBytes(QByteArray& bytes, bool utf8Mode, QString* error) const
{
    return TreeFilerGuarded(error, [&] {
        TXMLOutput out;
        TXMLWriter writer(out);
        writer.Declaration(utf8Mode);
        WriteXMLNodeElements(*this, writer);
        // Assigned last, so an exception while writing leaves the caller's bytes alone.
        bytes = out.Take();
    });
}

bool TXMLNode::SaveToFile(const QString& fileName, bool utf8Mode, QString* error) const
{
    QByteArray bytes;
    return SaveToBytes(bytes, utf8Mode, error) &&
           WriteFileAtomic(fileName, bytes, TFileMode::fmPrivate, error);
}

bool TXMLNode::SaveToStream(QIODevice& stream, bool utf8Mode, QString* error) const
{
    QByteArray bytes;
    return SaveToBytes(bytes, utf8Mode, error) && WriteWholeStream(stream, bytes, error);
}

// Gives two strings, not one per line: the declaration, then all elements together with their line
// ends inside.
bool TXMLNode::SaveToStrings(QStringList& lines, bool utf8Mode, QString* error) const
{
    return TreeFilerGuarded(error, [&] {
        TXMLOutput elements;
        TXMLWriter writer(elements);
        WriteXMLNodeElements(*this, writer);
        QStringList result;
        result.append(QString::fromLatin1(XMLDeclaration(utf8Mode)));
        result.append(FromCp1252(elements.Take()));
        lines = std::move(result);
    });
}
