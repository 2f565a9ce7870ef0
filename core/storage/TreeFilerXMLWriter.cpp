// The XML form's writing side: the declaration, %-escapes, the output buffer, the escaping of
// element text and the element writer.

#include "core/storage/TreeFilerXML.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

inline char* PutLiteral(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

} // namespace

// --- Free helpers ---

QByteArray XMLDeclaration(bool utf8Mode)
{
    return utf8Mode ? QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>")
                    : QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>");
}

QByteArray XMLPercentEscape(QStringView text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '/' || c == ' ' || c == '-' ||
                           c == '*' || c == ',' || c == '.' || c == '[' || c == ']' || c == '(' ||
                           c == ')';
        if (plain) {
            out += static_cast<char>(c);
        } else if (c == '%') {
            out += "%%";
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            // The two-digit form has no room for these; "%u" cannot be misread, because a
            // literal "%" is always written "%%".
            out += "%u";
            out += hex[(c >> 12) & 0xF];
            out += hex[(c >> 8) & 0xF];
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// --- TXMLOutput ---

void TXMLOutput::Grow(qsizetype n)
{
    qsizetype size = std::max(fSize + n, std::max<qsizetype>(4096, fData.size() * 2));
    if (size < BigOutput) {
        fData.resize(size);
        return;
    }
    // A data file or report of tens of megabytes: a fresh block, the text so far copied
    // over. Such a block is only address space until written, so it grows fourfold: a text
    // of hundreds of megabytes is then copied and its fresh pages cleared about half as often
    // as by doubling, which at that size is most of the cost of a save. The reach stays
    // within half a gigabyte beyond doubling, which the kernel's overcommit check grants on
    // any machine that holds such a text at all.
    size = std::max(fSize + n, std::min(fData.size() * 4, fData.size() * 2 + (qsizetype(1) << 29)));
    MoveTo(size);
}

void TXMLOutput::Expect(qsizetype total)
{
    if (total > fData.size() && total >= BigOutput)
        MoveTo(total);
}

void TXMLOutput::MoveTo(qsizetype size)
{
    // Ordinary pages, not huge ones. A big block is mostly memory the process has not held
    // for a while, and a virtual machine that takes freed 2 MiB blocks back from its guest
    // hands each huge page in again at several times the cost of its 4 KiB pages (a text of
    // 680 MB: 2.7 to 6 s against 0.6 to 1 s); that made a save of a million activities cost
    // 15 times one of 100,000, whose smaller blocks come back before they are taken. Huge
    // pages gain only where the block was freed moments before.
    QByteArray bigger(size, Qt::Uninitialized);
    std::memcpy(bigger.data(), fData.constData(), static_cast<size_t>(fSize));
    fData = std::move(bigger);
}

void TXMLOutput::Append(QByteArrayView bytes)
{
    char* p = Reserve(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(p, bytes.data(), static_cast<size_t>(bytes.size()));
    Commit(p + bytes.size());
}

QByteArray TXMLOutput::Take()
{
    fData.resize(fSize);
    fSize = 0;
    return std::move(fData);
}

namespace {

// The entity of one of the four escaped characters; false for any other character.
inline bool PutEntity(char*& p, char32_t c)
{
    switch (c) {
    case '&':
        p = PutLiteral(p, "&amp;");
        return true;
    case '<':
        p = PutLiteral(p, "&lt;");
        return true;
    case '>':
        p = PutLiteral(p, "&gt;");
        return true;
    case '"':
        p = PutLiteral(p, "&quot;");
        return true;
    default:
        return false;
    }
}

// One character below 0x80, or any byte of an 8-bit text, escaped; a CR LF pair becomes
// "<br/>" when line breaks are wanted (i then moves past the LF).
template <class Char>
inline void PutEscapedAscii(char*& p, const Char* s, qsizetype& i, qsizetype n, bool lineBreaks)
{
    const Char c = s[i];
    if (PutEntity(p, static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(c))))
        return;
    if (c == '\r' && lineBreaks && i + 1 < n && s[i + 1] == '\n') {
        p = PutLiteral(p, "<br/>");
        ++i;
        return;
    }
    *p++ = static_cast<char>(c);
}

// One character below U+0100, escaped.
inline char* PutLatin1(char* p, unsigned char c, bool utf8, bool storedForm)
{
    if (PutEntity(p, c))
        return p;
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (storedForm && c == 0xFF) {
        p = PutLiteral(p, "<br/>");
    } else if (utf8) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        unsigned char b;
        *p++ = CharToCp1252(c, b) ? static_cast<char>(b) : '?';
    }
    return p;
}

} // namespace

void XMLAppendEscapedLatin1(TXMLOutput& out, QByteArrayView latin1, bool utf8, bool storedForm)
{
    const qsizetype n = latin1.size();
    if (n == 0)
        return;
    char* p = out.Reserve(6 * n);
    const char* s = latin1.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
            p = PutLiteral(p, "<br/>");
            ++i;
        } else {
            p = PutLatin1(p, static_cast<unsigned char>(s[i]), utf8, storedForm);
        }
    }
    out.Commit(p);
}

void XMLAppendEscapedText(TXMLOutput& out, QStringView text, bool utf8, bool storedForm)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    // At most 6 bytes per UTF-16 unit ("&quot;"); a surrogate pair gives 4 for two.
    char* p = out.Reserve(6 * n);
    const char16_t* s = reinterpret_cast<const char16_t*>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            PutEscapedAscii(p, s, i, n, true);
        } else if (storedForm && c == 0xFF) {
            p = PutLiteral(p, "<br/>");
        } else if (!utf8) {
            unsigned char b;
            *p++ = CharToCp1252(c, b) ? static_cast<char>(b) : '?';
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 &&
                   s[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            p = PutLiteral(p, "\xEF\xBF\xBD"); // a lone surrogate has no UTF-8 form
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.Commit(p);
}

void XMLAppendEscapedBytes(TXMLOutput& out, QByteArrayView text, bool lineBreaks)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    char* p = out.Reserve(6 * n);
    const char* s = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        PutEscapedAscii(p, s, i, n, lineBreaks);
    }
    out.Commit(p);
}

// --- TXMLWriter ---

void TXMLWriter::Declaration(bool utf8Mode)
{
    fOut.Append(XMLDeclaration(utf8Mode));
    fOut.Append("\r\n");
}

void TXMLWriter::BeginElement(int level, QByteArrayView name, const TXMLAttribute* attributes,
                              int attributeCount, bool open)
{
    char* p = fOut.Reserve(level + 1 + name.size());
    std::memset(p, ' ', static_cast<size_t>(level));
    p += level;
    *p++ = '<';
    std::memcpy(p, name.data(), static_cast<size_t>(name.size()));
    fOut.Commit(p + name.size());
    for (int i = 0; i < attributeCount; ++i) {
        const TXMLAttribute& a = attributes[i];
        fOut.Append(' ');
        fOut.Append(a.Name);
        if (a.HasValue) {
            fOut.Append("=\"");
            XMLAppendEscapedBytes(fOut, a.Value, false);
            fOut.Append('"');
        }
    }
    if (open)
        fOut.Append('>');
    else
        fOut.Append("/>\r\n");
}

void TXMLWriter::CloseInline(QByteArrayView name)
{
    char* p = fOut.Reserve(name.size() + 5);
    p = PutLiteral(p, "</");
    std::memcpy(p, name.data(), static_cast<size_t>(name.size()));
    p = PutLiteral(p + name.size(), ">\r\n");
    fOut.Commit(p);
}

void TXMLWriter::LineEnd()
{
    fOut.Append("\r\n");
}

void TXMLWriter::EndElement(int level, QByteArrayView name)
{
    char* p = fOut.Reserve(level);
    std::memset(p, ' ', static_cast<size_t>(level));
    fOut.Commit(p + level);
    CloseInline(name);
}
