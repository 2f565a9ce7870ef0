#include "cloud/JSON.h"

#include "platform/HugePages.h"
#include "platform/NumberText.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

namespace {

[[noreturn]] void Raise(const char* message)
{
    throw EJSONException(QString::fromLatin1(message));
}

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
    if (i == n)
        return false;
    // Accumulated negatively so that the smallest value fits.
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c - u'0';
        if (v < (INT64_MIN + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        if (v == INT64_MIN)
            return false;
        v = -v;
    }
    value = v;
    return true;
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The length of a number token at p (sign, digits, fraction, exponent), or -1 when the digits
// that a part requires are missing; isFloat tells whether a fraction or exponent was seen.
template <typename Unit> qsizetype NumberLength(const Unit* p, const Unit* end, bool& isFloat)
{
    const auto at = [](const Unit* q) { return static_cast<std::make_unsigned_t<Unit>>(*q); };
    const Unit* q = p;
    isFloat = false;
    if (q < end && (at(q) == '+' || at(q) == '-'))
        ++q;
    const Unit* digits = q;
    while (q < end && IsDigit(at(q)))
        ++q;
    if (q == digits)
        return -1;
    if (q < end && at(q) == '.') {
        ++q;
        digits = q;
        while (q < end && IsDigit(at(q)))
            ++q;
        if (q == digits)
            return -1;
        isFloat = true;
    }
    if (q < end && (at(q) == 'e' || at(q) == 'E')) {
        ++q;
        if (q < end && (at(q) == '+' || at(q) == '-'))
            ++q;
        digits = q;
        while (q < end && IsDigit(at(q)))
            ++q;
        if (q == digits)
            return -1;
        isFloat = true;
    }
    return q - p;
}

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kNull = QStringLiteral("null");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// The texts of small numbers, made once and shared: a request of many activity records repeats
// ids, kinds and flags, and each would otherwise take a text of its own.
constexpr int64_t kSharedNumbers = 1024;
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
    spare = QString::number(value);
    return spare;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writer

// Text() wants UTF-16 as the nodes hold it; the wire wants UTF-8. Both are written straight
// into one growing buffer: a full sync reply is tens of megabytes, and a UTF-16 copy converted
// afterwards would triple the memory touched.
template <typename Text> class TJSONWriter
{
    using Unit = std::conditional_t<std::is_same_v<Text, QString>, char16_t, char>;
    static constexpr bool Utf8 = std::is_same_v<Unit, char>;

public:
    TJSONWriter(const TJSON& root, bool pretty) : fRoot(root.fParent), fPretty(pretty) {}

    void Node(const TJSON& node, int depth)
    {
        // A member of an object always has its name written, even an empty one ("" is a
        // name in JSON); anything else would not parse again.
        if (!node.fName.isEmpty() ||
            (node.fParent && node.fParent->fKind == vkObject && node.fParent != fRoot)) {
            String(node.fName);
            Ascii(": ");
        }
        switch (node.fKind) {
        case vkNull:
            Ascii("null");
            break;
        case vkString:
            String(node.fValue);
            break;
        case vkInteger:
        case vkFloat:
            Raw(node.fValue);
            break;
        case vkBoolean:
            if (node.AsBoolean())
                Ascii("true");
            else
                Ascii("false");
            break;
        case vkArray:
            Children(node, depth, '[', ']');
            break;
        case vkObject:
            Children(node, depth, '{', '}');
            break;
        }
    }

    ~TJSONWriter()
    {
        if (fPool == &Pool())
            PoolInUse() = false;
    }

    Text Finish()
    {
        Close();
        Text out(fDone, Qt::Uninitialized);
        Unit* d = reinterpret_cast<Unit*>(out.data());
        AdviseHugePages(d, static_cast<size_t>(fDone) * sizeof(Unit));
        for (const auto& [begin, size] : fFull)
            d = std::copy_n(begin, size, d);
        // What a thread keeps for its next text is bounded; beyond that the pieces go.
        qsizetype kept = 0;
        for (size_t i = 0; i < fPool->size(); ++i) {
            kept += (*fPool)[i].second;
            if (kept > MaxKeptUnits) {
                fPool->resize(i);
                break;
            }
        }
        return out;
    }

private:
    // The text goes into pieces joined once at the end: one buffer grown by doubling would be
    // copied at every step, and a sync reply is tens of megabytes. Small texts stay in fFirst.
    // The pieces stay with the thread for its next text: fresh ones would fault in fresh pages
    // every time, which costs as much as writing the text.
    static constexpr qsizetype FirstSize = 1024;
    static constexpr qsizetype MaxPieceSize = qsizetype(1) << 20;
    static constexpr qsizetype MaxKeptUnits = (qsizetype(64) << 20) / qsizetype(sizeof(Unit));
    using TPool = std::vector<std::pair<std::unique_ptr<Unit[]>, qsizetype>>;

    static TPool& Pool()
    {
        static thread_local TPool pool;
        return pool;
    }
    static bool& PoolInUse()
    {
        static thread_local bool inUse = false;
        return inUse;
    }
    TPool* TakePool()
    {
        if (PoolInUse())
            return &fOwnPool;
        PoolInUse() = true;
        return &Pool();
    }

    void Close()
    {
        if (fPos != fBegin)
            fFull.emplace_back(fBegin, fPos - fBegin);
        fDone += fPos - fBegin;
        fBegin = fPos;
    }

    // Room for n more units.
    void Reserve(qsizetype n)
    {
        if (fEnd - fPos >= n)
            return;
        Close();
        fPieceSize = std::min(2 * fPieceSize, MaxPieceSize);
        const qsizetype size = std::max(n, fPieceSize);
        if (fPieceCount == fPool->size())
            fPool->emplace_back();
        auto& [piece, pieceSize] = (*fPool)[fPieceCount++];
        if (pieceSize < size) {
            piece = std::make_unique_for_overwrite<Unit[]>(static_cast<size_t>(size));
            pieceSize = size;
        }
        fBegin = fPos = piece.get();
        fEnd = fBegin + pieceSize;
    }

    template <size_t N> void Ascii(const char (&text)[N])
    {
        Reserve(N - 1);
        for (size_t i = 0; i + 1 < N; ++i)
            *fPos++ = static_cast<Unit>(text[i]);
    }

    void Put(char c)
    {
        Reserve(1);
        *fPos++ = static_cast<Unit>(c);
    }

    void Spaces(int n)
    {
        Reserve(n);
        std::fill_n(fPos, n, Unit(' '));
        fPos += n;
    }

    void Children(const TJSON& node, int depth, char open, char close)
    {
        Put(open);
        if (!node.fList.empty()) {
            const int inner = depth + 1;
            bool first = true;
            const size_t count = node.fList.size();
            for (size_t i = 0; i < count; ++i) {
                const TJSON* child = node.fList[i].get();
                if (!first) {
                    if (fPretty)
                        Ascii(",\r\n");
                    else
                        Put(',');
                } else if (fPretty) {
                    Ascii("\r\n");
                }
                first = false;
                if (fPretty)
                    Spaces(2 * inner);
                Node(*child, inner);
            }
            if (fPretty) {
                Ascii("\r\n");
                Spaces(2 * depth);
            }
        }
        Put(close);
    }

    // One UTF-16 unit at s[i] (or a surrogate pair, advancing i) that needs no escape. For
    // UTF-8 a lone surrogate becomes U+FFFD, so the peer always gets valid UTF-8.
    void Unit16(const char16_t* s, qsizetype& i, qsizetype n)
    {
        char32_t c = s[i];
        if constexpr (!Utf8) {
            *fPos++ = static_cast<char16_t>(c);
        } else if (c < 0x80) {
            *fPos++ = static_cast<char>(c);
        } else {
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                    ++i;
                } else {
                    c = 0xFFFD;
                }
            }
            if (c < 0x800) {
                *fPos++ = static_cast<char>(0xC0 | (c >> 6));
                *fPos++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *fPos++ = static_cast<char>(0xE0 | (c >> 12));
                *fPos++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *fPos++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *fPos++ = static_cast<char>(0xF0 | (c >> 18));
                *fPos++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *fPos++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *fPos++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }

    // A value's text as it stands (numbers).
    void Raw(const QString& text)
    {
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        Reserve(3 * n);
        for (qsizetype i = 0; i < n; ++i)
            Unit16(s, i, n);
    }

    void String(const QString& text)
    {
        static const char hex[] = "0123456789ABCDEF";
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype n = text.size();
        // A control character takes six units, nothing takes more.
        Reserve(6 * n + 2);
        *fPos++ = Unit('"');
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c >= 32 && c != u'"' && c != u'\\') {
                if (c < 0x80)
                    *fPos++ = static_cast<Unit>(c);
                else
                    Unit16(s, i, n);
                continue;
            }
            *fPos++ = Unit('\\');
            switch (c) {
            case u'\b':
                *fPos++ = Unit('b');
                break;
            case u'\t':
                *fPos++ = Unit('t');
                break;
            case u'\n':
                *fPos++ = Unit('n');
                break;
            case u'\f':
                *fPos++ = Unit('f');
                break;
            case u'\r':
                *fPos++ = Unit('r');
                break;
            case u'"':
            case u'\\':
                *fPos++ = static_cast<Unit>(c);
                break;
            default:
                *fPos++ = Unit('u');
                *fPos++ = Unit('0');
                *fPos++ = Unit('0');
                *fPos++ = static_cast<Unit>(hex[c >> 4]);
                *fPos++ = static_cast<Unit>(hex[c & 15]);
            }
        }
        *fPos++ = Unit('"');
    }

    Unit fFirst[FirstSize];
    Unit* fBegin = fFirst;
    Unit* fPos = fFirst;
    Unit* fEnd = fFirst + FirstSize;
    qsizetype fPieceSize = 8 * FirstSize;
    // The thread's pieces, or fOwnPool while another writer on this thread has them.
    TPool fOwnPool;
    TPool* fPool = TakePool();
    size_t fPieceCount = 0;
    // The written pieces in order and the units in them.
    std::vector<std::pair<const Unit*, qsizetype>> fFull;
    qsizetype fDone = 0;
    // The parent of the node being written, whose own kind does not count.
    const TJSON* fRoot;
    bool fPretty;
};

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// One code point of strict UTF-8 at p (p < end), advancing p; false for anything that is not
// UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool DecodeUtf8Point(const unsigned char*& p, const unsigned char* end, char32_t& cp)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        cp = b;
        ++p;
        return true;
    }
    int extra;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    if (end - p <= extra)
        return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = p[k];
        if ((c & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    p += extra + 1;
    return true;
}

char16_t* PutPoint(char16_t* d, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *d++ = static_cast<char16_t>(cp);
    }
    return d;
}

bool IsUtf8(const char* s, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    char32_t cp;
    while (p < e)
        if (!DecodeUtf8Point(p, e, cp))
            return false;
    return true;
}

} // namespace

// Parses UTF-16 text (char16_t) or UTF-8 bytes (char); bytes are checked as they are read, so
// the caller checks only what lies after the value.
template <typename Unit> class TJSONParser
{
    static constexpr bool Utf8 = std::is_same_v<Unit, char>;

public:
    TJSONParser(const Unit* begin, const Unit* end) : fP(begin), fEnd(end) {}

    // Parses one value into target; false when no value starts here. A value that starts and
    // is broken raises: its container could not accept what follows either.
    bool Value(TJSON& target)
    {
        SkipBlanks();
        if (fP >= fEnd)
            return false;
        switch (*fP) {
        case 't':
            Word("true");
            target.fKind = vkBoolean;
            target.fValue = kOne;
            return true;
        case 'f':
            Word("false");
            target.fKind = vkBoolean;
            target.fValue = kZero;
            return true;
        case 'n':
            Word("null");
            return true;
        case '"':
            target.fValue = String(fValues);
            target.fKind = vkString;
            return true;
        case '[':
            Container(target, false);
            return true;
        case '{':
            Container(target, true);
            return true;
        default:
            if (*fP == '+' || *fP == '-' || IsDigit(static_cast<std::make_unsigned_t<Unit>>(*fP))) {
                Number(target);
                return true;
            }
            return false;
        }
    }

    const Unit* Position() const { return fP; }

private:
    // The texts of one parse that repeat: member names above all, and short values such as
    // ids, user names and states. Sharing them saves an allocation per node and keeps a big
    // reply's tree small. Keyed by the raw text as it stands in the source.
    class TShared
    {
    public:
        static constexpr qsizetype MaxLength = 32;

        // The text of the n units at p, made by make when not seen lately.
        template <typename Make> QString Get(const Unit* p, qsizetype n, Make make)
        {
            // FNV-1a.
            uint32_t h = 2166136261u;
            for (qsizetype i = 0; i < n; ++i)
                h = (h ^ static_cast<std::make_unsigned_t<Unit>>(p[i])) * 16777619u;
            TSlot& slot = fSlots[h & (fSlots.size() - 1)];
            if (slot.Key && slot.Length == n && std::equal(p, p + n, slot.Key))
                return slot.Text;
            slot.Key = nullptr;
            slot.Text = make();
            slot.Key = p;
            slot.Length = n;
            return slot.Text;
        }

    private:
        struct TSlot
        {
            const Unit* Key = nullptr;
            qsizetype Length = 0;
            QString Text;
        };
        // In place, not on the heap: right after a big tree is freed, the first large
        // allocation makes the allocator sort through all of its freed blocks at once.
        std::array<TSlot, 128> fSlots;
    };

    [[noreturn]] static void Fail() { Raise("Parse failed"); }

    static bool IsBlank(Unit c) { return static_cast<std::make_unsigned_t<Unit>>(c) <= 32; }

    void SkipBlanks()
    {
        while (fP < fEnd && IsBlank(*fP))
            ++fP;
    }

    template <size_t N> void Word(const char (&word)[N])
    {
        constexpr qsizetype n = N - 1;
        if (fEnd - fP < n || !std::equal(word, word + n, fP))
            Fail();
        fP += n;
    }

    static QString Plain(const Unit* p, qsizetype n, bool ascii)
    {
        if constexpr (Utf8) {
            if (ascii)
                return QString::fromLatin1(p, n);
            QString out(n, Qt::Uninitialized);
            char16_t* start = reinterpret_cast<char16_t*>(out.data());
            char16_t* d = start;
            const auto* s = reinterpret_cast<const unsigned char*>(p);
            const auto* end = s + n;
            while (s < end) {
                if (*s < 0x80) {
                    *d++ = *s++;
                    continue;
                }
                char32_t cp;
                if (!DecodeUtf8Point(s, end, cp))
                    Fail();
                d = PutPoint(d, cp);
            }
            out.resize(d - start);
            return out;
        } else {
            (void)ascii;
            return QString(reinterpret_cast<const QChar*>(p), n);
        }
    }

    void Number(TJSON& target)
    {
        bool isFloat = false;
        const qsizetype n = NumberLength(fP, fEnd, isFloat);
        if (n < 0 || n > TJSON::MaxNumberLength)
            Fail();
        target.fValue = Text(fValues, fP, n, true);
        target.fKind = isFloat ? vkFloat : vkInteger;
        fP += n;
    }

    QString Text(TShared& shared, const Unit* p, qsizetype n, bool ascii)
    {
        if (n > TShared::MaxLength)
            return Plain(p, n, ascii);
        return shared.Get(p, n, [&] { return Plain(p, n, ascii); });
    }

    QString String(TShared& shared)
    {
        const Unit* start = ++fP;
        bool escaped = false;
        unsigned high = 0;
        while (fP < fEnd && *fP != '"') {
            if (*fP == '\\') {
                escaped = true;
                ++fP;
                if (fP >= fEnd)
                    Fail();
            }
            high |= static_cast<std::make_unsigned_t<Unit>>(*fP);
            ++fP;
        }
        if (fP >= fEnd)
            Fail();
        const Unit* stop = fP++;
        if (!escaped)
            return Text(shared, start, stop - start, high < 0x80);
        return Unescape(start, stop);
    }

    static QString Unescape(const Unit* p, const Unit* end)
    {
        // Nothing in the source gives more UTF-16 units than it has units itself.
        QString text(end - p, Qt::Uninitialized);
        char16_t* start = reinterpret_cast<char16_t*>(text.data());
        char16_t* out = start;
        while (p < end) {
            if (*p != '\\') {
                if constexpr (Utf8) {
                    auto* s = reinterpret_cast<const unsigned char*>(p);
                    char32_t cp;
                    if (!DecodeUtf8Point(s, reinterpret_cast<const unsigned char*>(end), cp))
                        Fail();
                    out = PutPoint(out, cp);
                    p = reinterpret_cast<const Unit*>(s);
                } else {
                    *out++ = *p++;
                }
                continue;
            }
            const char16_t c = static_cast<std::make_unsigned_t<Unit>>(p[1]);
            switch (c) {
            case u'"':
            case u'\'':
            case u'/':
            case u'\\':
                *out++ = c;
                break;
            case u'b':
                *out++ = u'\b';
                break;
            case u'f':
                *out++ = u'\f';
                break;
            case u'n':
                *out++ = u'\n';
                break;
            case u'r':
                *out++ = u'\r';
                break;
            case u't':
                *out++ = u'\t';
                break;
            case u'u': {
                p += 2;
                char16_t unit = HexUnit(p, end);
                p += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' &&
                    p[1] == 'u') {
                    const char16_t low = HexUnit(p + 2, end);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        *out++ = unit;
                        *out++ = low;
                        p += 6;
                        continue;
                    }
                }
                if (unit >= 0xD800 && unit <= 0xDFFF)
                    unit = 0xFFFD;
                *out++ = unit;
                continue;
            }
            default:
                // An unknown escape drops the backslash and the UTF-16 unit after it (of a
                // pair, the low half stays).
                if constexpr (Utf8) {
                    auto* s = reinterpret_cast<const unsigned char*>(p + 1);
                    char32_t cp;
                    if (!DecodeUtf8Point(s, reinterpret_cast<const unsigned char*>(end), cp))
                        Fail();
                    if (cp >= 0x10000)
                        *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    p = reinterpret_cast<const Unit*>(s);
                    continue;
                }
                break;
            }
            p += 2;
        }
        text.resize(out - start);
        return text;
    }

    static char16_t HexUnit(const Unit* p, const Unit* end)
    {
        if (end - p < 4)
            Fail();
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(static_cast<std::make_unsigned_t<Unit>>(p[i]));
            if (digit < 0)
                Fail();
            value = value * 16 + digit;
        }
        return static_cast<char16_t>(value);
    }

    bool StartsValue() const
    {
        switch (*fP) {
        case 't':
        case 'f':
        case 'n':
        case '"':
        case '[':
        case '{':
        case '+':
        case '-':
            return true;
        default:
            return IsDigit(static_cast<std::make_unsigned_t<Unit>>(*fP));
        }
    }

    void Container(TJSON& target, bool object)
    {
        if (++fDepth > TJSON::MaxDepth)
            Fail();
        ++fP;
        target.fKind = object ? vkObject : vkArray;
        target.fHasList = true;
        // The children wait on one stack shared by all open containers, so each list is
        // allocated once at its final size.
        const size_t base = fChildren.size();
        for (;;) {
            SkipBlanks();
            if (fP >= fEnd || (object ? *fP != '"' : !StartsValue()))
                break;
            auto child = std::make_unique<TJSON>();
            if (object) {
                child->fName = String(fNames);
                SkipBlanks();
                if (fP >= fEnd || *fP != ':')
                    Fail();
                ++fP;
                if (!Value(*child))
                    Fail();
            } else {
                Value(*child);
            }
            child->fParent = &target;
            child->fIndex = static_cast<int>(fChildren.size() - base);
            fChildren.push_back(std::move(child));
            SkipBlanks();
            if (fP < fEnd && *fP == ',')
                ++fP;
        }
        const Unit close = static_cast<Unit>(object ? '}' : ']');
        if (fP >= fEnd || *fP != close)
            Fail();
        ++fP;
        --fDepth;
        const auto first = fChildren.begin() + static_cast<ptrdiff_t>(base);
        target.fList.reserve(fChildren.size() - base);
        for (auto at = first; at != fChildren.end(); ++at)
            target.fList.push_back(std::move(*at));
        fChildren.erase(first, fChildren.end());
    }

    const Unit* fP;
    const Unit* fEnd;
    int fDepth = 0;
    std::vector<std::unique_ptr<TJSON>> fChildren;
    TShared fNames;
    TShared fValues;
};

// ---------------------------------------------------------------------------------------------
// TJSONList

TJSONList& TJSONList::operator=(TJSONList&& other) noexcept
{
    if (this != &other) {
        clear();
        fBlock = other.fBlock;
        other.fBlock = nullptr;
    }
    return *this;
}

void TJSONList::reserve(size_t n)
{
    if (n <= (fBlock ? fBlock->capacity : 0))
        return;
    auto* block = static_cast<TBlock*>(::operator new(sizeof(TBlock) + n * sizeof(value_type)));
    block->size = size();
    block->capacity = n;
    if (fBlock) {
        std::uninitialized_move_n(Items(fBlock), fBlock->size, Items(block));
        std::destroy_n(Items(fBlock), fBlock->size);
        ::operator delete(fBlock);
    }
    fBlock = block;
}

void TJSONList::push_back(value_type item)
{
    const size_t n = size();
    if (!fBlock || n == fBlock->capacity)
        reserve(std::max<size_t>(4, 2 * n));
    new (Items(fBlock) + n) value_type(std::move(item));
    ++fBlock->size;
}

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
    std::destroy_n(Items(block), block->size);
    ::operator delete(block);
}

// ---------------------------------------------------------------------------------------------
// TJSON

TJSON::TJSON() = default;
TJSON::~TJSON() = default;

std::unique_ptr<TJSON> TJSON::Create()
{
    return std::make_unique<TJSON>();
}

std::unique_ptr<TJSON> TJSON::CreateAs(TJSONValueKind kind)
{
    auto js = Create();
    js->fKind = kind;
    js->fHasList = kind == vkArray || kind == vkObject;
    return js;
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

void TJSON::Clear()
{
    fList.clear();
    fListIndex.reset();
    fHasList = false;
    fValue.clear();
    fKind = vkNull;
}

void TJSON::SetIsNull(bool value)
{
    if (value)
        Clear();
}

void TJSON::SetAsString(const QString& value)
{
    fValue = value;
    fKind = vkString;
}

int32_t TJSON::AsInteger() const
{
    int64_t v = 0;
    if (!ReadDecimal(fValue, v) || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

void TJSON::SetAsInteger(int32_t value)
{
    SetAsInt64(value);
}

int64_t TJSON::AsInt64() const
{
    int64_t v = 0;
    return ReadDecimal(fValue, v) ? v : 0;
}

void TJSON::SetAsInt64(int64_t value)
{
    QString spare;
    fValue = NumberText(value, spare);
    fKind = vkInteger;
}

double TJSON::AsDouble() const
{
    bool isFloat = false;
    const char16_t* p = reinterpret_cast<const char16_t*>(fValue.constData());
    const qsizetype n = fValue.size();
    if (n == 0 || n > MaxNumberLength || NumberLength(p, p + n, isFloat) != n)
        return 0;
    // from_chars neither takes a "+" nor looks at the process locale.
    QByteArray latin = fValue.toLatin1();
    const char* first = latin.constData();
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, latin.constData() + latin.size(), value);
    if (error != std::errc() || end != latin.constData() + latin.size())
        return 0;
    return value;
}

void TJSON::SetAsDouble(double value)
{
    fValue = value == 0 ? kZero : FloatToStoredText(value);
    fKind = vkFloat;
}

void TJSON::SetAsBoolean(bool value)
{
    fValue = value ? kOne : kZero;
    fKind = vkBoolean;
}

void TJSON::EnsureList(bool named)
{
    if (fHasList)
        return;
    if (fKind != vkNull)
        Raise("JSON Object not list type");
    fHasList = true;
    fKind = named ? vkObject : vkArray;
}

TJSON& TJSON::Add(std::unique_ptr<TJSON> item, bool replace)
{
    if (item->fParent)
        Raise("JSON Object has already a parent");
    const bool named = !item->fName.isEmpty();
    if (named && fListIndex) {
        if (TJSON* found = Find(item->fName)) {
            if (!replace)
                Raise("JSON Object duplicate name");
            Delete(found);
        }
    }
    EnsureList(named);
    TJSON* node = item.get();
    node->fParent = this;
    node->fIndex = static_cast<int>(fList.size());
    fList.push_back(std::move(item));
    if (named && fListIndex)
        IndexInsert(node);
    return *node;
}

TJSON& TJSON::Add()
{
    return Add(Create(), false);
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

int TJSON::IndexPosition(const QString& name) const
{
    const auto& index = *fListIndex;
    const auto it =
        std::lower_bound(index.begin(), index.end(), name, [](const TJSON* a, const QString& b) {
            return CompareNames(a->fName, b) < 0;
        });
    return static_cast<int>(it - index.begin());
}

void TJSON::IndexInsert(TJSON* node) const
{
    const int at = IndexPosition(node->fName);
    fListIndex->insert(fListIndex->begin() + at, node);
}

void TJSON::IndexRemove(const TJSON* node) const
{
    auto& index = *fListIndex;
    const auto it = std::find(index.begin(), index.end(), node);
    if (it != index.end())
        index.erase(it);
}

void TJSON::CreateListIndex() const
{
    if (!fHasList || fListIndex)
        return;
    // Sorting compares each name several times: a key of its first characters settles most
    // comparisons without looking at the texts again.
    struct TEntry
    {
        uint64_t Key;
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
    fListIndex = std::move(index);
    if (clash >= 0)
        Raise("CreateListIndex failed");
}

TJSON* TJSON::Find(const QString& name) const
{
    if (!fHasList)
        return nullptr;
    CreateListIndex();
    const int at = IndexPosition(name);
    if (at < static_cast<int>(fListIndex->size()) &&
        CompareNames((*fListIndex)[static_cast<size_t>(at)]->fName, name) == 0)
        return (*fListIndex)[static_cast<size_t>(at)];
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
    if (!node.fName.isEmpty() && fListIndex)
        IndexRemove(&node);
    fList.erase(fList.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < fList.size(); ++i)
        fList[i]->fIndex = static_cast<int>(i);
}

void TJSON::Delete(const QString& name)
{
    if (TJSON* found = Find(name))
        Delete(found->fIndex);
}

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
        if (fParent->fListIndex) {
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
    fHasList = source.fHasList;
    for (const auto& child : source.fList) {
        auto copy = Create();
        copy->Assign(*child, true);
        copy->fParent = this;
        copy->fIndex = static_cast<int>(fList.size());
        fList.push_back(std::move(copy));
    }
}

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

void TJSON::TakeOver(TJSON& source)
{
    fList.clear();
    fListIndex.reset();
    fKind = source.fKind;
    fValue = source.fValue;
    fHasList = source.fHasList;
    fList = std::move(source.fList);
    fListIndex = std::move(source.fListIndex);
    source.fList.clear();
    source.fListIndex.reset();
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
    if (&member == &obj)
        return;
    if (moveChildren)
        member.TakeOver(obj);
    else
        member.Assign(obj, false);
}

template <typename T, typename Setter>
void TJSON::FillArray(TJSON& node, std::span<const T> values, int count, Setter set)
{
    node.Clear();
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

QString TJSON::Text() const
{
    TJSONWriter<QString> writer(*this, false);
    writer.Node(*this, 0);
    return writer.Finish();
}

QString TJSON::PrettyText() const
{
    TJSONWriter<QString> writer(*this, true);
    writer.Node(*this, 0);
    return writer.Finish();
}

template <typename Unit> void TJSON::Parse(const Unit* p, const Unit* end)
{
    Clear();
    // The byte-order mark of UTF-8 bytes once more, as read by a reader that took every byte
    // for a character.
    std::basic_string_view<Unit> mark;
    if constexpr (std::is_same_v<Unit, char>)
        mark = "\xC3\xAF\xC2\xBB\xC2\xBF";
    else
        mark = u"\u00EF\u00BB\u00BF";
    if (std::basic_string_view<Unit>(p, static_cast<size_t>(end - p)).starts_with(mark)) {
        p += mark.size();
        if (p == end)
            return;
    }
    try {
        TJSONParser<Unit> parser(p, end);
        if (!parser.Value(*this))
            Raise("Parse failed");
        // What follows the value is ignored, but it must be UTF-8 all the same.
        if constexpr (std::is_same_v<Unit, char>)
            if (!IsUtf8(parser.Position(), end))
                Raise("Parse failed");
        CreateListIndex();
    } catch (const EJSONException& e) {
        if (e.Message() == QLatin1String("Parse failed"))
            Clear();
        throw;
    }
}

void TJSON::SetText(const QString& js)
{
    if (js.isEmpty())
        return;
    const char16_t* p = reinterpret_cast<const char16_t*>(js.constData());
    Parse(p, p + js.size());
}

QByteArray TJSON::ToUtf8(bool pretty) const
{
    TJSONWriter<QByteArray> writer(*this, pretty);
    writer.Node(*this, 0);
    return writer.Finish();
}

void TJSON::LoadFromUtf8(const QByteArray& bytes)
{
    const char* s = bytes.constData();
    qsizetype n = bytes.size();
    if (n >= 3 && s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF') {
        s += 3;
        n -= 3;
    }
    if (n == 0)
        return;
    Parse(s, s + n);
}

void TJSON::LoadFromStream(QIODevice* src)
{
    if (!src)
        Raise("Source stream not supplied");
    if (!src->isSequential())
        src->seek(0);
    LoadFromUtf8(src->readAll());
}

void TJSON::LoadFromFile(const QString& srcName)
{
    if (!QFile::exists(srcName))
        return;
    QFile file(srcName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1. %2").arg(srcName, file.errorString()));
    LoadFromStream(&file);
}

void TJSON::SaveToStream(QIODevice* dst, bool pretty) const
{
    if (!dst)
        Raise("Destination stream not supplied");
    const QByteArray bytes = ToUtf8(pretty);
    if (bytes.isEmpty())
        Raise("Conversion to UTF8 Failed");
    if (dst->write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}

void TJSON::SaveToFile(const QString& dstName, bool pretty) const
{
    QSaveFile file(dstName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(dstName, file.errorString()));
    SaveToStream(&file, pretty);
    if (!file.commit())
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(dstName, file.errorString()));
}
