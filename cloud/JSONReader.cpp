// The JSON text read into nodes: UTF-16 text or UTF-8 bytes, checked as they are read.

#include "cloud/JSON.h"

#include "cloud/JSONArena.h"
#include "platform/NumberText.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The length of a number token at p (sign, digits, fraction, exponent), or -1 when the digits
// that a part requires are missing; isFloat tells whether a fraction or exponent was seen.
template <typename Unit> qsizetype NumberTokenLength(const Unit* p, const Unit* end, bool& isFloat)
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

} // namespace

qsizetype TJSON::NumberLength(const char16_t* p, const char16_t* end, bool& isFloat)
{
    return NumberTokenLength(p, end, isFloat);
}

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
    // The nodes and child lists come from arena: a reply of many records then costs no
    // allocation per node, and its records lie in the order a merge reads them.
    TJSONParser(const Unit* begin, const Unit* end, TJSONArena& arena)
        : fP(begin), fEnd(end), fArena(arena)
    {
    }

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
            target.fValue = TJSON::BooleanText(true);
            return true;
        case 'f':
            Word("false");
            target.fKind = vkBoolean;
            target.fValue = TJSON::BooleanText(false);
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

    [[noreturn]] static void Fail() { TJSON::Raise("Parse failed"); }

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
        const qsizetype n = NumberTokenLength(fP, fEnd, isFloat);
        if (n < 0 || n > TJSON::MaxNumberLength)
            Fail();
        int64_t value = 0;
        if (!isFloat && PlainInteger(fP, n, value))
            target.SetNumber(value);
        else
            target.fValue = Text(fValues, fP, n, true);
        target.fKind = isFloat ? vkFloat : vkInteger;
        fP += n;
    }

    // Whether the n units at p are the plain decimal form of value (no sign but a "-" of a
    // number below 0, no leading zero, within 64 bits): only then does the number stand for
    // its text.
    static bool PlainInteger(const Unit* p, qsizetype n, int64_t& value)
    {
        const bool negative = *p == '-';
        const Unit* digits = negative ? p + 1 : p;
        const qsizetype count = p + n - digits;
        if (count == 0 || count > 19 || *digits == '+' ||
            (*digits == '0' && (count > 1 || negative)))
            return false;
        return DecimalDigitsToInt64(digits, count, negative, value);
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
                if constexpr (!Utf8) {
                    // An escaped high half before a low half written as it is: one character.
                    if (unit >= 0xD800 && unit <= 0xDBFF && p < end && QChar::isLowSurrogate(*p)) {
                        *out++ = unit;
                        *out++ = *p++;
                        continue;
                    }
                }
                if (unit >= 0xD800 && unit <= 0xDFFF)
                    unit = 0xFFFD;
                *out++ = unit;
                continue;
            }
            default:
                // An unknown escape drops the backslash and the UTF-16 unit after it. Of a
                // character beyond the first plane the low half would stay alone, which no
                // writer sends back as it is: it becomes U+FFFD here, so a text written and
                // parsed again is the text parsed.
                if constexpr (Utf8) {
                    auto* s = reinterpret_cast<const unsigned char*>(p + 1);
                    char32_t cp;
                    if (!DecodeUtf8Point(s, reinterpret_cast<const unsigned char*>(end), cp))
                        Fail();
                    if (cp >= 0x10000)
                        *out++ = 0xFFFD;
                    p = reinterpret_cast<const Unit*>(s);
                    continue;
                } else {
                    if (QChar::isHighSurrogate(c) && end - p >= 3 && QChar::isLowSurrogate(p[2])) {
                        *out++ = 0xFFFD;
                        p += 3;
                        continue;
                    }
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
            std::unique_ptr<TJSON> child(new (fArena.Allocate(sizeof(TJSON))) TJSON);
            child->fInArena = true;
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
        target.fList.reserve(fChildren.size() - base, &fArena);
        for (auto at = first; at != fChildren.end(); ++at)
            target.fList.push_back(std::move(*at));
        fChildren.erase(first, fChildren.end());
    }

    const Unit* fP;
    const Unit* fEnd;
    TJSONArena& fArena;
    int fDepth = 0;
    std::vector<std::unique_ptr<TJSON>> fChildren;
    TShared fNames;
    TShared fValues;
};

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
    // Declared before the parser: a parse that fails has nodes in it until the parser is gone.
    auto arena = std::make_unique<TJSONArena>();
    try {
        TJSONParser<Unit> parser(p, end, *arena);
        if (!parser.Value(*this))
            Raise("Parse failed");
        // Owned from here on by the children it holds; a scalar or an empty container holds
        // none and the arena goes unused.
        if (fList.arena() == arena.get())
            fList.adoptArena(std::move(arena));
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
