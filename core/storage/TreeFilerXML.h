#pragma once

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The XML form of the tree document, the text side: a small element tree (TXMLNode), the
// tokenizer and element reader it is built with, and the writer of the element text. The
// reader accepts what the writer produces and a practical subset of other XML: declarations,
// comments, processing instructions, CDATA, elements, attributes in double quotes and the
// entities for "<", ">", "&" and the double quote. It is not a general XML parser.
//
// Texts here are bytes: element text in the document's encoding, names and attribute values
// in the 8-bit code page. Decoding is left to the caller, which knows which applies.

// Malformed XML; the message names the line ("%s on line %d").
class EXMLParserError : public Exception
{
public:
    using Exception::Exception;
};

// The deepest element nesting the reader accepts and the writer produces. Stored trees are a
// handful of levels deep; the limit keeps hostile input from building trees that the
// recursive operations of their users could not walk.
constexpr int XMLMaxDepth = 1002;

// The declaration line without its line end, for the UTF-8 mode and for the 8-bit mode.
QByteArray XMLDeclaration(bool utf8Mode);

// Strips a UTF-8 byte-order mark, or converts a UTF-16LE text that starts with its byte-order
// mark to UTF-8. True when either was found: the text is then UTF-8 whatever its declaration
// says.
bool XMLNormalizeEncoding(QByteArray& bytes);

// The string-list form: the lines, each followed by CR LF, in the 8-bit code page.
QByteArray XMLLinesToBytes(const QStringList& lines);

// Whether n bytes at a and at b are equal. Names and short texts are compared a word at a time,
// two overlapping words covering 4 to 16 bytes, instead of byte by byte.
inline bool XMLSameBytes(const char* a, const char* b, qsizetype n)
{
    if (n >= 8 && n <= 16) {
        uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4 && n < 8) {
        uint32_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + n - 4, 4);
        std::memcpy(&b1, b + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n > 16)
        return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether two names are equal with A-Z folded to a-z, as attribute names are compared. Inline:
// the loader asks it for nearly every attribute it meets.
inline bool XMLSameText(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// %-escape of names and comments: "%" becomes "%%"; every character outside A-Z, a-z, 0-9 and
// + / blank - * , . [ ] ( ) becomes "%" and two upper-case hexadecimal digits of its code, or,
// above U+00FF, "%u" and four for each UTF-16 unit. The result is ASCII.
QByteArray XMLPercentEscape(QStringView text);
// The reverse: "%%", "%XX" and "%uXXXX" are decoded; any other "%" stays as it is.
QString XMLPercentUnescape(QStringView text);

// The text a writer builds: room is handed out to write into directly, and the buffer grows
// geometrically, so that a document of many small pieces is built in linear time.
class TXMLOutput
{
public:
    // Room for n more bytes at the end; write through the pointer, then Commit where it ended.
    char* Reserve(qsizetype n)
    {
        if (n > fData.size() - fSize)
            Grow(n);
        return fData.data() + fSize;
    }
    void Commit(const char* end) { fSize = end - fData.constData(); }
    void Append(QByteArrayView bytes);
    void Append(char c) { *Reserve(1) = c, ++fSize; }
    qsizetype Size() const { return fSize; }
    // The bytes written; the buffer is empty afterwards.
    QByteArray Take();
    // The bytes written so far as a view, for a sink; Clear keeps the buffer for more.
    QByteArrayView View() const { return QByteArrayView(fData.constData(), fSize); }
    void Clear() { fSize = 0; }
    // The whole text is expected to take about Total bytes: a large one gets its block now,
    // once, instead of growing into it by copies (a guess too small only means growing on).
    void Expect(qsizetype total);

private:
    static constexpr qsizetype BigOutput = qsizetype(4) << 20;
    void Grow(qsizetype n);
    void MoveTo(qsizetype size);
    QByteArray fData;
    qsizetype fSize = 0;
};

// Appends element text escaped: "&", "<", ">" and the double quote as entities, every CR LF
// pair (and, with storedForm, every U+00FF, the stored form of a line break) as "<br/>". The
// text is encoded in UTF-8, or in the 8-bit code page ("?" where it has no place) when utf8
// is off.
void XMLAppendEscapedText(TXMLOutput& out, QStringView text, bool utf8, bool storedForm);
// The same for a text of Latin-1 characters, one byte each.
void XMLAppendEscapedLatin1(TXMLOutput& out, QByteArrayView latin1, bool utf8, bool storedForm);
// The same for text that is already encoded; CR LF pairs become "<br/>" only with lineBreaks
// (element text, not attribute values).
void XMLAppendEscapedBytes(TXMLOutput& out, QByteArrayView text, bool lineBreaks);

// Token kinds, in the order in which a tag is classified.
enum class TXMLToken
{
    End,         // the end of the data
    Declaration, // "<?xml ...?>", and any processing instruction whose name starts with xml
    Comment,     // "<!-- ... -->"
    EmptyTag,    // "<name .../>"
    EndTag,      // "</name>"
    StartTag,    // "<name ...>"
    Text,        // the characters between tags
    CData,       // the content of "<![CDATA[ ... ]]>"
    Other        // other processing instructions, document type declarations
};

// Splits the bytes of a document into tokens. Nothing is copied but texts with raw line ends,
// and nothing limits the length of a line or a token.
class TXMLTokenizer
{
public:
    // Reads the first token.
    explicit TXMLTokenizer(QByteArrayView data);
    // The same, reading the source in pieces through a buffer of its own, so that a document
    // is never held whole: the buffer grows only for a token longer than it. A UTF-8
    // byte-order mark at the start is skipped (Utf8Mark tells).
    explicit TXMLTokenizer(QIODevice& source);
    TXMLTokenizer(const TXMLTokenizer&) = delete;
    TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

    TXMLToken NextToken();
    TXMLToken Token() const { return fToken; }
    // A tag: its bytes from "<" to ">". A text: its bytes with every CR LF and LF CR pair
    // removed (entities are left to the reader). CDATA: its content. Valid until the next
    // token.
    QByteArrayView TokenString() const { return fTokenString; }
    // Whether TokenString points into the data (else into a buffer the next token reuses).
    bool TokenInData() const { return fTokenInData; }
    // Whether a text holds an "&" (entities to decode).
    bool TokenHasAmp() const { return fTokenHasAmp; }
    // The line of the current token, from 1.
    int SourceLine() const;
    [[noreturn]] void Error(const QString& text) const;
    // Whether a UTF-8 byte-order mark was skipped at the start of a source.
    bool Utf8Mark() const { return fUtf8Mark; }
    // Called before the buffer's bytes move to make room: views into them end there.
    std::function<void()> BeforeMove;

    // Set by the reader for the text that follows: PreserveSpaces while the open element has
    // xml:space="preserve" (blanks at the end of its text are kept); KeepLeadingSpace for the
    // next text only, right after such a start tag and after a line break tag.
    bool PreserveSpaces = false;
    bool KeepLeadingSpace = false;

private:
    friend class TXMLReader;
    TXMLToken Advance();
    void ReadText();
    void ReadTag();
    // Keeps the bytes from keepFrom on and reads more, until the window reaches past its old
    // end: false at the end of the source, with nothing moved.
    bool Refill(const char* keepFrom);

    // The bytes tokenized: [fBegin, fEnd). From a source, the window ends after the last ">"
    // read, so that every tag that starts in it ends in it; what follows waits in
    // [fEnd, fDataEnd) for the next refill.
    const char* fBegin;
    const char* fEnd;
    const char* fPos;
    const char* fTokenPtr;
    const char* fDataEnd = nullptr;
    QIODevice* fSource = nullptr;
    std::unique_ptr<char[]> fStore;
    size_t fStoreSize = 0;
    int64_t fLinesBefore = 0; // line ends in the bytes already let go
    bool fAtEnd = true;       // nothing more to read
    bool fUtf8Mark = false;
    TXMLToken fToken = TXMLToken::End;
    QByteArrayView fTokenString;
    bool fTokenInData = true;
    bool fTokenHasAmp = false;
    std::string fScratch;
};

// One attribute of a start or empty-element tag: the piece "name=value" with its double quotes
// dropped and its entities decoded. A piece without "=" has no value.
struct TXMLAttribute
{
    QByteArrayView Name;
    QByteArrayView Value;
    bool HasValue = false;
};

// Reads a document as a sequence of elements (a pull parser on top of the tokenizer):
// element start (name and attributes) and element end (its text). The text of an element is
// its text pieces with entities decoded, each "<br/>" a CR LF, and pieces separated by other
// tokens joined with CR LF. The reader fails (EXMLParserError) on: data before or after the
// root element, an end tag that does not close the open element, an unclosed tag, comment or
// element at the end of the data, a document without a root element, nesting deeper than
// XMLMaxDepth.
class TXMLReader
{
public:
    enum class TEvent
    {
        Start,
        End,
        Finished
    };

    // forceUTF8: the text is known to be UTF-8 (see XMLNormalizeEncoding). fuseLeaves: an
    // element that holds only text (or nothing) is read in one step, start tag, text and end
    // tag: its Start comes with Closed() and its Value(), and no End follows.
    explicit TXMLReader(QByteArrayView data, bool forceUTF8 = false, bool fuseLeaves = false);
    // From a source read in pieces (a UTF-8 byte-order mark skipped, UTF-16 not recognised:
    // see XMLNormalizeEncoding).
    explicit TXMLReader(QIODevice& source, bool forceUTF8 = false, bool fuseLeaves = false);
    TXMLReader(const TXMLReader&) = delete;
    TXMLReader& operator=(const TXMLReader&) = delete;

    TEvent Next();
    // After Start: the element is complete already (only with fuseLeaves).
    bool Closed() const { return fClosed; }

    // The element just started or ended.
    QByteArrayView Name() const;
    // After Start: the tag's attributes in tag order (valid until the next call).
    const std::vector<TXMLAttribute>& Attributes() const { return fAttributes; }
    // The value of the first attribute of that name, compared without regard to case of
    // A-Z; empty when there is none.
    QByteArrayView Attribute(QByteArrayView name, bool* found = nullptr) const;
    // After End, or a closed Start: the element's text (valid until the next call).
    QByteArrayView Value() const;
    // The depth of the element just started or ended: 1 for the root.
    int Depth() const { return fEventDepth; }
    // Whether the declaration named UTF-8 (or a byte-order mark said so).
    bool IsUTF8() const { return fIsUTF8; }
    int SourceLine() const { return fTokenizer.SourceLine(); }

private:
    struct TFrame
    {
        QByteArrayView Name;
        std::string NameStore; // the name once the source's buffer moved
        bool NameOwned = false;
        const char* ValuePtr = nullptr; // a value still pointing into the data
        qsizetype ValueLen = 0;
        std::string Buffer; // the value once it had to be copied
        bool Owned = false;
        bool AfterBreak = false;
        bool Preserve = false;
    };

    // A piece of the attribute text: in the data, or in the scratch buffer (by offsets).
    struct TSpan
    {
        bool Scratch;
        const char* Name;
        qsizetype NameLen;
        const char* Value;
        qsizetype ValueLen;
        size_t Start, Eq, End;
        bool HasValue;
    };

    void ReadAttributes(QByteArrayView inner);
    void AppendText(TFrame& frame, QByteArrayView text, bool inData, bool decodeEntities);
    static void MakeOwned(TFrame& frame);
    // Before the source's buffer moves: the open elements keep their names and texts.
    void OwnOpenElements();
    // A start tag followed by text and its own end tag: all three read, true.
    bool ReadLeaf(TFrame& frame);
    // The same read from before the start tag, for one without attributes.
    bool ReadPlainLeaf();
    // The frame of the element opening at the current depth, made ready for it.
    TFrame& OpenFrame(QByteArrayView name);
    // A leaf's text as its value: in place, or decoded into the frame's buffer (Amp).
    void SetLeafValue(TFrame& frame, QByteArrayView text, bool amp);

    TXMLTokenizer fTokenizer;
    std::vector<TFrame> fFrames;
    int fDepth = 0; // open elements
    int fEventDepth = 0;
    bool fRootSeen = false;
    bool fRootClosed = false;
    bool fPendingEnd = false;
    bool fIsUTF8 = false;
    bool fFirst = true;
    bool fFuseLeaves = false;
    bool fClosed = false;
    std::vector<TXMLAttribute> fAttributes;
    std::string fAttrScratch;
    std::vector<TSpan> fSpans;
    QByteArrayView fCurrentName;
    QByteArrayView fEndValue;
};

// Writes element text: two blanks of indentation per level, CR LF line ends.
class TXMLWriter
{
public:
    explicit TXMLWriter(TXMLOutput& out) : fOut(out) {}

    // The declaration line and its line end.
    void Declaration(bool utf8Mode);
    // Writes the start tag of an element at a level (in blanks). Without open the element is
    // complete: an empty-element tag and its line end. With open the caller then appends the
    // escaped element text to Out() and ends the line with CloseInline (no children) or
    // LineEnd (children follow, then EndElement). Attribute values are bytes (ASCII or
    // encoded already) and are escaped here; a piece without value is written bare.
    void BeginElement(int level, QByteArrayView name, const TXMLAttribute* attributes,
                      int attributeCount, bool open);
    void CloseInline(QByteArrayView name);
    void LineEnd();
    void EndElement(int level, QByteArrayView name);
    TXMLOutput& Out() { return fOut; }

private:
    TXMLOutput& fOut;
};

// A small XML element tree, for documents handled as elements rather than as tree documents.
// All texts are bytes as read (names and attribute values in the 8-bit code page, the value in
// the document's encoding).
class TXMLNode
{
public:
    TXMLNode() = default;
    ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    const QByteArray& Name() const { return fName; }
    void SetName(const QByteArray& name) { fName = name; }
    const QByteArray& Value() const { return fValue; }
    void SetValue(const QByteArray& value) { fValue = value; }
    // name=value lines in tag order.
    QList<QByteArray>& Attributes() { return fAttributes; }
    const QList<QByteArray>& Attributes() const { return fAttributes; }
    // The value of the first line of that name (A-Z compared without regard to case).
    QByteArray AttributeValue(QByteArrayView name) const;

    int Count() const { return static_cast<int>(fNodes.size()); }
    // EListError outside 0..Count()-1.
    TXMLNode* Nodes(int index) const;
    // The first child of that name, or null.
    TXMLNode* NodeByName(QByteArrayView name) const;
    TXMLNode* Parent() const { return fParent; }
    TXMLNode* Add();
    void Delete(int index);
    // Frees all children and empties the attributes, the name and the value.
    void Clear();

    // Loading replaces this node's content with the root element, all or nothing: on failure
    // (malformed XML, a file or stream that cannot be read) the node is unchanged and the
    // result false, with the reason in *error when given. isUTF8 tells whether the text is
    // UTF-8.
    bool LoadFromBytes(QByteArray bytes, bool& isUTF8, QString* error = nullptr);
    bool LoadFromFile(const QString& fileName, bool& isUTF8, QString* error = nullptr);
    bool LoadFromStream(QIODevice& stream, bool& isUTF8, QString* error = nullptr);
    bool LoadFromStrings(const QStringList& lines, bool& isUTF8, QString* error = nullptr);

    // The declaration line and the element text; false, with the reason, for a tree nested
    // deeper than XMLMaxDepth. utf8Mode only chooses the declaration: the values are bytes
    // already. A file is written atomically; a stream gets nothing unless the text was built.
    bool SaveToBytes(QByteArray& bytes, bool utf8Mode, QString* error = nullptr) const;
    bool SaveToFile(const QString& fileName, bool utf8Mode, QString* error = nullptr) const;
    bool SaveToStream(QIODevice& stream, bool utf8Mode, QString* error = nullptr) const;
    // Line 1 the declaration, line 2 the whole element text, one character per byte.
    bool SaveToStrings(QStringList& lines, bool utf8Mode, QString* error = nullptr) const;

private:
    QByteArray fValue;
    QByteArray fName;
    QList<QByteArray> fAttributes;
    std::vector<std::unique_ptr<TXMLNode>> fNodes;
    TXMLNode* fParent = nullptr;
};
