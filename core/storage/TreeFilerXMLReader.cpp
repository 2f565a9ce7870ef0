// The XML form's reading side: the tokenizer, the element reader on top of it, and the
// decoding helpers (encodings, entities, %-escapes).

#include "core/storage/TreeFilerXML.h"

#include "platform/Cp1252.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Character classes of the tokenizer, one table lookup each.
enum : unsigned char
{
    ccSpace = 1
};
constexpr auto kClasses = [] {
    std::array<unsigned char, 256> t{};
    for (const unsigned char c : {' ', '\t', '\r', '\n'})
        t[c] = ccSpace;
    return t;
}();

// XML white space. Other control characters are content: a value that begins with one keeps
// it.
inline bool IsSpace(char c)
{
    return kClasses[static_cast<unsigned char>(c)] & ccSpace;
}

// Scanning 16 bytes at a step: one branch per step instead of one per byte, which matters
// more than the work itself on the short runs between tags.
#if defined(__SSE2__)
// The first c in [p, end), or end.
inline const char* FindByte(const char* p, const char* end, char c)
{
    const __m128i needle = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle));
        if (mask)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    for (; p < end; ++p)
        if (*p == c)
            return p;
    return end;
}

// The first "<" in [p, end), or end; whether an "&" or a line end comes before it.
inline const char* ScanText(const char* p, const char* end, bool& amp, bool& lineEnds)
{
    const __m128i lt = _mm_set1_epi8('<'), ampersand = _mm_set1_epi8('&'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    unsigned ampBits = 0, lineBits = 0;
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lt)));
        const unsigned a =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, ampersand)));
        const unsigned l = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
        if (stop) {
            const unsigned before = (1u << __builtin_ctz(stop)) - 1;
            amp = (ampBits | (a & before)) != 0;
            lineEnds = (lineBits | (l & before)) != 0;
            return p + __builtin_ctz(stop);
        }
        ampBits |= a;
        lineBits |= l;
        p += 16;
    }
    amp = ampBits != 0;
    lineEnds = lineBits != 0;
    for (; p < end && *p != '<'; ++p) {
        amp |= *p == '&';
        lineEnds |= *p == '\r' || *p == '\n';
    }
    return p;
}

// One bit per byte of the 16 at p: set where the byte is white space.
inline unsigned SpaceMask16(const char* p)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
    return static_cast<unsigned>(_mm_movemask_epi8(space));
}

// The first byte in [p, end) that is no white space, or end.
inline const char* SkipSpace(const char* p, const char* end)
{
    while (end - p >= 16) {
        if (const unsigned mask = ~SpaceMask16(p) & 0xFFFFu)
            return p + __builtin_ctz(mask);
        p += 16;
    }
    while (p < end && IsSpace(*p))
        ++p;
    return p;
}
// The first white space byte, ">" or "/" in [p, end), or end: where an element name stops.
inline const char* FindNameEnd(const char* p, const char* end)
{
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stops =
            SpaceMask16(p) | static_cast<unsigned>(_mm_movemask_epi8(
                                 _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')),
                                              _mm_cmpeq_epi8(chunk, _mm_set1_epi8('/')))));
        if (stops)
            return p + __builtin_ctz(stops);
        p += 16;
    }
    while (p < end && !IsSpace(*p) && *p != '>' && *p != '/')
        ++p;
    return p;
}

// The first white space byte in [p, end), or end.
inline const char* FindSpace(const char* p, const char* end)
{
    while (end - p >= 16) {
        if (const unsigned mask = SpaceMask16(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
    while (p < end && !IsSpace(*p))
        ++p;
    return p;
}
#else
inline const char* FindNameEnd(const char* p, const char* end)
{
    while (p < end && !IsSpace(*p) && *p != '>' && *p != '/')
        ++p;
    return p;
}

inline const char* FindSpace(const char* p, const char* end)
{
    while (p < end && !IsSpace(*p))
        ++p;
    return p;
}

inline const char* FindByte(const char* p, const char* end, char c)
{
    const void* found = std::memchr(p, c, static_cast<size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
}

inline const char* ScanText(const char* p, const char* end, bool& amp, bool& lineEnds)
{
    amp = lineEnds = false;
    for (; p < end && *p != '<'; ++p) {
        amp |= *p == '&';
        lineEnds |= *p == '\r' || *p == '\n';
    }
    return p;
}

inline const char* SkipSpace(const char* p, const char* end)
{
    while (p < end && IsSpace(*p))
        ++p;
    return p;
}
#endif

inline bool SameBytes(const char* a, const char* b, qsizetype n)
{
    return XMLSameBytes(a, b, n);
}

const char* FindSub(const char* from, const char* end, std::string_view what)
{
    const std::string_view hay(from, static_cast<size_t>(end - from));
    const size_t at = hay.find(what);
    return at == std::string_view::npos ? nullptr : from + at;
}

void DecodeEntitiesAppend(std::string& out, QByteArrayView text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* amp =
            static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
        if (!amp) {
            out.append(p, static_cast<size_t>(end - p));
            return;
        }
        out.append(p, static_cast<size_t>(amp - p));
        const std::string_view rest(amp, static_cast<size_t>(end - amp));
        if (rest.starts_with("&lt;")) {
            out += '<';
            p = amp + 4;
        } else if (rest.starts_with("&gt;")) {
            out += '>';
            p = amp + 4;
        } else if (rest.starts_with("&quot;")) {
            out += '"';
            p = amp + 6;
        } else if (rest.starts_with("&amp;")) {
            out += '&';
            p = amp + 5;
        } else {
            out += '&';
            p = amp + 1;
        }
    }
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

// What a source is read by at a time; a token longer than this grows the buffer.
constexpr size_t SourcePiece = size_t(512) * 1024;

} // namespace

// --- Free helpers ---

bool XMLNormalizeEncoding(QByteArray& bytes)
{
    if (bytes.startsWith(kUtf8Bom)) {
        bytes.remove(0, kUtf8Bom.size());
        return true;
    }
    // Read through constData: the bytes are usually shared with the caller, and a
    // non-const access would copy them all.
    const char* data = bytes.constData();
    if (bytes.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xFE) {
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
        QChar* dst = text.data();
        for (qsizetype i = 0; i < units; ++i)
            dst[i] = QChar(static_cast<char16_t>(src[2 * i] | (src[2 * i + 1] << 8)));
        bytes = text.toUtf8();
        return true;
    }
    return false;
}

QByteArray XMLLinesToBytes(const QStringList& lines)
{
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 2;
    QString joined;
    joined.reserve(total);
    for (const QString& line : lines) {
        joined += line;
        joined += QLatin1String("\r\n");
    }
    return ToCp1252(joined);
}

QString XMLPercentUnescape(QStringView text)
{
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    auto hexValue = [](QChar c) { return HexDigitValue(c.unicode()); };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        if (i + 5 < n && text[i + 1] == QLatin1Char('u')) {
            const int a = hexValue(text[i + 2]), b = hexValue(text[i + 3]),
                      d = hexValue(text[i + 4]), e = hexValue(text[i + 5]);
            if (a >= 0 && b >= 0 && d >= 0 && e >= 0) {
                out += QChar(static_cast<char16_t>((a << 12) | (b << 8) | (d << 4) | e));
                i += 6;
                continue;
            }
        }
        if (i + 2 < n) {
            const int a = hexValue(text[i + 1]), b = hexValue(text[i + 2]);
            if (a >= 0 && b >= 0) {
                out += QChar(static_cast<char16_t>((a << 4) | b));
                i += 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// --- TXMLTokenizer ---

TXMLTokenizer::TXMLTokenizer(QByteArrayView data)
{
    static const char empty = 0;
    fBegin = data.isEmpty() ? &empty : data.data();
    fEnd = fBegin + data.size();
    fDataEnd = fEnd;
    fPos = fBegin;
    fTokenPtr = fBegin;
    NextToken();
}

TXMLTokenizer::TXMLTokenizer(QIODevice& source)
    : fSource(&source), fStore(new char[SourcePiece]), fStoreSize(SourcePiece)
{
    fBegin = fEnd = fDataEnd = fPos = fTokenPtr = fStore.get();
    fAtEnd = false;
    Refill(fPos);
    if (fDataEnd - fBegin >= 3 && std::memcmp(fBegin, kUtf8Bom.constData(), 3) == 0) {
        fPos = fTokenPtr = fBegin + 3;
        fUtf8Mark = true;
    }
    NextToken();
}

bool TXMLTokenizer::Refill(const char* keepFrom)
{
    if (fAtEnd)
        return false;
    if (BeforeMove)
        BeforeMove();
    char* store = fStore.get();
    fLinesBefore += std::count(static_cast<const char*>(store), keepFrom, '\n');
    const size_t kept = static_cast<size_t>(fDataEnd - keepFrom);
    // Where the window may end now: only past its old end, or the token that asked for the
    // refill would be read again from the same bytes.
    size_t searchFrom = fEnd > keepFrom ? static_cast<size_t>(fEnd - keepFrom) : 0;
    std::memmove(store, keepFrom, kept);
    size_t used = kept;
    const char* windowEnd = nullptr;
    for (;;) {
        if (used > searchFrom) {
            const void* gt = memrchr(store + searchFrom, '>', used - searchFrom);
            if (gt) {
                windowEnd = static_cast<const char*>(gt) + 1;
                break;
            }
            searchFrom = used;
        }
        if (fAtEnd) {
            windowEnd = store + used;
            break;
        }
        if (used == fStoreSize) {
            // A token longer than the buffer: the buffer grows to hold it.
            auto bigger = std::make_unique<char[]>(fStoreSize * 2);
            std::memcpy(bigger.get(), store, used);
            fStore = std::move(bigger);
            fStoreSize *= 2;
            store = fStore.get();
        }
        const qint64 n = fSource->read(store + used, static_cast<qint64>(fStoreSize - used));
        if (n < 0)
            throw EXMLParserError(
                QStringLiteral("Cannot read the data: %1").arg(fSource->errorString()));
        if (n == 0)
            fAtEnd = true;
        used += static_cast<size_t>(n);
    }
    fBegin = store;
    fPos = fTokenPtr = store;
    fEnd = windowEnd;
    fDataEnd = store + used;
    return true;
}

int TXMLTokenizer::SourceLine() const
{
    return 1 + static_cast<int>(fLinesBefore + std::count(fBegin, fTokenPtr, '\n'));
}

void TXMLTokenizer::Error(const QString& text) const
{
    throw EXMLParserError(QStringLiteral("%1 on line %2").arg(text).arg(SourceLine()));
}

[[gnu::always_inline]] inline void TXMLTokenizer::ReadText()
{
    bool amp = false, lineEnds = false;
    const char* lt = ScanText(fPos, fEnd, amp, lineEnds);
    // A text runs to the next "<": one that reaches the end of the window may go on after it
    // (a ">" in the text ended the window).
    while (lt == fEnd && Refill(fPos))
        lt = ScanText(fPos, fEnd, amp, lineEnds);
    const char* start = fPos;
    const char* stop = lt;
    // White space next to a line break belongs to the text: the blank lines and the
    // indentation of continuation lines.
    const bool beforeBreak =
        fEnd - lt >= 5 && lt[1] == 'b' && lt[2] == 'r' && lt[3] == '/' && lt[4] == '>';
    if (!beforeBreak) {
        const char* run = stop;
        while (run > start && IsSpace(run[-1]))
            --run;
        if (PreserveSpaces) {
            // Blanks are kept; from a line end on, the white space is the layout of the
            // document (the line end and indentation before a child or an end tag).
            const char* q = run;
            while (q < stop && *q != '\r' && *q != '\n')
                ++q;
            stop = q;
        } else {
            stop = run;
        }
    }
    fPos = lt;
    fToken = TXMLToken::Other; // nothing to return unless a text remains
    if (stop == start)
        return;
    fTokenHasAmp = amp;
    if (lineEnds && stop != lt) {
        // The line ends may all be in the white space cut off at the end.
        lineEnds = false;
        for (const char* p = start; p < stop; ++p)
            lineEnds |= *p == '\r' || *p == '\n';
    }
    if (!lineEnds) {
        fTokenString = QByteArrayView(start, stop - start);
        fTokenInData = true;
    } else {
        fScratch.clear();
        for (const char* p = start; p < stop; ++p) {
            if (p + 1 < stop &&
                ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r'))) {
                ++p;
                continue;
            }
            fScratch += *p;
        }
        if (fScratch.empty())
            return;
        fTokenString = QByteArrayView(fScratch.data(), static_cast<qsizetype>(fScratch.size()));
        fTokenInData = false;
    }
    fToken = TXMLToken::Text;
}

[[gnu::always_inline]] inline void TXMLTokenizer::ReadTag()
{
    // Comments, CDATA sections and processing instructions may hold a ">" of their own, and
    // may run past the window.
    const char* p = fPos;
    auto findClose = [&](qsizetype skip, std::string_view what) {
        for (;;) {
            if (const char* close = FindSub(p + skip, fEnd, what))
                return close;
            if (!Refill(p))
                return static_cast<const char*>(nullptr);
            p = fPos;
        }
    };
    const std::string_view rest(p, static_cast<size_t>(fEnd - p));
    fTokenInData = true;
    const char second = rest.size() > 1 ? p[1] : '\0';
    if (second == '!') {
        if (rest.starts_with("<!--")) {
            const char* close = findClose(4, "-->");
            if (!close)
                Error(QStringLiteral("Unterminated comment"));
            fPos = close + 3;
            fToken = TXMLToken::Comment;
            fTokenString = QByteArrayView(p, fPos - p);
            return;
        }
        if (rest.starts_with("<![CDATA[")) {
            const char* close = findClose(9, "]]>");
            if (!close)
                Error(QStringLiteral("Unterminated CDATA section"));
            fPos = close + 3;
            fToken = TXMLToken::CData;
            fTokenString = QByteArrayView(p + 9, close - (p + 9));
            return;
        }
    } else if (second == '?') {
        const char* close = findClose(2, "?>");
        if (!close)
            Error(QStringLiteral("Unclosed tag"));
        fPos = close + 2;
        fToken = std::string_view(p, static_cast<size_t>(fPos - p)).starts_with("<?xml")
                     ? TXMLToken::Declaration
                     : TXMLToken::Other;
        fTokenString = QByteArrayView(p, fPos - p);
        return;
    }
    const char* gt = FindByte(p, fEnd, '>');
    if (gt == fEnd)
        Error(QStringLiteral("Unclosed tag"));
    fPos = gt + 1;
    fTokenString = QByteArrayView(p, fPos - p);
    if (second == '!')
        fToken = TXMLToken::Other;
    else if (fPos - p >= 3 && gt[-1] == '/')
        fToken = TXMLToken::EmptyTag;
    else if (second == '/')
        fToken = TXMLToken::EndTag;
    else
        fToken = TXMLToken::StartTag;
}

[[gnu::always_inline]] inline TXMLToken TXMLTokenizer::Advance()
{
    bool keep = KeepLeadingSpace;
    KeepLeadingSpace = false;
    for (;;) {
        if (!keep)
            fPos = SkipSpace(fPos, fEnd);
        fTokenPtr = fPos;
        if (fPos == fEnd && Refill(fPos))
            continue;
        keep = false;
        if (fPos == fEnd) {
            fToken = TXMLToken::End;
            fTokenString = {};
            fTokenInData = true;
            return fToken;
        }
        if (*fPos == '<') {
            ReadTag();
            return fToken;
        }
        ReadText();
        if (fToken == TXMLToken::Text)
            return fToken;
        // Only white space that is not part of the text: go on with the tag after it.
    }
}

TXMLToken TXMLTokenizer::NextToken()
{
    return Advance();
}

// --- TXMLReader ---

namespace {

QByteArrayView WithoutUtf8Bom(QByteArrayView data)
{
    if (data.size() >= 3 && std::memcmp(data.data(), kUtf8Bom.constData(), 3) == 0)
        return data.sliced(3);
    return data;
}

} // namespace

TXMLReader::TXMLReader(QByteArrayView data, bool forceUTF8, bool fuseLeaves)
    : fTokenizer(WithoutUtf8Bom(data)),
      fIsUTF8(forceUTF8 || WithoutUtf8Bom(data).size() != data.size()), fFuseLeaves(fuseLeaves)
{
}

TXMLReader::TXMLReader(QIODevice& source, bool forceUTF8, bool fuseLeaves)
    : fTokenizer(source), fIsUTF8(forceUTF8 || fTokenizer.Utf8Mark()), fFuseLeaves(fuseLeaves)
{
    fTokenizer.BeforeMove = [this] { OwnOpenElements(); };
}

void TXMLReader::OwnOpenElements()
{
    for (int i = 0; i < fDepth; ++i) {
        TFrame& frame = fFrames[static_cast<size_t>(i)];
        MakeOwned(frame);
        if (!frame.NameOwned) {
            frame.NameStore.assign(frame.Name.data(), static_cast<size_t>(frame.Name.size()));
            frame.NameOwned = true;
            frame.Name = QByteArrayView(frame.NameStore.data(),
                                        static_cast<qsizetype>(frame.NameStore.size()));
        }
    }
}

// The common line of a stored document, "<Name>text</Name>": the text and the end tag are
// taken right after the start tag, without a token or an event for each. Anything else (a
// line break tag, a child, a comment, raw line ends, an end tag with blanks, a text that
// runs to the end of the window) is left to the general steps.
bool TXMLReader::ReadLeaf(TFrame& frame)
{
    TXMLTokenizer& t = fTokenizer;
    const char* p = SkipSpace(t.fPos, t.fEnd);
    bool amp = false, lineEnds = false;
    const char* lt = ScanText(p, t.fEnd, amp, lineEnds);
    const qsizetype n = frame.Name.size();
    if (lineEnds || t.fEnd - lt < n + 3 || lt[1] != '/' || lt[2 + n] != '>' ||
        !SameBytes(lt + 2, frame.Name.data(), n))
        return false;
    const char* stop = lt;
    while (stop > p && IsSpace(stop[-1]))
        --stop;
    const QByteArrayView text(p, stop - p);
    SetLeafValue(frame, text, amp);
    t.fPos = lt + n + 3;
    return true;
}

void TXMLReader::SetLeafValue(TFrame& frame, QByteArrayView text, bool amp)
{
    if (amp) {
        frame.Buffer.clear();
        DecodeEntitiesAppend(frame.Buffer, text);
        frame.Owned = true;
        fEndValue =
            QByteArrayView(frame.Buffer.data(), static_cast<qsizetype>(frame.Buffer.size()));
    } else {
        fEndValue = text;
    }
}

TXMLReader::TFrame& TXMLReader::OpenFrame(QByteArrayView name)
{
    if (fFrames.size() <= static_cast<size_t>(fDepth)) {
        const size_t capacity = fFrames.capacity();
        fFrames.emplace_back();
        // Names kept in the frames moved with them.
        if (fFrames.capacity() != capacity)
            for (TFrame& f : fFrames)
                if (f.NameOwned)
                    f.Name = QByteArrayView(f.NameStore.data(),
                                            static_cast<qsizetype>(f.NameStore.size()));
    }
    TFrame& frame = fFrames[static_cast<size_t>(fDepth)];
    frame.Name = name;
    frame.NameOwned = false;
    frame.ValuePtr = nullptr;
    frame.ValueLen = 0;
    if (frame.Owned) {
        frame.Buffer.clear();
        frame.Owned = false;
    }
    frame.AfterBreak = false;
    frame.Preserve = false;
    return frame;
}

// The common line once more, taken before it is even a token: "<Name>text</Name>" with no
// attribute, as a child of the open element and whole inside the window. Every byte is
// judged as the general steps would judge it (the tag ends at the first ">", the name has no
// blank and no "/"); anything else changes nothing and is left to them, errors included.
bool TXMLReader::ReadPlainLeaf()
{
    TXMLTokenizer& t = fTokenizer;
    const char* open = SkipSpace(t.fPos, t.fEnd);
    if (t.fEnd - open < 4 || open[0] != '<' || open[1] == '/' || open[1] == '!' || open[1] == '?' ||
        open[1] == '>')
        return false;
    const char* gt = FindNameEnd(open + 1, t.fEnd);
    if (gt == t.fEnd || *gt != '>')
        return false;
    const QByteArrayView name(open + 1, gt - (open + 1));
    const char* p = SkipSpace(gt + 1, t.fEnd);
    bool amp = false, lineEnds = false;
    const char* lt = ScanText(p, t.fEnd, amp, lineEnds);
    const qsizetype n = name.size();
    if (lineEnds || t.fEnd - lt < n + 3 || lt[1] != '/' || lt[2 + n] != '>' ||
        !SameBytes(lt + 2, name.data(), n))
        return false;
    const char* stop = lt;
    while (stop > p && IsSpace(stop[-1]))
        --stop;
    const QByteArrayView text(p, stop - p);

    fFrames[static_cast<size_t>(fDepth - 1)].AfterBreak = false;
    TFrame& frame = OpenFrame(name);
    fAttributes.clear();
    SetLeafValue(frame, text, amp);
    fCurrentName = name;
    fEventDepth = fDepth + 1;
    fClosed = true;
    t.fTokenPtr = open;
    t.fPos = lt + n + 3;
    return true;
}

QByteArrayView TXMLReader::Name() const
{
    return fCurrentName;
}

QByteArrayView TXMLReader::Value() const
{
    return fEndValue;
}

QByteArrayView TXMLReader::Attribute(QByteArrayView name, bool* found) const
{
    for (const TXMLAttribute& a : fAttributes) {
        if (a.HasValue && XMLSameText(a.Name, name)) {
            if (found)
                *found = true;
            return a.Value;
        }
    }
    if (found)
        *found = false;
    return {};
}

void TXMLReader::MakeOwned(TFrame& frame)
{
    if (!frame.Owned) {
        frame.Buffer.assign(frame.ValuePtr ? frame.ValuePtr : "",
                            static_cast<size_t>(frame.ValueLen));
        frame.Owned = true;
    }
}

void TXMLReader::AppendText(TFrame& frame, QByteArrayView text, bool inData, bool decodeEntities)
{
    const bool hasValue = frame.Owned ? !frame.Buffer.empty() : frame.ValueLen > 0;
    // Pieces that other tokens (a comment, a child) separate are joined as lines; after a
    // line break tag the text simply goes on.
    const bool join = hasValue && !frame.AfterBreak;
    const bool decode = decodeEntities && fTokenizer.TokenHasAmp();
    if (!hasValue && !frame.Owned && inData && !decode) {
        frame.ValuePtr = text.data();
        frame.ValueLen = text.size();
        return;
    }
    MakeOwned(frame);
    if (join)
        frame.Buffer += "\r\n";
    if (decode)
        DecodeEntitiesAppend(frame.Buffer, text);
    else
        frame.Buffer.append(text.data(), static_cast<size_t>(text.size()));
}

void TXMLReader::ReadAttributes(QByteArrayView inner)
{
    // Each piece between blanks outside double quotes is one name=value line with its double
    // quotes dropped and entities decoded. Most pieces are name="value" with nothing to
    // decode and are taken from the data as they are; the others are built in a scratch
    // buffer, whose views are made once it is complete.
    const char* p = inner.data();
    const char* end = p + inner.size();
    // The usual tag has one attribute, name="value", with nothing to decode and nothing after
    // it: taken as it is, with no pieces.
    if (p < end) {
        const char* eq = p;
        while (eq < end && *eq != '=' && *eq != '"' && *eq != '&' && !IsSpace(*eq))
            ++eq;
        if (eq > p && end - eq >= 3 && *eq == '=' && eq[1] == '"') {
            const char* close = eq + 2;
            while (close < end && *close != '"' && *close != '&')
                ++close;
            if (close == end - 1 && *close == '"') {
                fAttributes.clear();
                TXMLAttribute& a = fAttributes.emplace_back();
                a.Name = QByteArrayView(p, eq - p);
                a.Value = QByteArrayView(eq + 2, close - (eq + 2));
                a.HasValue = true;
                return;
            }
        }
    }
    std::vector<TSpan>& spans = fSpans;
    spans.clear();
    fAttrScratch.clear();
    while (p < end) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p == end)
            break;
        const char* ps = p;
        bool quoted = false;
        int quotes = 0;
        bool amp = false;
        // The first "=" of the piece, found in the same pass: pieces are a few bytes long.
        const char* eq = nullptr;
        while (p < end && (quoted || !IsSpace(*p))) {
            if (*p == '"') {
                quoted = !quoted;
                ++quotes;
            } else if (*p == '&') {
                amp = true;
            } else if (*p == '=' && !eq) {
                eq = p;
            }
            ++p;
        }
        const char* pe = p;
        TSpan span{};
        if (!amp && quotes == 0) {
            span.Scratch = false;
            span.Name = ps;
            span.NameLen = (eq ? eq : pe) - ps;
            span.HasValue = eq != nullptr;
            span.Value = eq ? eq + 1 : pe;
            span.ValueLen = eq ? pe - (eq + 1) : 0;
        } else if (!amp && quotes == 2 && eq && eq + 1 < pe && eq[1] == '"' && pe[-1] == '"' &&
                   pe - eq >= 3 && !std::memchr(ps, '"', static_cast<size_t>(eq - ps))) {
            span.Scratch = false;
            span.Name = ps;
            span.NameLen = eq - ps;
            span.HasValue = true;
            span.Value = eq + 2;
            span.ValueLen = (pe - 1) - (eq + 2);
        } else {
            span.Scratch = true;
            span.Start = fAttrScratch.size();
            std::string piece;
            for (const char* q = ps; q < pe; ++q)
                if (*q != '"')
                    piece += *q;
            DecodeEntitiesAppend(
                fAttrScratch, QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            span.End = fAttrScratch.size();
            const size_t at = fAttrScratch.find('=', span.Start);
            span.HasValue = at != std::string::npos && at < span.End;
            span.Eq = span.HasValue ? at : span.End;
        }
        spans.push_back(span);
    }
    fAttributes.clear();
    fAttributes.reserve(spans.size());
    for (const TSpan& s : spans) {
        TXMLAttribute a;
        a.HasValue = s.HasValue;
        if (!s.Scratch) {
            a.Name = QByteArrayView(s.Name, s.NameLen);
            a.Value = QByteArrayView(s.Value, s.ValueLen);
        } else {
            const char* base = fAttrScratch.data();
            a.Name = QByteArrayView(base + s.Start, static_cast<qsizetype>(s.Eq - s.Start));
            a.Value = s.HasValue ? QByteArrayView(base + s.Eq + 1,
                                                  static_cast<qsizetype>(s.End - s.Eq - 1))
                                 : QByteArrayView();
        }
        fAttributes.push_back(a);
    }
}

TXMLReader::TEvent TXMLReader::Next()
{
    fClosed = false;
    if (fPendingEnd) {
        // The end of an empty-element tag.
        fPendingEnd = false;
        fEndValue = {};
        fCurrentName = fFrames[static_cast<size_t>(fDepth - 1)].Name;
        fEventDepth = fDepth;
        --fDepth;
        if (fDepth == 0)
            fRootClosed = true;
        return TEvent::End;
    }
    if (fFuseLeaves && !fFirst && fDepth > 0 && fDepth < XMLMaxDepth &&
        !fTokenizer.KeepLeadingSpace && ReadPlainLeaf())
        return TEvent::Start;
    for (;;) {
        const TXMLToken token = fFirst ? fTokenizer.Token() : fTokenizer.Advance();
        fFirst = false;
        TFrame* top = fDepth > 0 ? &fFrames[static_cast<size_t>(fDepth - 1)] : nullptr;
        const QByteArrayView s = fTokenizer.TokenString();
        switch (token) {
        case TXMLToken::End:
            if (top)
                fTokenizer.Error(QStringLiteral("Unexpected end of data in element <%1>")
                                     .arg(QString::fromLatin1(top->Name)));
            if (!fRootSeen)
                fTokenizer.Error(QStringLiteral("No root element"));
            return TEvent::Finished;
        case TXMLToken::Declaration:
            if (!fRootSeen) {
                const QByteArray upper = s.toByteArray().toUpper();
                if (upper.contains("ENCODING=\"UTF-8\"") || upper.contains("ENCODING='UTF-8'"))
                    fIsUTF8 = true;
            }
            if (top)
                top->AfterBreak = false;
            continue;
        case TXMLToken::Comment:
        case TXMLToken::Other:
            if (top)
                top->AfterBreak = false;
            continue;
        case TXMLToken::Text:
        case TXMLToken::CData:
            if (!top)
                fTokenizer.Error(fRootClosed ? QStringLiteral("Text after the root element")
                                             : QStringLiteral("Text before the root element"));
            AppendText(*top, s, fTokenizer.TokenInData(), token == TXMLToken::Text);
            top->AfterBreak = false;
            continue;
        case TXMLToken::EndTag: {
            QByteArrayView name = s.sliced(2, s.size() - 3);
            while (!name.isEmpty() && IsSpace(name.back()))
                name.chop(1);
            if (!top)
                fTokenizer.Error(QStringLiteral("End tag </%1> without an open element")
                                     .arg(QString::fromLatin1(name)));
            if (name.size() != top->Name.size() ||
                !SameBytes(name.data(), top->Name.data(), name.size()))
                fTokenizer.Error(
                    QStringLiteral("End tag </%1> does not close <%2>")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(top->Name)));
            fEndValue = top->Owned ? QByteArrayView(top->Buffer.data(),
                                                    static_cast<qsizetype>(top->Buffer.size()))
                                   : QByteArrayView(top->ValuePtr, top->ValueLen);
            fCurrentName = top->Name;
            fEventDepth = fDepth;
            --fDepth;
            if (fDepth == 0) {
                fRootClosed = true;
                fTokenizer.PreserveSpaces = false;
            } else {
                TFrame& parent = fFrames[static_cast<size_t>(fDepth - 1)];
                parent.AfterBreak = false;
                fTokenizer.PreserveSpaces = parent.Preserve;
            }
            return TEvent::End;
        }
        case TXMLToken::EmptyTag:
            if (s == QByteArrayView("<br/>")) {
                if (!top)
                    fTokenizer.Error(QStringLiteral("Line break outside the root element"));
                MakeOwned(*top);
                top->Buffer += "\r\n";
                top->AfterBreak = true;
                fTokenizer.KeepLeadingSpace = true;
                continue;
            }
            [[fallthrough]];
        case TXMLToken::StartTag: {
            const bool empty = token == TXMLToken::EmptyTag;
            if (fRootClosed)
                fTokenizer.Error(QStringLiteral("Element after the root element"));
            if (fDepth >= XMLMaxDepth)
                fTokenizer.Error(QStringLiteral("Elements nested too deeply"));
            const QByteArrayView inner = s.sliced(1, s.size() - (empty ? 3 : 2));
            // The name runs to the first blank or, without one, to the first "/".
            qsizetype nameEnd = FindSpace(inner.data(), inner.data() + inner.size()) - inner.data();
            const bool hasBlank = nameEnd < inner.size();
            if (!hasBlank) {
                // A short name: a plain loop beats a call.
                for (qsizetype i = 0; i < nameEnd; ++i)
                    if (inner[i] == '/') {
                        nameEnd = i;
                        break;
                    }
            }
            const QByteArrayView name = inner.first(nameEnd);
            if (name.isEmpty())
                fTokenizer.Error(QStringLiteral("Element without a name"));
            if (hasBlank)
                ReadAttributes(inner.sliced(nameEnd + 1));
            else
                fAttributes.clear();
            if (top)
                top->AfterBreak = false;
            TFrame& frame = OpenFrame(name);
            ++fDepth;
            frame.Preserve =
                !fAttributes.empty() && Attribute("xml:space") == QByteArrayView("preserve");
            fRootSeen = true;
            fCurrentName = name;
            fEventDepth = fDepth;
            if (fFuseLeaves && (empty || (!frame.Preserve && ReadLeaf(frame)))) {
                // Start and end in one event.
                if (empty)
                    fEndValue = {};
                fClosed = true;
                --fDepth;
                if (fDepth == 0)
                    fRootClosed = true;
                return TEvent::Start;
            }
            if (empty) {
                fPendingEnd = true;
            } else {
                fTokenizer.PreserveSpaces = frame.Preserve;
                fTokenizer.KeepLeadingSpace = frame.Preserve;
            }
            fEventDepth = fDepth;
            return TEvent::Start;
        }
        }
    }
}
