// Nodes written as JSON text: UTF-16 for Text(), UTF-8 for the wire and files.

#include "cloud/JSON.h"

#include "platform/HugePages.h"

#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <type_traits>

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
            if (node.fNumberOnly)
                Integer(node.fNumber);
            else
                Raw(node.fValue);
            break;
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
    // The plain decimal form, as the node's text would read.
    void Integer(int64_t value)
    {
        // to_chars writes two digits a step and never looks at the process locale.
        char digits[20];
        const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
        (void)error; // twenty places hold every 64-bit integer
        Reserve(20);
        fPos = std::copy(std::begin(digits), end, fPos);
    }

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

QByteArray TJSON::ToUtf8(bool pretty) const
{
    TJSONWriter<QByteArray> writer(*this, pretty);
    writer.Node(*this, 0);
    return writer.Finish();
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
