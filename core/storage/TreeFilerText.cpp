// The texts of the tree document: the stored form every slot and comment holds, the compact
// slot text (TText) and the "@Wide:" form of texts the 8-bit code page cannot hold.

#include "core/storage/TreeFilerInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// The wide form

namespace {

// Base64 of the "@Wide:" form: standard alphabet, last group filled with zero bits, no "=".
const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Each UTF-16 unit goes out as two bytes, low byte first, cut into 6-bit digits. "A" (U+0041)
// gives the bytes 41 00, the digits 16, 16, 0 and so "@Wide:QQA".
QString TreeFilerEncodeWide(const QString& value)
{
    QString out;
    // Six characters of prefix plus the digit count rounded up: one unit is 16 bits, (16 + 5) / 6
    // = 3 digits.
    out.reserve(6 + (value.size() * 16 + 5) / 6);
    out.append(QLatin1StringView("@Wide:"));
    uint32_t bits = 0;
    int bitCount = 0;
    auto pushByte = [&](uint8_t byte) {
        // Digits already written are never masked off; they shift out at the top of the unsigned
        // value, and the 0x3F below ignores them.
        bits = (bits << 8) | byte;
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            out.append(QLatin1Char(Base64Alphabet[(bits >> bitCount) & 0x3F]));
        }
    };
    for (const QChar c : value) {
        pushByte(static_cast<uint8_t>(c.unicode() & 0xFF));
        pushByte(static_cast<uint8_t>(c.unicode() >> 8));
    }
    // Two or four bits can be left over; zeros fill them up on the right to make a last digit.
    if (bitCount > 0)
        out.append(QLatin1Char(Base64Alphabet[(bits << (6 - bitCount)) & 0x3F]));
    return out;
}

namespace {

int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

} // namespace

// Takes the digits without the "@Wide:" prefix: "@" is no digit, so a prefix left on would end the
// loop at once and give an empty text.
QString TreeFilerDecodeWide(QStringView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size() * 6 / 8 + 1);
    uint32_t bits = 0;
    int bitCount = 0;
    for (const QChar c : encoded) {
        const int v = Base64Value(c.unicode());
        // The first foreign character, "=" included, ends the text; what was decoded before it is
        // kept.
        if (v < 0)
            break;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.append(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    // Fill bits never reach a full byte, and an odd last byte is dropped by the division: "QQA" is
    // 18 bits, giving two bytes, one unit and two bits ignored.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended into the other
    // half of the unit.
    for (qsizetype i = 0; i < out.size(); ++i)
        p[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stored form of texts

QString TreeFilerStoredForm(QStringView text)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !IsTreeFilerBreak(p[i]))
        ++i;
    // A text without breaks is copied whole and skips the loop below.
    if (i == n)
        return text.toString();
    QString out;
    out.reserve(n);
    out.append(QStringView(p, i));
    // Remembers that the last character kept was a CR, whose break is already written. "a", CR,
    // LF, LF, "b" becomes "a", two breaks, "b"; LF CR also counts as two.
    bool afterCR = false;
    for (; i < n; ++i) {
        const char16_t c = p[i];
        // afterCR is left as it is here, so CR, NUL, LF still makes one break.
        if (c == 0)
            continue; // removed before line breaks are looked at
        if (c == u'\n') {
            // A CR LF pair is one break; a lone LF is a break of its own (text widgets on
            // this platform produce LF-only breaks).
            if (!afterCR)
                out.append(QChar(TreeFilerStoredLineBreak));
            afterCR = false;
        } else if (c == u'\r') {
            out.append(QChar(TreeFilerStoredLineBreak));
            afterCR = true;
        } else {
            out.append(QChar(c));
            afterCR = false;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// TText

TTreeFilerNode::TText::TText() noexcept = default;

TTreeFilerNode::TText::TText(const TText& other)
{
    AssignText(other);
    SetSpare(other.Spare());
}

// Takes over the bytes, heap pointer included, without allocating. The source must then be zeroed,
// or both destructors would free the same block; it keeps its spare value and reads as an empty
// text.
TTreeFilerNode::TText::TText(TText&& other) noexcept
{
    std::memcpy(fBytes, other.fBytes, sizeof(fBytes));
    const uint8_t spare = other.Spare();
    std::memset(other.fBytes, 0, sizeof(other.fBytes));
    other.SetSpare(spare);
}

TTreeFilerNode::TText& TTreeFilerNode::TText::operator=(const TText& other)
{
    if (this != &other) {
        AssignText(other);
        SetSpare(other.Spare());
    }
    return *this;
}

TTreeFilerNode::TText& TTreeFilerNode::TText::operator=(TText&& other) noexcept
{
    // Moving onto itself would otherwise free the text and then wipe it.
    if (this != &other) {
        Release();
        std::memcpy(fBytes, other.fBytes, sizeof(fBytes));
        const uint8_t spare = other.Spare();
        std::memset(other.fBytes, 0, sizeof(other.fBytes));
        other.SetSpare(spare);
    }
    return *this;
}

TTreeFilerNode::TText::~TText()
{
    Release();
}

// Only meaningful under a heap tag; inline, the same bytes are characters. memcpy avoids any
// demand on the alignment of fBytes.
void* TTreeFilerNode::TText::HeapPointer() const noexcept
{
    void* p = nullptr;
    std::memcpy(&p, fBytes, sizeof(p));
    return p;
}

uint32_t TTreeFilerNode::TText::HeapSize() const noexcept
{
    uint32_t n = 0;
    std::memcpy(&n, fBytes + sizeof(void*), sizeof(n));
    return n;
}

void TTreeFilerNode::TText::SetHeap(void* pointer, uint32_t size, uint8_t tag) noexcept
{
    std::memcpy(fBytes, &pointer, sizeof(pointer));
    std::memcpy(fBytes + sizeof(void*), &size, sizeof(size));
    fBytes[TagByte] = tag;
}

// The tag alone decides whether there is a block to free. Afterwards the object is an empty inline
// text, and the spare value, which is not part of the text, survives.
void TTreeFilerNode::TText::Release() noexcept
{
    if (fBytes[TagByte] == TagLatin1 || fBytes[TagByte] == TagWide)
        std::free(HeapPointer());
    const uint8_t spare = Spare();
    std::memset(fBytes, 0, sizeof(fBytes));
    SetSpare(spare);
}

void TTreeFilerNode::TText::Clear() noexcept
{
    Release();
}

void TTreeFilerNode::TText::Assign(const char16_t* text, qsizetype length)
{
    // OR-ing the units finds out in one pass whether all fit in a byte: 0x00E9 | 0x0416 is 0x04FF,
    // above 0xFF, so that text is stored wide.
    char16_t widest = 0;
    for (qsizetype i = 0; i < length; ++i)
        widest |= text[i];
    Assign(text, length, widest <= 0xFF);
}

// With latin1 set, every unit must be at most 0xFF, since the high byte is cut off. A short text
// must not come from this object's own block, which is released before the copy.
void TTreeFilerNode::TText::Assign(const char16_t* text, qsizetype length, bool latin1)
{
    if (length > static_cast<qsizetype>(UINT32_MAX / 2))
        throw std::bad_alloc();
    if (latin1 && length <= InlineCapacity) {
        Release();
        for (qsizetype i = 0; i < length; ++i)
            fBytes[i] = static_cast<unsigned char>(text[i]);
        fBytes[TagByte] = static_cast<uint8_t>(length);
        return;
    }
    const size_t bytes = static_cast<size_t>(length) * (latin1 ? 1 : 2);
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    if (latin1) {
        unsigned char* d = static_cast<unsigned char*>(p);
        for (qsizetype i = 0; i < length; ++i)
            d[i] = static_cast<unsigned char>(text[i]);
    } else {
        std::memcpy(p, text, bytes);
    }
    // The old text goes only once the new block is filled, so a failed allocation leaves it
    // unchanged.
    Release();
    SetHeap(p, static_cast<uint32_t>(length), latin1 ? TagLatin1 : TagWide);
}

void TTreeFilerNode::TText::AssignInline(const char* latin1, qsizetype length) noexcept
{
    // The length is the tag byte: beyond the capacity it would read as a heap tag.
    Q_ASSERT(length >= 0 && length <= InlineCapacity);
    Release();
    std::memcpy(fBytes, latin1, static_cast<size_t>(length));
    fBytes[TagByte] = static_cast<uint8_t>(length);
}

void TTreeFilerNode::TText::AssignText(const TText& other)
{
    if (this == &other)
        return;
    const uint8_t tag = other.fBytes[TagByte];
    // Any other tag is an inline length: the characters and the tag are copied together, with no
    // allocation that could fail.
    if (tag != TagLatin1 && tag != TagWide) {
        Release();
        std::memcpy(fBytes, other.fBytes, InlineCapacity + 1);
        return;
    }
    const size_t bytes = static_cast<size_t>(other.HeapSize()) * (tag == TagWide ? 2 : 1);
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, other.HeapPointer(), bytes);
    Release();
    SetHeap(p, other.HeapSize(), tag);
}

// Counts characters, not bytes, for wide texts too.
qsizetype TTreeFilerNode::TText::Size() const noexcept
{
    const uint8_t tag = fBytes[TagByte];
    return (tag == TagLatin1 || tag == TagWide) ? HeapSize() : tag;
}

// Not for wide texts, where it would return the raw pointer bytes. A heap block has no terminator,
// so use it with Size().
const char* TTreeFilerNode::TText::Latin1() const noexcept
{
    return fBytes[TagByte] == TagLatin1 ? static_cast<const char*>(HeapPointer())
                                        : reinterpret_cast<const char*>(fBytes);
}

const char16_t* TTreeFilerNode::TText::Utf16() const noexcept
{
    return static_cast<const char16_t*>(HeapPointer());
}

// Line breaks stay in their one-character stored form here; Read() expands them.
QString TTreeFilerNode::TText::Stored() const
{
    if (IsWide())
        return QString(reinterpret_cast<const QChar*>(Utf16()), Size());
    return QString::fromLatin1(Latin1(), Size());
}

// Each stored break becomes CR LF, whatever kind of break was put in: "a", break, "b" is 3
// characters stored and 3 + 1 = 4 read.
QString TTreeFilerNode::TText::Read() const
{
    const qsizetype n = Size();
    if (IsWide()) {
        const char16_t* p = Utf16();
        qsizetype breaks = std::count(p, p + n, TreeFilerStoredLineBreak);
        if (breaks == 0)
            return QString(reinterpret_cast<const QChar*>(p), n);
        QString out(n + breaks, Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == TreeFilerStoredLineBreak) {
                *d++ = u'\r';
                *d++ = u'\n';
            } else {
                *d++ = p[i];
            }
        }
        return out;
    }
    const char* p = Latin1();
    if (!std::memchr(p, 0xFF, n))
        return QString::fromLatin1(p, n);
    const qsizetype breaks = std::count(p, p + n, static_cast<char>(0xFF));
    // Counting the breaks first gives the exact length, so the loop fills every uninitialized
    // unit.
    QString out(n + breaks, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        // Where char is signed, 0xE9 would otherwise widen to 0xFFE9, and the comparison with 0xFF
        // would never match.
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == 0xFF) {
            *d++ = u'\r';
            *d++ = u'\n';
        } else {
            *d++ = c;
        }
    }
    return out;
}
