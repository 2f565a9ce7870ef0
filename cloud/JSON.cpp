#include "cloud/JSON.h"

#include "platform/NumberText.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <charconv>

namespace {

[[noreturn]] void Raise(const char* message)
{
    throw EJSONException(QString::fromLatin1(message));
}

int CompareNames(const QString& a, const QString& b)
{
    // Qt's case folding is the same under every locale: "ID" finds "id" under tr_TR too.
    return QString::compare(a, b, Qt::CaseInsensitive);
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
qsizetype NumberLength(const QChar* p, const QChar* end, bool& isFloat)
{
    const QChar* q = p;
    isFloat = false;
    if (q < end && (*q == u'+' || *q == u'-'))
        ++q;
    const QChar* digits = q;
    while (q < end && IsDigit(q->unicode()))
        ++q;
    if (q == digits)
        return -1;
    if (q < end && *q == u'.') {
        ++q;
        digits = q;
        while (q < end && IsDigit(q->unicode()))
            ++q;
        if (q == digits)
            return -1;
        isFloat = true;
    }
    if (q < end && (*q == u'e' || *q == u'E')) {
        ++q;
        if (q < end && (*q == u'+' || *q == u'-'))
            ++q;
        digits = q;
        while (q < end && IsDigit(q->unicode()))
            ++q;
        if (q == digits)
            return -1;
        isFloat = true;
    }
    return q - p;
}

int HexValue(QChar c)
{
    return HexDigitValue(c.unicode());
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const char* s, qsizetype n, QString& out)
{
    out.resize(n);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* end = p + n;
    char16_t* start = d;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *d++ = b;
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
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
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *d++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(d - start);
    return true;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so the peer always gets valid UTF-8.
QByteArray EncodeUtf8(const QString& text)
{
    const qsizetype n = text.size();
    QByteArray out(n * 3, Qt::Uninitialized);
    char* d = out.data();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = static_cast<char>(0xE0 | (c >> 12));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *d++ = static_cast<char>(0xF0 | (c >> 18));
            *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(d - out.constData());
    return out;
}

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kNull = QStringLiteral("null");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

} // namespace

// ---------------------------------------------------------------------------------------------
// Writer

class TJSONWriter
{
public:
    TJSONWriter(const TJSON& root, bool pretty) : fRoot(root.fParent), fPretty(pretty) {}

    void Node(const TJSON& node, int depth)
    {
        // A member of an object always has its name written, even an empty one ("" is a
        // name in JSON); anything else would not parse again.
        if (!node.fName.isEmpty() ||
            (node.fParent && node.fParent->fKind == vkObject && node.fParent != fRoot)) {
            String(node.fName);
            fOut += u": ";
        }
        switch (node.fKind) {
        case vkNull:
            fOut += kNull;
            break;
        case vkString:
            String(node.fValue);
            break;
        case vkInteger:
        case vkFloat:
            fOut += node.fValue;
            break;
        case vkBoolean:
            fOut += node.AsBoolean() ? kTrue : kFalse;
            break;
        case vkArray:
            Children(node, depth, u'[', u']');
            break;
        case vkObject:
            Children(node, depth, u'{', u'}');
            break;
        }
    }

    QString fOut;

private:
    void Children(const TJSON& node, int depth, char16_t open, char16_t close)
    {
        fOut += QChar(open);
        if (!node.fList.empty()) {
            const int inner = depth + 1;
            bool first = true;
            for (const auto& child : node.fList) {
                if (!first)
                    fOut += fPretty ? QStringView(u",\r\n") : QStringView(u",");
                else if (fPretty)
                    fOut += u"\r\n";
                first = false;
                if (fPretty)
                    fOut += QString(2 * inner, u' ');
                Node(*child, inner);
            }
            if (fPretty) {
                fOut += u"\r\n";
                fOut += QString(2 * depth, u' ');
            }
        }
        fOut += QChar(close);
    }

    void String(const QString& s)
    {
        static const char16_t hex[] = u"0123456789ABCDEF";
        fOut += u'"';
        const QChar* p = s.constData();
        const QChar* end = p + s.size();
        const QChar* run = p;
        for (; p < end; ++p) {
            const char16_t c = p->unicode();
            if (c >= 32 && c != u'"' && c != u'\\')
                continue;
            fOut.append(run, p - run);
            run = p + 1;
            switch (c) {
            case u'\b':
                fOut += u"\\b";
                break;
            case u'\t':
                fOut += u"\\t";
                break;
            case u'\n':
                fOut += u"\\n";
                break;
            case u'\f':
                fOut += u"\\f";
                break;
            case u'\r':
                fOut += u"\\r";
                break;
            case u'"':
                fOut += u"\\\"";
                break;
            case u'\\':
                fOut += u"\\\\";
                break;
            default: {
                const char16_t esc[] = {u'\\', u'u', u'0', u'0', hex[c >> 4], hex[c & 15]};
                fOut.append(reinterpret_cast<const QChar*>(esc), 6);
            }
            }
        }
        fOut.append(run, p - run);
        fOut += u'"';
    }

    // The parent of the node being written, whose own kind does not count.
    const TJSON* fRoot;
    bool fPretty;
};

// ---------------------------------------------------------------------------------------------
// Parser

class TJSONParser
{
public:
    TJSONParser(const QChar* begin, const QChar* end) : fP(begin), fEnd(end) {}

    // Parses one value into target; false when no value starts here. A value that starts and
    // is broken raises: its container could not accept what follows either.
    bool Value(TJSON& target)
    {
        SkipBlanks();
        if (fP >= fEnd)
            return false;
        const char16_t c = fP->unicode();
        switch (c) {
        case u't':
            Word(kTrue);
            target.fKind = vkBoolean;
            target.fValue = kOne;
            return true;
        case u'f':
            Word(kFalse);
            target.fKind = vkBoolean;
            target.fValue = kZero;
            return true;
        case u'n':
            Word(kNull);
            return true;
        case u'"':
            target.fValue = String();
            target.fKind = vkString;
            return true;
        case u'[':
            Container(target, false);
            return true;
        case u'{':
            Container(target, true);
            return true;
        default:
            if (c == u'+' || c == u'-' || IsDigit(c)) {
                Number(target);
                return true;
            }
            return false;
        }
    }

private:
    [[noreturn]] static void Fail() { Raise("Parse failed"); }

    void SkipBlanks()
    {
        while (fP < fEnd && fP->unicode() <= 32)
            ++fP;
    }

    void Word(const QString& word)
    {
        if (fEnd - fP < word.size() || QStringView(fP, word.size()) != word)
            Fail();
        fP += word.size();
    }

    void Number(TJSON& target)
    {
        bool isFloat = false;
        const qsizetype n = NumberLength(fP, fEnd, isFloat);
        if (n < 0 || n > TJSON::MaxNumberLength)
            Fail();
        target.fValue = QString(fP, n);
        target.fKind = isFloat ? vkFloat : vkInteger;
        fP += n;
    }

    QString String()
    {
        const QChar* start = ++fP;
        bool escaped = false;
        while (fP < fEnd && *fP != u'"') {
            if (*fP == u'\\') {
                escaped = true;
                ++fP;
            }
            ++fP;
        }
        if (fP >= fEnd)
            Fail();
        const QChar* stop = fP++;
        if (!escaped)
            return QString(start, stop - start);
        return Unescape(start, stop);
    }

    static QString Unescape(const QChar* p, const QChar* end)
    {
        QString out;
        out.reserve(end - p);
        while (p < end) {
            if (*p != u'\\') {
                const QChar* run = p;
                while (p < end && *p != u'\\')
                    ++p;
                out.append(run, p - run);
                continue;
            }
            const char16_t c = p[1].unicode();
            p += 2;
            switch (c) {
            case u'"':
            case u'\'':
            case u'/':
            case u'\\':
                out += QChar(c);
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u': {
                char16_t unit = HexUnit(p, end);
                p += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == u'\\' &&
                    p[1] == u'u') {
                    const char16_t low = HexUnit(p + 2, end);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        out += QChar(unit);
                        out += QChar(low);
                        p += 6;
                        break;
                    }
                }
                if (unit >= 0xD800 && unit <= 0xDFFF)
                    unit = 0xFFFD;
                out += QChar(unit);
                break;
            }
            default:
                // An unknown escape drops both characters.
                break;
            }
        }
        return out;
    }

    static char16_t HexUnit(const QChar* p, const QChar* end)
    {
        if (end - p < 4)
            Fail();
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(p[i]);
            if (digit < 0)
                Fail();
            value = value * 16 + digit;
        }
        return static_cast<char16_t>(value);
    }

    void Container(TJSON& target, bool object)
    {
        if (++fDepth > TJSON::MaxDepth)
            Fail();
        ++fP;
        target.fKind = object ? vkObject : vkArray;
        target.fHasList = true;
        for (;;) {
            auto child = std::make_unique<TJSON>();
            if (object) {
                SkipBlanks();
                if (fP >= fEnd || *fP != u'"')
                    break;
                child->fName = String();
                SkipBlanks();
                if (fP >= fEnd || *fP != u':')
                    Fail();
                ++fP;
                if (!Value(*child))
                    Fail();
            } else if (!Value(*child)) {
                break;
            }
            child->fParent = &target;
            child->fIndex = static_cast<int>(target.fList.size());
            target.fList.push_back(std::move(child));
            SkipBlanks();
            if (fP < fEnd && *fP == u',')
                ++fP;
        }
        SkipBlanks();
        if (fP >= fEnd || *fP != (object ? u'}' : u']'))
            Fail();
        ++fP;
        --fDepth;
    }

    const QChar* fP;
    const QChar* fEnd;
    int fDepth = 0;
};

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
    fValue = QString::number(value);
    fKind = vkInteger;
}

int64_t TJSON::AsInt64() const
{
    int64_t v = 0;
    return ReadDecimal(fValue, v) ? v : 0;
}

void TJSON::SetAsInt64(int64_t value)
{
    fValue = QString::number(value);
    fKind = vkInteger;
}

double TJSON::AsDouble() const
{
    bool isFloat = false;
    const QChar* p = fValue.constData();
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
    fValue = FloatToStoredText(value);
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
    std::vector<TJSON*> named;
    named.reserve(fList.size());
    for (const auto& child : fList)
        if (!child->fName.isEmpty())
            named.push_back(child.get());
    std::stable_sort(named.begin(), named.end(), [](const TJSON* a, const TJSON* b) {
        return CompareNames(a->fName, b->fName) < 0;
    });
    // The first member whose name an earlier one already has ends the build; the index keeps
    // the members before it.
    int clash = -1;
    for (size_t i = 1; i < named.size(); ++i) {
        if (CompareNames(named[i - 1]->fName, named[i]->fName) == 0) {
            const int at = std::max(named[i - 1]->fIndex, named[i]->fIndex);
            if (clash < 0 || at < clash)
                clash = at;
        }
    }
    if (clash >= 0)
        named.erase(std::remove_if(named.begin(), named.end(),
                                   [clash](const TJSON* n) { return n->fIndex >= clash; }),
                    named.end());
    fListIndex = std::make_unique<std::vector<TJSON*>>(std::move(named));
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
    TJSONWriter writer(*this, false);
    writer.Node(*this, 0);
    return writer.fOut;
}

QString TJSON::PrettyText() const
{
    TJSONWriter writer(*this, true);
    writer.Node(*this, 0);
    return writer.fOut;
}

void TJSON::SetText(const QString& js)
{
    if (js.isEmpty())
        return;
    Clear();
    const QChar* p = js.constData();
    const QChar* end = p + js.size();
    // The byte-order mark of UTF-8 bytes read as three single-byte characters.
    if (js.size() >= 3 && p[0] == u'\u00EF' && p[1] == u'\u00BB' && p[2] == u'\u00BF') {
        p += 3;
        if (p == end)
            return;
    }
    try {
        TJSONParser parser(p, end);
        if (!parser.Value(*this))
            Raise("Parse failed");
        CreateListIndex();
    } catch (const EJSONException& e) {
        if (e.Message() == QLatin1String("Parse failed"))
            Clear();
        throw;
    }
}

QByteArray TJSON::ToUtf8(bool pretty) const
{
    return EncodeUtf8(pretty ? PrettyText() : Text());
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
    QString text;
    if (!DecodeUtf8(s, n, text)) {
        Clear();
        Raise("Parse failed");
    }
    SetText(text);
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
