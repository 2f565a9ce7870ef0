/*
 * Packs RTF bytes into the stored string form, unpacks them again under a size limit, and keeps an
 * editable document together with the string it came from. Unpacking runs in two steps, Base64 to
 * bytes and bytes through zlib, before RtfToPlainText or RtfToDocument reads the result. The
 * store's change handler sets fEdited unless fLoading says that the store itself is filling the
 * document. That flag decides whether CompressedString gives back the untouched string or writes
 * the document anew.
 */
#include "reports/RichText.h"

#include <QTextDocument>
#include <zlib.h>

#include <cstring>

namespace {

const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct TBase64Table
{
    int8_t Value[256];
    TBase64Table()
    {
        // Setting all bytes to 0xFF gives -1 in each entry, the mark for a character outside the
        // alphabet.
        std::memset(Value, -1, sizeof Value);
        for (int i = 0; i < 64; ++i)
            Value[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<int8_t>(i);
    }
};

const TBase64Table& Base64()
{
    static const TBase64Table table;
    return table;
}

// A caller may pass no error string. On success nothing is written to it, so the bool tells the
// outcome, not the message.
void Fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

QString CompressRtf(const QByteArray& rtf)
{
    if (rtf.isEmpty())
        return QString();
    uLongf size = compressBound(static_cast<uLong>(rtf.size()));
    QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(rtf.constData()), static_cast<uLong>(rtf.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return QString();
    // compress2 has set size to the bytes really used, less than or equal to the bound reserved
    // above.
    packed.truncate(static_cast<qsizetype>(size));
    const QByteArray encoded = packed.toBase64();
    // CR LF after every 76 characters, also after the last group when it is full.
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        const qsizetype n = std::min<qsizetype>(76, encoded.size() - at);
        lines.append(encoded.constData() + at, n);
        if (n == 76)
            lines.append("\r\n", 2);
    }
    return QString::fromLatin1(lines);
}

bool DecompressRtf(const QString& value, QByteArray& rtf, QString* error)
{
    rtf.clear();
    if (value.isEmpty())
        return true;
    // Base64, every character outside the alphabet skipped (line breaks, padding, blanks).
    QByteArray packed;
    packed.reserve(value.size() * 3 / 4 + 3);
    const TBase64Table& table = Base64();
    uint32_t bits = 0;
    int count = 0;
    for (const QChar qc : value) {
        const char16_t c = qc.unicode();
        // The table has 256 entries; a wider character would index past its end.
        if (c > 0xFF)
            continue;
        const int v = table.Value[c];
        if (v < 0)
            continue;
        // Six bits come in per character and a byte leaves once eight are there: "TW" is 19 and
        // 22, 1238 in twelve bits, whose top eight give 77, "M"; four bits wait for the next
        // character.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            packed.append(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    if (packed.isEmpty()) {
        Fail(error, QStringLiteral("The rich text holds no data."));
        return false;
    }

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        Fail(error, QStringLiteral("The rich text could not be unpacked."));
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    // Grown as the stream unpacks, never past the limit: a few hundred bytes may claim
    // gigabytes.
    QByteArray out(std::min<qsizetype>(RichTextLimits::MaxRtf + 1,
                                       std::max<qsizetype>(4096, packed.size() * 4)),
                   Qt::Uninitialized);
    qsizetype used = 0;
    int result = Z_OK;
    while (true) {
        if (used == out.size()) {
            // The buffer may grow to one byte over the limit. Filling that byte proves the text
            // too large, and the check after the loop refuses it.
            if (out.size() > RichTextLimits::MaxRtf)
                break;
            out.resize(std::min<qsizetype>(RichTextLimits::MaxRtf + 1, out.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(out.size() - used);
        result = inflate(&stream, Z_NO_FLUSH);
        used = out.size() - static_cast<qsizetype>(stream.avail_out);
        if (result != Z_OK)
            break;
        if (stream.avail_in == 0 && stream.avail_out != 0)
            break; // the input ended before the stream did
    }
    inflateEnd(&stream);
    if (used > RichTextLimits::MaxRtf) {
        Fail(error, QStringLiteral("The rich text unpacks to more than 16 MiB."));
        return false;
    }
    // Anything but Z_STREAM_END means the stream's end was not reached, so what was unpacked so
    // far is not handed out.
    if (result != Z_STREAM_END) {
        Fail(error, result == Z_OK || result == Z_BUF_ERROR
                        ? QStringLiteral("The rich text is cut short.")
                        : QStringLiteral("The rich text is damaged (%1).")
                              .arg(QString::fromLatin1(stream.msg ? stream.msg : "zlib")));
        return false;
    }
    out.truncate(used);
    rtf = std::move(out);
    return true;
}

QString DecompressString(const QString& memo, QString* error)
{
    if (memo.isEmpty())
        return QString();
    QByteArray rtf;
    QString text;
    if (!DecompressRtf(memo, rtf, error) || !RtfToPlainText(rtf, text, error))
        return QString();
    return text;
}

// --- TRichTextStore ---

TRichTextStore::TRichTextStore() : fDocument(std::make_unique<QTextDocument>())
{
    // contentsChanged, not contentsChange: a document without a layout (no editor shows it)
    // tells only that.
    QObject::connect(fDocument.get(), &QTextDocument::contentsChanged, fDocument.get(), [this] {
        if (!fLoading)
            fEdited = true;
    });
}

// Defined here because the header only declares QTextDocument, and unique_ptr needs the complete
// type to delete it.
TRichTextStore::~TRichTextStore() = default;

bool TRichTextStore::SetCompressedString(const QString& value, QString* error)
{
    // Clearing and filling the document fires contentsChanged; without this flag a mere load would
    // count as an edit.
    fLoading = true;
    fStored = value;
    fEdited = false;
    fDocument->clear();
    QByteArray rtf;
    bool ok = DecompressRtf(value, rtf, error);
    if (ok && !rtf.isEmpty())
        ok = RtfToDocument(rtf, *fDocument, error);
    if (!ok)
        fDocument->clear();
    fLoading = false;
    return ok;
}

QString TRichTextStore::CompressedString() const
{
    if (!fEdited)
        return fStored;
    // A text the user emptied is stored as an empty string, not as RTF without text.
    if (fDocument->isEmpty())
        return QString();
    return CompressRtf(DocumentToRtf(*fDocument));
}
