#include "reports/ClientCsv.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "reports/CSVTable.h"
#include "reports/RichText.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <libdeflate.h>
#include <optional>
#include <thread>
#include <zlib.h>

const char* const ClientFieldNames[ClientColumnCount] = {
    "Name",   "Contact", "Email", "Telephone", "Telephone2", "Address",
    "Postal", "City",    "State", "TaxNumber", "Number",     "Information"};

namespace {

bool IsGuarded(QChar first)
{
    return first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
           first == QLatin1Char('@') || first == QLatin1Char('\'');
}

// Whether the text starts with the "'" the export put before a guarded character.
bool StartsGuarded(QStringView text)
{
    return text.size() >= 2 && text[0] == QLatin1Char('\'') && IsGuarded(text[1]);
}

// How a field's TABs and line breaks are written.
enum class TBreaks
{
    // Kept inside the quotes (the detailed form, read back).
    Keep,
    // Each a blank (the plain form, one line per client).
    Blank,
    // Line breaks left out, a TAB a blank (stored information, broken again on import).
    Drop
};

// One field as QuoteField(FlatField(GuardSpreadsheetText(text))) gives it (Blank), or without
// FlatField, appended in place: an export of many clients makes no string per field, and runs
// without a quote or a break are copied whole.
void AppendField(QString& out, const QString& text, TBreaks breaks = TBreaks::Blank)
{
    out += QLatin1Char('"');
    const QStringView view(text);
    // The character a spreadsheet sees first.
    qsizetype first = 0;
    if (breaks == TBreaks::Drop)
        while (first < view.size() && (view[first] == u'\r' || view[first] == u'\n'))
            ++first;
    if (first < view.size() && IsGuarded(view[first]))
        out += QLatin1Char('\'');
    const qsizetype size = view.size();
    qsizetype plain = 0;
    for (qsizetype at = 0; at < size; ++at) {
        at = breaks == TBreaks::Keep ? view.indexOf(QLatin1Char('"'), at)
                                     : TCSVTable::FindQuoteOrControl(view, at);
        if (at < 0 || at == size)
            break;
        const char16_t c = view[at].unicode();
        if (c != u'"' && c != u'\t' && c != u'\r' && c != u'\n')
            continue;
        out.append(view.sliced(plain, at - plain));
        if (c == u'"')
            out += QLatin1String("\"\"");
        else if (breaks == TBreaks::Blank || c == u'\t')
            out += QLatin1Char(' ');
        plain = at + 1;
    }
    out.append(view.sliced(plain));
    out += QLatin1Char('"');
}

// What a character below 128 is in stored information: its Base64 value, the padding "=",
// a blank or line break (passed over), or anything else (refused).
constexpr uint8_t b64Pad = 64;
constexpr uint8_t b64Blank = 65;
constexpr uint8_t b64Bad = 66;
constexpr std::array<uint8_t, 128> Base64Values = [] {
    std::array<uint8_t, 128> values{};
    values.fill(b64Bad);
    for (int i = 0; i < 26; ++i) {
        values[static_cast<size_t>('A' + i)] = static_cast<uint8_t>(i);
        values[static_cast<size_t>('a' + i)] = static_cast<uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values[static_cast<size_t>('0' + i)] = static_cast<uint8_t>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    values['='] = b64Pad;
    // As QChar::isSpace has them below 128.
    for (const char blank : {' ', '\t', '\n', '\v', '\f', '\r'})
        values[static_cast<size_t>(blank)] = b64Blank;
    return values;
}();

// The number a new client of an import gets: the one after the last number given, as the
// client list counts, stepped on past every number that is taken or that a later line of the
// file names, so a line without a number never takes the client of another line.
class TNumberSource
{
public:
    TNumberSource(const THourvaneClientList& clients, const QSet<QString>& reserved)
        : fReserved(reserved)
    {
        for (const auto& client : clients)
            if (!client->Number().isEmpty()) {
                fTaken.insert(client->Number());
                fLast = client->Number();
            }
    }

    bool Taken(const QString& number) const
    {
        return fTaken.contains(number) || fReserved.contains(number);
    }

    void Take(const QString& number)
    {
        fTaken.insert(number);
        fLast = number;
    }

    QString Next()
    {
        // Counted on until free (the list's own rule appends one "1" to a taken number and
        // looks no further).
        QString number =
            fLast.isEmpty() ? QStringLiteral("000001") : IncrementNumberText(fLast, true);
        for (int step = 0; Taken(number); ++step)
            number = step < 1000000 ? IncrementNumberText(number, true) : number + QLatin1Char('1');
        Take(number);
        return number;
    }

private:
    const QSet<QString>& fReserved;
    QSet<QString> fTaken;
    QString fLast;
};

size_t NumberHash(QStringView number)
{
    return qHash(number, QHashSeed::globalSeed());
}

// Clients by number for an import: open addressing over a table at most half full, each slot
// with its number's hash, so a lookup compares texts only where the hashes agree. Sized once
// for every number it will hold; the texts are the clients' own.
class TClientsByNumber
{
public:
    explicit TClientsByNumber(size_t count) : fSlots(std::bit_ceil(std::max<size_t>(16, count * 2)))
    {
    }

    // The slot of Number: its client, or null to be filled with the client of that number.
    THourvaneClient*& Find(QStringView number, size_t hash)
    {
        const size_t mask = fSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = fSlots[i];
            if (!slot.Client) {
                slot.Hash = hash;
                return slot.Client;
            }
            if (slot.Hash == hash && slot.Client->Number() == number)
                return slot.Client;
        }
    }

    // The slot a later lookup starts at, fetched ahead: the table is bigger than the caches,
    // and each lookup is somewhere else in it.
    void Prefetch(size_t hash) const { __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]); }

private:
    struct TSlot
    {
        size_t Hash = 0;
        THourvaneClient* Client = nullptr;
    };
    std::vector<TSlot> fSlots;
};

void SetField(THourvaneClient& client, int column, QString value)
{
    switch (column) {
    case ccName:
        client.SetName(std::move(value));
        break;
    case ccContact:
        client.SetContact(std::move(value));
        break;
    case ccEmail:
        client.SetEmail(std::move(value));
        break;
    case ccTelephone:
        client.SetTelephone1(std::move(value));
        break;
    case ccTelephone2:
        client.SetTelephone2(std::move(value));
        break;
    case ccAddress:
        client.SetAddress(std::move(value));
        break;
    case ccPostal:
        client.SetPostal(std::move(value));
        break;
    case ccCity:
        client.SetCity(std::move(value));
        break;
    case ccState:
        client.SetState(std::move(value));
        break;
    case ccTaxNumber:
        client.SetTaxNumber(std::move(value));
        break;
    case ccInformation:
        client.SetInformation(std::move(value));
        break;
    default:
        break;
    }
}

} // namespace

const QString& ClientField(const THourvaneClient& client, int column)
{
    switch (column) {
    case ccName:
        return client.Name();
    case ccContact:
        return client.Contact();
    case ccEmail:
        return client.Email();
    case ccTelephone:
        return client.Telephone1();
    case ccTelephone2:
        return client.Telephone2();
    case ccAddress:
        return client.Address();
    case ccPostal:
        return client.Postal();
    case ccCity:
        return client.City();
    case ccState:
        return client.State();
    case ccTaxNumber:
        return client.TaxNumber();
    case ccNumber:
        return client.Number();
    case ccInformation:
        return client.Information();
    default: {
        static const QString none;
        return none;
    }
    }
}

QString GuardSpreadsheetText(const QString& text)
{
    return !text.isEmpty() && IsGuarded(text[0]) ? QLatin1Char('\'') + text : text;
}

QString UnguardSpreadsheetText(const QString& text)
{
    return StartsGuarded(text) ? text.mid(1) : text;
}

QByteArray ClientsCsv(const THourvaneClientList& clients, bool detailed)
{
    const int columns = detailed ? ClientColumnCount : ccNumber;
    QString text;
    text.reserve(static_cast<qsizetype>(clients.Count()) * 160 + 256);
    // The byte-order mark as the text's first character: the text is made UTF-8 in one go.
    text += QChar(0xFEFF);
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            text += QLatin1Char(';');
        AppendField(text, QLatin1String(ClientFieldNames[c]));
    }
    text += QLatin1String("\r\n");
    for (const auto& client : clients) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += QLatin1Char(';');
            // The stored information without its line breaks (the import breaks it again).
            // The detailed form is read back: its texts keep their TABs and line breaks inside
            // the quotes, which spreadsheets and our reader take as one field.
            AppendField(text, ClientField(*client, c),
                        c == ccInformation ? TBreaks::Drop
                        : detailed         ? TBreaks::Keep
                                           : TBreaks::Blank);
        }
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

namespace {

// Checks stored information without keeping its RTF: one inflate state and one small buffer
// serve every line of a file, and a string that claims gigabytes is stopped at the limit.
class TInformationChecker
{
public:
    TInformationChecker()
        : fDecompressor(libdeflate_alloc_decompressor()), fSmall(SmallRtf, Qt::Uninitialized)
    {
        fReady = inflateInit(&fStream) == Z_OK;
    }
    ~TInformationChecker()
    {
        if (fReady)
            inflateEnd(&fStream);
        if (fDecompressor)
            libdeflate_free_decompressor(fDecompressor);
    }
    TInformationChecker(const TInformationChecker&) = delete;
    TInformationChecker& operator=(const TInformationChecker&) = delete;

    // Appends the stored form to Stored; on failure Stored is as it was.
    bool Check(QStringView value, std::vector<char16_t>& stored, QString* reason)
    {
        const size_t storedBefore = stored.size();
        const auto fail = [&](const QString& why) {
            stored.resize(storedBefore);
            if (reason)
                *reason = why;
            return false;
        };
        // Base64 (blanks and line breaks aside), written again in the stored form: CR LF after
        // every 76 characters, also after a last full group. Written into buffers sized once
        // per value, a character at a time: an import of many clients checks every one.
        const qsizetype length = value.size();
        fPacked.resize(length * 3 / 4 + 3);
        fFlat.resize(length);
        char* packed = fPacked.data();
        char* flat = fFlat.data();
        qsizetype packedSize = 0;
        qsizetype flatSize = 0;
        uint32_t bits = 0;
        int count = 0;
        const char16_t* chars = value.utf16();
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = chars[i];
            const uint8_t v = c < 128 ? Base64Values[c] : QChar(c).isSpace() ? b64Blank : b64Bad;
            if (v >= b64Pad) {
                if (v == b64Blank)
                    continue;
                if (v == b64Bad)
                    return fail(QStringLiteral("the information is not Base64 text"));
                flat[flatSize++] = '=';
                continue;
            }
            flat[flatSize++] = static_cast<char>(c);
            bits = (bits << 6) | v;
            count += 6;
            if (count >= 8) {
                count -= 8;
                packed[packedSize++] = static_cast<char>((bits >> count) & 0xFF);
            }
        }
        if (flatSize == 0)
            return true;
        const qsizetype lines = flatSize / 76;
        stored.resize(storedBefore + static_cast<size_t>(flatSize + lines * 2));
        char16_t* out = stored.data() + storedBefore;
        for (qsizetype at = 0; at < flatSize; at += 76) {
            const qsizetype n = std::min<qsizetype>(76, flatSize - at);
            for (qsizetype k = 0; k < n; ++k)
                *out++ = static_cast<unsigned char>(flat[at + k]);
            if (n == 76) {
                *out++ = u'\r';
                *out++ = u'\n';
            }
        }
        if (InflatesSmall(reinterpret_cast<const uint8_t*>(packed), packedSize))
            return true;
        if (!fReady || inflateReset(&fStream) != Z_OK)
            return fail(QStringLiteral("the information cannot be unpacked"));
        fStream.next_in = reinterpret_cast<Bytef*>(packed);
        fStream.avail_in = static_cast<uInt>(packedSize);
        char head[5];
        qsizetype headSize = 0;
        int result = Z_OK;
        while (result == Z_OK) {
            fStream.next_out = reinterpret_cast<Bytef*>(fOut);
            fStream.avail_out = sizeof fOut;
            result = inflate(&fStream, Z_NO_FLUSH);
            const qsizetype made = static_cast<qsizetype>(sizeof fOut - fStream.avail_out);
            const qsizetype take = std::min<qsizetype>(made, 5 - headSize);
            std::copy(fOut, fOut + take, head + headSize);
            headSize += take;
            if (static_cast<qsizetype>(fStream.total_out) > RichTextLimits::MaxRtf)
                return fail(QStringLiteral("the information unpacks to more than 16 MiB"));
            if (result == Z_OK && fStream.avail_in == 0 && made == 0)
                result = Z_BUF_ERROR;
        }
        if (result != Z_STREAM_END)
            return fail(result == Z_BUF_ERROR ? QStringLiteral("the information is cut short")
                                              : QStringLiteral("the information is damaged"));
        if (QByteArrayView(head, headSize) != QByteArrayView("{\\rtf"))
            return fail(QStringLiteral("the information is not rich text"));
        return true;
    }

private:
    // Information of a client is a note, a few hundred bytes of RTF: unpacked in one call
    // into a buffer kept for the whole import. Only a stream that zlib reads alike is taken
    // this way (a 32 KiB window, no preset dictionary, so no distance zlib would refuse) and
    // only a success counts: anything else, a bigger note too, goes through zlib's stream,
    // which stops at the limit and says why it failed.
    static constexpr qsizetype SmallRtf = 64 * 1024;
    bool InflatesSmall(const uint8_t* packed, qsizetype size)
    {
        if (!fDecompressor || size < 2 || packed[0] != 0x78 || (packed[1] & 0x20) != 0)
            return false;
        size_t made = 0;
        if (libdeflate_zlib_decompress(fDecompressor, packed, static_cast<size_t>(size),
                                       fSmall.data(), static_cast<size_t>(fSmall.size()),
                                       &made) != LIBDEFLATE_SUCCESS)
            return false;
        return made >= 5 && std::memcmp(fSmall.constData(), "{\\rtf", 5) == 0;
    }

    libdeflate_decompressor* fDecompressor = nullptr;
    QByteArray fSmall;
    z_stream fStream{};
    bool fReady = false;
    QByteArray fPacked;
    QByteArray fFlat;
    char fOut[16384];
};

// The texts of one line of a client file, unquoted and unguarded, gathered and then made into
// strings that share one block of memory, each a slice of it ending in a 0 of its own. An
// import of many clients then allocates once per client instead of once per field, and frees
// so when the clients go; a text changed later detaches from the block as any shared string
// does, and the block goes with its last text.
class TRecordTexts
{
public:
    void Clear()
    {
        fChars.clear();
        fUsed.fill(false);
    }

    // A field's body as the table holds it: a quoted one loses its closing quote and has each
    // pair of quotes made one; then a guarding "'" goes.
    void Add(int column, QStringView body, bool quoted)
    {
        const auto at = static_cast<size_t>(column);
        fStart[at] = fChars.size();
        Unquote(body, quoted, fChars);
        Unguard(fStart[at]);
        End(at);
    }

    // The information field: checked whole and kept in its stored form. False with the
    // reason, nothing of it kept, when it does not hold.
    bool AddInformation(int column, QStringView body, bool quoted, TInformationChecker& checker,
                        QString& reason)
    {
        const auto at = static_cast<size_t>(column);
        fValue.clear();
        Unquote(body, quoted, fValue);
        const size_t from = StartsGuarded(QStringView(fValue)) ? 1 : 0;
        fStart[at] = fChars.size();
        if (!checker.Check(QStringView(fValue.data() + from, fValue.data() + fValue.size()), fChars,
                           &reason))
            return false;
        End(at);
        return true;
    }

    // The record's columns get their texts; those not added are left as they are.
    void MoveInto(std::array<QString, ClientColumnCount>& record)
    {
        if (fChars.empty())
            return;
        QString block(static_cast<qsizetype>(fChars.size()), Qt::Uninitialized);
        char16_t* base = block.data_ptr().data();
        std::copy(fChars.begin(), fChars.end(), base);
        for (size_t c = 0; c < ClientColumnCount; ++c) {
            if (!fUsed[c])
                continue;
            const auto length = static_cast<qsizetype>(fEnd[c] - fStart[c]);
            if (length == 0) {
                record[c] = QString();
                continue;
            }
            // A copy of the block's pointer (one more reference), narrowed to the slice.
            QStringPrivate slice = block.data_ptr();
            slice.ptr = base + fStart[c];
            slice.size = length;
            record[c] = QString(std::move(slice));
        }
    }

private:
    static void Unquote(QStringView body, bool quoted, std::vector<char16_t>& out)
    {
        const char16_t* p = body.utf16();
        const char16_t* end = p + body.size();
        if (!quoted) {
            out.insert(out.end(), p, end);
            return;
        }
        if (p != end && end[-1] == u'"')
            --end;
        while (p != end) {
            const char16_t* quote = std::find(p, end, u'"');
            out.insert(out.end(), p, quote);
            if (quote == end)
                break;
            out.push_back(u'"');
            p = quote + 1;
            if (p != end && *p == u'"')
                ++p;
        }
    }

    void Unguard(size_t start)
    {
        if (StartsGuarded(QStringView(fChars.data() + start, fChars.data() + fChars.size())))
            fChars.erase(fChars.begin() + static_cast<std::ptrdiff_t>(start));
    }

    void End(size_t at)
    {
        fEnd[at] = fChars.size();
        fChars.push_back(u'\0');
        fUsed[at] = true;
    }

    std::vector<char16_t> fChars;
    std::vector<char16_t> fValue;
    std::array<size_t, ClientColumnCount> fStart{};
    std::array<size_t, ClientColumnCount> fEnd{};
    std::array<bool, ClientColumnCount> fUsed{};
};

} // namespace

bool CheckStoredInformation(const QString& value, QString& stored, QString* reason)
{
    TInformationChecker checker;
    std::vector<char16_t> form;
    const bool valid = checker.Check(value, form, reason);
    stored =
        QString(reinterpret_cast<const QChar*>(form.data()), static_cast<qsizetype>(form.size()));
    return valid;
}

QString ClientImportNotValidText()
{
    return QStringLiteral("CSV file is not valid. At least a column \"Name\" should exist\r"
                          "The following column fields are allowed:\r"
                          "Name, Contact, Email, Telephone, Telephone2, Address, Postal, City, "
                          "State, TaxNumber");
}

bool ReadClientImport(const QByteArray& bytes, TClientImport& import, QString& message)
{
    import = TClientImport();
    message.clear();
    TCSVTable table;
    table.LoadFromBytes(bytes, true);
    if (!table.IsValid() && !table.ErrorText().isEmpty()) {
        // The file's shape is wrong, not its columns: the reader names what and where.
        message = QStringLiteral("The file cannot be imported.\r%1\r\rNo client was imported.")
                      .arg(table.ErrorText());
        return false;
    }
    if (!table.IsValid() || !table.FieldExists(QStringLiteral("Name"))) {
        message = ClientImportNotValidText();
        return false;
    }
    // Columns by name as the reader finds them (any letter case, the first of equal names).
    const QStringList& names = table.Columns();
    std::array<int, ClientColumnCount> at{};
    for (int c = 0; c < ClientColumnCount; ++c) {
        at[static_cast<size_t>(c)] = -1;
        const QString name = QLatin1String(ClientFieldNames[c]);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0) {
                at[static_cast<size_t>(c)] = i;
                break;
            }
        import.Present[static_cast<size_t>(c)] = at[static_cast<size_t>(c)] >= 0;
    }
    import.Detailed = true;
    for (int c = ccContact; c < ClientColumnCount; ++c)
        import.Detailed = import.Detailed && import.Present[static_cast<size_t>(c)];
    for (int c = ccContact; c <= ccTaxNumber; ++c)
        if (import.Present[static_cast<size_t>(c)])
            import.FoundColumns << QLatin1String(ClientFieldNames[c]);
    // The plain form takes Name .. TaxNumber only.
    const int last = import.Detailed ? ccInformation : ccTaxNumber;

    // Each data line is read into its record on its own: a long file is read in parts on worker
    // threads (unpacking every client's information is most of the work), and the refusal is
    // the one of the first bad line, as a reader from the top would meet it.
    const int first = table.FirstDataLine();
    const int count = table.TotalLines();
    import.Records.resize(static_cast<size_t>(count));
    if (import.Detailed)
        import.NumberHashes.resize(static_cast<size_t>(count));
    struct TRefusal
    {
        int Line = -1;
        int Column = 0;
        QString Why;
    };
    // What one thread keeps from run to run.
    struct TReader
    {
        TInformationChecker Information;
        TRecordTexts Texts;
        std::vector<TCSVTable::TFieldSpan> Fields;
    };
    const auto readLines = [&](TReader& reader, int from, int to, TRefusal& refusal) {
        TInformationChecker& information = reader.Information;
        TRecordTexts& texts = reader.Texts;
        std::vector<TCSVTable::TFieldSpan>& fields = reader.Fields;
        for (int i = from; i < to; ++i) {
            table.LineFields(first + i, fields);
            if (fields.size() > static_cast<size_t>(names.size())) {
                // Only a field without quotes can hold a separator that splits it; a line of
                // quoted fields merely has too many.
                const bool bare = std::any_of(fields.begin(), fields.end(),
                                              [](const auto& field) { return !field.Quoted; });
                refusal = {i, static_cast<int>(names.size()),
                           bare ? QStringLiteral("the line has more fields than the header (a "
                                                 "field holds the separator outside quotes)")
                                : QStringLiteral("the line has more fields than the header")};
                return;
            }
            texts.Clear();
            for (int c = 0; c <= last; ++c) {
                const int column = at[static_cast<size_t>(c)];
                if (column < 0 || static_cast<size_t>(column) >= fields.size())
                    continue;
                const TCSVTable::TFieldSpan& field = fields[static_cast<size_t>(column)];
                if (c != ccInformation) {
                    texts.Add(c, table.FieldBody(field), field.Quoted);
                    continue;
                }
                QString reason;
                if (!texts.AddInformation(c, table.FieldBody(field), field.Quoted, information,
                                          reason)) {
                    refusal = {i, column, reason};
                    return;
                }
            }
            auto& record = import.Records[static_cast<size_t>(i)];
            texts.MoveInto(record);
            // While the number is at hand: the apply then never reads the record's texts.
            if (import.Detailed)
                import.NumberHashes[static_cast<size_t>(i)] = NumberHash(record[ccNumber]);
        }
    };
    // The lines go in runs to whichever thread asks next, this one too: a helper the system
    // gives no processor for a while holds up one run, not a fixed share of the file, and a
    // short file or a busy system has this thread read most of it itself.
    constexpr int LinesPerRun = 256;
    const int runs = std::max(1, (count + LinesPerRun - 1) / LinesPerRun);
    std::vector<TRefusal> refusals(static_cast<size_t>(runs));
    std::atomic<int> nextRun{0};
    // Runs after one that refused are not read: the first refusal is the one told.
    std::atomic<int> refusedRun{runs};
    const auto readRuns = [&] {
        TReader reader;
        for (int run = nextRun++; run < runs && run < refusedRun.load(); run = nextRun++) {
            TRefusal& refusal = refusals[static_cast<size_t>(run)];
            readLines(reader, run * LinesPerRun, std::min(count, (run + 1) * LinesPerRun), refusal);
            if (refusal.Line >= 0) {
                int known = refusedRun.load();
                while (run < known && !refusedRun.compare_exchange_weak(known, run)) {
                }
            }
        }
    };
    const int helpers = std::clamp(runs - 1, 0, QThread::idealThreadCount() - 1);
    if (helpers == 0) {
        readRuns();
    } else {
        std::vector<std::exception_ptr> errors(static_cast<size_t>(helpers) + 1);
        const auto guarded = [&](size_t index) {
            try {
                readRuns();
            } catch (...) {
                errors[index] = std::current_exception();
                // The others stop at their next run.
                refusedRun = -1;
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(static_cast<size_t>(helpers));
        for (int h = 1; h <= helpers; ++h)
            workers.emplace_back(guarded, static_cast<size_t>(h));
        guarded(0);
        for (std::thread& worker : workers)
            worker.join();
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
    }
    for (const TRefusal& refusal : refusals) {
        if (refusal.Line < 0)
            continue;
        const QString name = refusal.Column < names.size() ? names[refusal.Column] : QString();
        message = QStringLiteral("The file cannot be imported: line %1, column %2%3: %4.\r\r"
                                 "No client was imported.")
                      .arg(table.FileLine(first + refusal.Line))
                      .arg(refusal.Column + 1)
                      .arg(name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(name),
                           refusal.Why);
        import = TClientImport();
        return false;
    }
    return true;
}

namespace {

// Owned: the import is the caller's to give up, and its texts move into the clients. A big
// import then never touches its strings again, which by then have left the caches.
std::vector<THourvaneClient*> ApplyImport(THourvaneClientList& clients, const TClientImport& import,
                                          TClientImport* owned)
{
    const TEventBatch batch(EventsOf(clients.Hourvane()));

    // The list's own lookup is rebuilt after every change; an import of many lines keeps its
    // own table instead, the clients already there first (the first of equal numbers wins).
    const bool hashed = import.NumberHashes.size() == import.Records.size();
    TClientsByNumber byNumber(static_cast<size_t>(clients.Count()) +
                              (import.Detailed ? import.Records.size() : 0));
    for (const auto& client : clients)
        if (!client->Number().isEmpty()) {
            THourvaneClient*& slot = byNumber.Find(client->Number(), NumberHash(client->Number()));
            if (!slot)
                slot = client.get();
        }
    // The numbers the file names are kept from the lines without one, when there are such.
    QSet<QString> reserved;
    bool needsNumbers = !import.Detailed;
    if (import.Detailed)
        for (const auto& record : import.Records)
            needsNumbers = needsNumbers || record[ccNumber].isEmpty();
    if (import.Detailed && needsNumbers) {
        reserved.reserve(static_cast<qsizetype>(import.Records.size()));
        for (const auto& record : import.Records)
            if (!record[ccNumber].isEmpty())
                reserved.insert(record[ccNumber]);
    }
    std::optional<TNumberSource> numbers;
    if (needsNumbers)
        numbers.emplace(clients, reserved);

    std::vector<THourvaneClient*> made;
    const int last = import.Detailed ? ccInformation : ccTaxNumber;
    constexpr size_t Ahead = 16;
    for (size_t r = 0; r < import.Records.size(); ++r) {
        if (hashed && r + Ahead < import.NumberHashes.size())
            byNumber.Prefetch(import.NumberHashes[r + Ahead]);
        const auto& record = import.Records[r];
        THourvaneClient* client = nullptr;
        if (import.Detailed && !record[ccNumber].isEmpty()) {
            // One lookup that also leaves the place for a new client of this number. A number
            // the file names is never one made for a line without one, so those stay out.
            const size_t hash = hashed ? import.NumberHashes[r] : NumberHash(record[ccNumber]);
            THourvaneClient*& known = byNumber.Find(record[ccNumber], hash);
            if (!known) {
                if (numbers)
                    numbers->Take(record[ccNumber]);
                known = clients.Add();
                if (owned)
                    known->SetNumber(std::move(owned->Records[r][ccNumber]));
                else
                    known->SetNumber(record[ccNumber]);
                made.push_back(known);
            }
            client = known;
        } else {
            client = clients.Add();
            client->SetNumber(numbers->Next());
            made.push_back(client);
        }
        for (int c = 0; c <= last; ++c) {
            if (c == ccNumber)
                continue;
            const auto at = static_cast<size_t>(c);
            if (owned)
                SetField(*client, c, std::move(owned->Records[r][at]));
            else
                SetField(*client, c, record[at]);
        }
    }
    clients.InvalidateIndex();
    return made;
}

} // namespace

std::vector<THourvaneClient*> ApplyClientImport(THourvaneClientList& clients,
                                                const TClientImport& import)
{
    return ApplyImport(clients, import, nullptr);
}

std::vector<THourvaneClient*> ApplyClientImport(THourvaneClientList& clients,
                                                TClientImport&& import)
{
    return ApplyImport(clients, import, &import);
}
