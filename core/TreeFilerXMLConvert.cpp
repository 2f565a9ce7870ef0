// The XML form of the tree document: the conversion of a TTreeFilerNode tree into element
// text and back, and the XML file, stream and string-list operations of TTreeFilerNode.

#include "core/TreeFiler.h"
#include "core/TreeFilerXML.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>
#include <unordered_map>

bool TreeFilerUTF8Mode = false;

namespace {

// The reason of the last failed XML operation on this thread.
thread_local QString tXMLLastError;

void SetXMLError(const QString& reason)
{
    tXMLLastError = reason;
}

// Runs an operation that reports failure as false: nothing it raises goes further.
template <class F> bool Guarded(F&& operation)
{
    try {
        operation();
        return true;
    } catch (const Exception& e) {
        SetXMLError(e.Message());
    } catch (const std::exception& e) {
        SetXMLError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        SetXMLError(QStringLiteral("Unknown error"));
    }
    return false;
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

// The element name of a plain node name, ASCII by the test above.
void AsciiName(const QString& name, std::string& out)
{
    out.resize(static_cast<size_t>(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(name[i].unicode());
}

bool StartsOrEndsWithBlank(const QString& storedText)
{
    if (storedText.isEmpty())
        return false;
    const QChar first = storedText.front(), last = storedText.back();
    return first == QLatin1Char(' ') || first == QLatin1Char('\t') || last == QLatin1Char(' ') ||
           last == QLatin1Char('\t');
}

// The deepest node of a tree in the XML form: one level below the element limit, so that the
// VALUE elements of a node always fit and every tree the reader builds can be written again.
constexpr int TreeMaxDepth = XMLMaxDepth - 1;

const TXMLAttribute kPreserve{"xml:space", "preserve", true};
const TXMLAttribute kEmptyLine{"EmptyLine", "1", true};

// The element text of a tree.
QByteArray TreeToXMLBytes(const TTreeFilerNode& root, bool utf8)
{
    QByteArray out;
    out.reserve(64 * 1024);
    TXMLWriter writer(out);
    writer.Declaration(utf8);

    struct TOpen
    {
        const TTreeFilerNode* Node;
        int Next;
    };
    std::vector<TOpen> open;
    std::string elementName;
    QByteArray nameAttr, commentAttr;
    TXMLAttribute attributes[4];

    auto elementNameOf = [&](const TTreeFilerNode& node) -> QByteArrayView {
        if (IsPlainElementName(node.Name())) {
            AsciiName(node.Name(), elementName);
            return QByteArrayView(elementName.data(), static_cast<qsizetype>(elementName.size()));
        }
        return "NODE";
    };

    // Writes the start of a node's element; true when it stays open for children.
    auto begin = [&](const TTreeFilerNode& node) -> bool {
        const int depth = static_cast<int>(open.size()) + 1;
        const int level = 2 * (depth - 1);
        int count = 0;
        if (!node.Name().isEmpty() && !IsPlainElementName(node.Name())) {
            nameAttr = XMLPercentEscape(node.Name());
            attributes[count++] = TXMLAttribute{"Name", nameAttr, true};
        }
        if (!node.Comment().isEmpty()) {
            commentAttr = XMLPercentEscape(node.Comment());
            attributes[count++] = TXMLAttribute{"Comment", commentAttr, true};
        }
        const int slots = node.ValueCount();
        const bool hasValue = node.HasValue();
        QString text;
        bool hasText = false;
        if (hasValue && slots == 1) {
            text = node.StoredItem(0);
            hasText = !text.isEmpty();
            if (StartsOrEndsWithBlank(text))
                attributes[count++] = kPreserve;
            if (text.isEmpty())
                attributes[count++] = kEmptyLine;
        }
        const bool valueChildren = hasValue && slots >= 2;
        if (depth > TreeMaxDepth)
            throw ETreeFilerNodeError(
                QStringLiteral("The tree is nested too deeply for the XML form"));
        const bool hasChildren = valueChildren || node.NodeCount() > 0;
        const QByteArrayView name = elementNameOf(node);
        writer.BeginElement(level, name, attributes, count, hasText || hasChildren);
        if (hasText)
            XMLAppendEscapedText(writer.Out(), text, utf8, true);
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
                const QString item = node.StoredItem(i);
                int n = 0;
                TXMLAttribute valueAttributes[2];
                if (StartsOrEndsWithBlank(item))
                    valueAttributes[n++] = kPreserve;
                if (item.isEmpty())
                    valueAttributes[n++] = kEmptyLine;
                writer.BeginElement(level + 2, "VALUE", valueAttributes, n, !item.isEmpty());
                if (!item.isEmpty()) {
                    XMLAppendEscapedText(writer.Out(), item, utf8, true);
                    writer.CloseInline("VALUE");
                }
            }
        }
        return true;
    };

    if (begin(root))
        open.push_back({&root, 0});
    while (!open.empty()) {
        TOpen& top = open.back();
        if (top.Next < top.Node->NodeCount()) {
            const TTreeFilerNode* child = top.Node->GetNodeByIndex(top.Next++);
            if (begin(*child))
                open.push_back({child, 0});
        } else {
            const TTreeFilerNode* node = top.Node;
            open.pop_back();
            writer.EndElement(2 * static_cast<int>(open.size()), elementNameOf(*node));
        }
    }
    return out;
}

// Element names repeat across a document (every activity has the same keys): one shared
// text per name saves an allocation per node and the memory of the copies.
class TNameCache
{
public:
    QString Get(QByteArrayView bytes)
    {
        const std::string_view key(bytes.data(), static_cast<size_t>(bytes.size()));
        const auto it = fNames.find(key);
        if (it != fNames.end())
            return it->second;
        QString name = FromCodePage(bytes);
        if (fNames.size() < 4096)
            fNames.emplace(key, name);
        return name;
    }

private:
    std::unordered_map<std::string_view, QString> fNames; // keys point into the document
};

bool IsVoidType(QByteArrayView type)
{
    return type.isEmpty() || type == QByteArrayView("dtNone");
}

// Parses a document into an empty root node. Raises on any damage; the caller discards the
// partly built tree then.
void XMLBytesToTree(QByteArray bytes, bool strictXML, TTreeFilerNode& root)
{
    const bool forcedUTF8 = XMLNormalizeEncoding(bytes);
    TXMLReader reader(bytes, forcedUTF8);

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
        bool EmptyLine = false;
        QByteArray ValueAttr, TypeAttr; // the Value and DataType attributes, rarely present
        std::vector<QString> SlotTexts; // VALUE children, in order
        std::vector<bool> SlotSet;
    };
    std::vector<TOpen> open;
    TNameCache names;
    std::vector<QString> texts;
    std::vector<bool> set;

    auto decodeText = [&](QByteArrayView text) {
        return reader.IsUTF8() ? QString::fromUtf8(text) : FromCp1252(text);
    };
    auto attributeText = [](QByteArrayView value) {
        return XMLPercentUnescape(FromCodePage(value));
    };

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
                texts.push_back(attributeText(v));
                set.push_back(true);
            }
        } else {
            const QList<QByteArray> items = element.ValueAttr.split(';');
            const QList<QByteArray> types = element.TypeAttr.split(';');
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QByteArray& type = i < types.size() ? types[i] : types.back();
                const bool isSet = !IsVoidType(type);
                texts.push_back(isSet ? attributeText(items[i]) : QString());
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
        int lastSet = -1;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (set[i]) {
                // The typed writer brings the text into its stored form and fills any slot
                // before it with unset ones.
                node.SetAsStringItem(static_cast<int>(i), texts[i]);
                lastSet = static_cast<int>(i);
            }
        }
        if (static_cast<size_t>(lastSet + 1) < texts.size()) {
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

    for (;;) {
        const TXMLReader::TEvent event = reader.Next();
        if (event == TXMLReader::TEvent::Finished)
            break;
        const size_t depth = static_cast<size_t>(reader.Depth());
        if (event == TXMLReader::TEvent::Start) {
            if (open.size() < depth)
                open.resize(depth);
            TOpen* parent = depth > 1 ? &open[depth - 2] : nullptr;
            TOpen& element = open[depth - 1];
            element.Node = nullptr;
            element.EmptyLine = false;
            element.ValueAttr.clear();
            element.TypeAttr.clear();
            element.SlotTexts.clear();
            element.SlotSet.clear();
            if (parent && parent->Kind != TKind::Node) {
                element.Kind = TKind::Skip; // inside a VALUE element
                continue;
            }
            const QByteArrayView elementName = reader.Name();
            element.EmptyLine = reader.Attribute("EmptyLine") == QByteArrayView("1");
            if (!strictXML && parent && elementName == QByteArrayView("VALUE")) {
                element.Kind = TKind::Value;
                continue;
            }
            element.Kind = TKind::Node;
            if (depth > static_cast<size_t>(TreeMaxDepth))
                throw EXMLParserError(
                    QStringLiteral("Nodes nested too deeply on line %1").arg(reader.SourceLine()));
            QString name;
            if (!strictXML) {
                const QByteArrayView nameAttr = reader.Attribute("Name");
                if (!nameAttr.isEmpty())
                    name = attributeText(nameAttr);
            }
            if (name.isEmpty() && elementName != QByteArrayView("NODE"))
                name = names.Get(elementName);
            TTreeFilerNode* node;
            if (parent) {
                node = parent->Node->AddUnChecked(name);
            } else {
                root.SetName(name);
                node = &root;
            }
            element.Node = node;
            if (!strictXML) {
                const QByteArrayView comment = reader.Attribute("Comment");
                if (!comment.isEmpty())
                    node->SetComment(attributeText(comment));
                element.ValueAttr = reader.Attribute("Value").toByteArray();
                element.TypeAttr = reader.Attribute("DataType").toByteArray();
            }
            const std::vector<TXMLAttribute>& attributes = reader.Attributes();
            if (!attributes.empty()) {
                QStringList lines;
                lines.reserve(static_cast<qsizetype>(attributes.size()));
                for (const TXMLAttribute& a : attributes) {
                    QString line = FromCodePage(a.Name);
                    if (a.HasValue) {
                        line += QLatin1Char('=');
                        line += FromCodePage(a.Value);
                    }
                    lines.append(line);
                }
                node->Attributes() = std::move(lines);
            }
        } else {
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
            case TKind::Node:
                applySlots(element, reader.Value());
                break;
            }
        }
    }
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

bool TTreeFilerNode::SaveToXML(QStringList& lines) const
{
    return Guarded([&] {
        lines.clear();
        const QByteArray bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode);
        const QByteArray declaration = XMLDeclaration(TreeFilerUTF8Mode);
        // The declaration and its line end, then the element text as one line.
        lines.append(QString::fromLatin1(declaration));
        lines.append(FromCp1252(QByteArrayView(bytes).sliced(declaration.size() + 2)));
    });
}

bool TTreeFilerNode::SaveToXML(const QString& fileName, bool createBackup) const
{
    return Guarded([&] {
        const QByteArray bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode);
        if (createBackup && QFileInfo::exists(fileName)) {
            // The old file is copied rather than moved, so that the name never stands empty;
            // a backup that cannot be made does not stop the save.
            QByteArray old;
            if (ReadWholeFile(fileName, old))
                WriteFileAtomic(BackupFileName(fileName), old, TFileMode::fmPrivate);
        }
        QString error;
        if (!WriteFileAtomic(fileName, bytes, TFileMode::fmPrivate, &error))
            throw Exception(error.isEmpty() ? QStringLiteral("Cannot write %1").arg(fileName)
                                            : error);
    });
}

bool TTreeFilerNode::SaveToXML(QIODevice& stream) const
{
    return Guarded([&] {
        const QByteArray bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode);
        if (stream.write(bytes) != bytes.size())
            throw Exception(
                QStringLiteral("Cannot write the stream: %1").arg(stream.errorString()));
    });
}

bool TTreeFilerNode::SaveToXMLBytes(QByteArray& bytes) const
{
    return Guarded([&] { bytes = TreeToXMLBytes(*this, TreeFilerUTF8Mode); });
}

void TTreeFilerNode::AssignTo(QStringList& dest) const
{
    SaveToXML(dest);
}

bool TTreeFilerNode::LoadFromXMLBytes(const QByteArray& bytes, bool strictXML)
{
    return Guarded([&] {
        TTreeFilerNode loaded;
        XMLBytesToTree(bytes, strictXML, loaded);
        MergeLoaded(*this, loaded);
    });
}

bool TTreeFilerNode::LoadFromXML(const QStringList& lines, bool strictXML)
{
    QByteArray bytes;
    if (!Guarded([&] { bytes = XMLLinesToBytes(lines); }))
        return false;
    return LoadFromXMLBytes(bytes, strictXML);
}

bool TTreeFilerNode::LoadFromXML(QIODevice& stream, bool strictXML)
{
    QByteArray bytes;
    if (!Guarded([&] {
            if (!stream.isReadable())
                throw Exception(QStringLiteral("The stream cannot be read"));
            bytes = stream.readAll();
        }))
        return false;
    return LoadFromXMLBytes(bytes, strictXML);
}

bool TTreeFilerNode::LoadFromXML(const QString& fileName, bool strictXML)
{
    QByteArray bytes;
    bool missing = false;
    if (!Guarded([&] {
            if (!QFileInfo::exists(fileName)) {
                missing = true;
                return;
            }
            QString error;
            if (!ReadWholeFile(fileName, bytes, &error))
                throw Exception(error.isEmpty() ? QStringLiteral("Cannot read %1").arg(fileName)
                                                : error);
        }))
        return false;
    if (missing)
        return true;
    return LoadFromXMLBytes(bytes, strictXML);
}

void TTreeFilerNode::CreateEmptyXML(const QString& fileName)
{
    try {
        TTreeFilerNode empty;
        empty.SaveToXML(fileName, false);
    } catch (...) {
    }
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
