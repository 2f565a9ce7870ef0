// Our own RTF reader and writer for the stored rich text: a rich edit control's output (and
// older ones'), read into plain text or a QTextDocument; a document written back in the same
// form.

#include "reports/RichText.h"

#include "platform/Cp1252.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

// --- Code pages ---

int CodePageOfCharset(int charset)
{
    // Maps the \fcharset number of a font to the code page of its bytes. With \fcharset204 the
    // result is 1251, so \'e0 in that font reads as a Cyrillic letter and not as "à".
    switch (charset) {
    case 0:
    case 1:
        return 1252;
    case 2:
        return 0; // Symbol: bytes stand for themselves
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    // An unknown character set is read like the reader's default code page.
    default:
        return 1252;
    }
}

// Bytes of other code pages through glibc's iconv; one converter per code page and read.
class TCodePages
{
public:
    ~TCodePages()
    {
        // A converter that could not be opened is kept as -1 and must not be closed.
        for (auto it = fConverters.begin(); it != fConverters.end(); ++it)
            if (it.value() != reinterpret_cast<iconv_t>(-1))
                iconv_close(it.value());
    }

    void Decode(int codePage, const QByteArray& bytes, QString& out)
    {
        // Appends the decoded text to out and reports no failure: bytes that cannot be converted
        // show up as U+FFFD. Code page 0 (the Symbol character set) and negative numbers take each
        // byte as the character of the same number.
        if (codePage == 1252 || codePage <= 0) {
            if (codePage == 1252)
                out += FromCp1252(bytes);
            else
                out += QString::fromLatin1(bytes);
            return;
        }
        iconv_t cd = Converter(codePage);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            // iconv does not know this code page; reading it as 1252 keeps at least the ASCII part
            // right.
            out += FromCp1252(bytes);
            return;
        }
        // Puts the converter back into its initial state, since it is shared by all runs of this
        // code page and the last one may have ended inside a sequence.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray in = bytes;
        char* inPtr = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        std::vector<char16_t> buffer(in.size() * 2 + 8);
        while (inLeft > 0) {
            char* outPtr = reinterpret_cast<char*>(buffer.data());
            size_t outLeft = buffer.size() * sizeof(char16_t);
            const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            // iconv lowers outLeft by the bytes it wrote. What was converted before an error is
            // appended first, so the replacement character lands in the right place.
            const size_t units = (buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
            out.append(QStringView(buffer.data(), static_cast<qsizetype>(units)));
            if (done == static_cast<size_t>(-1)) {
                // Just the output buffer was full. inPtr and inLeft already stand behind the
                // converted part, and the next turn goes on from there.
                if (errno == E2BIG)
                    continue;
                // A byte the code page does not know, or a sequence cut short.
                out.append(QChar(0xFFFD));
                // Stepping over exactly one byte makes the loop end for any input, and gives the
                // bytes behind a bad one a fresh chance.
                ++inPtr;
                --inLeft;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

private:
    iconv_t Converter(int codePage)
    {
        auto it = fConverters.find(codePage);
        if (it != fConverters.end())
            return it.value();
        const QByteArray name =
            codePage == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(codePage);
        iconv_t cd = iconv_open("UTF-16LE", name.constData());
        // A failed open is stored too, so iconv_open is tried once per code page and not for each
        // run.
        fConverters.insert(codePage, cd);
        return cd;
    }

    QHash<int, iconv_t> fConverters;
};

// --- Reading ---

struct TCharFormat
{
    // -1 means that no font was chosen: CodePage then uses the document's code page, and the
    // document sink uses its DefaultFont.
    int Font = -1;
    // RTF counts sizes in half points, so 24 is 12 points.
    int HalfPoints = 24;
    int Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;

    // AppendText compares formats with this to decide where one run ends; a new field here splits
    // runs without further code.
    bool operator==(const TCharFormat&) const = default;
};

// Where the content of the current group goes. Text reaches the sink, the two tables are gathered
// by Byte and Word, and the content of Skip and BulletText is dropped.
enum class TDestination : uint8_t
{
    Text,
    Skip,
    FontTable,
    ColorTable,
    BulletText,
};

// What an opening brace saves and the closing one brings back. A nested group starts with a copy,
// so everything inside a skipped group is skipped as well.
struct TGroupState
{
    TCharFormat Format;
    TDestination Destination = TDestination::Text;
    int SkipAfterUnicode = 1;
};

struct TFont
{
    QString Name;
    int CodePage = 1252;
};

struct TParagraph
{
    Qt::Alignment Align = Qt::AlignLeft;
    bool Bullet = false;
};

// What a reader hands on: runs of text in one format, and paragraph ends.
class TRtfSink
{
public:
    virtual ~TRtfSink() = default;
    // The reader hands over no empty run, and lone surrogates are already replaced.
    virtual void Text(const QString& text, const TCharFormat& format) = 0;
    virtual void LineBreak(const TCharFormat& format) = 0;
    // The properties come at the end of the paragraph, after its text, because RTF may still
    // change them until \par.
    virtual void EndParagraph(const TParagraph& paragraph) = 0;
    // The last paragraph, unless it is an empty one after a paragraph end.
    virtual void Finish(const TParagraph& paragraph, bool lastIsEmpty) = 0;
};

bool IsSkippedDestination(QByteArrayView word)
{
    // Compared whole and asked for only at the start of a group. Of a field, "fldinst" is listed
    // and "fldrslt" is not, which is how the instruction vanishes and the shown result stays.
    static const char* const words[] = {
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "fldinst",
        "xe",
        "tc",
        "txe",
        "rxe",
        "bkmkstart",
        "bkmkend",
        "themedata",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "nonshppict",
        "shppict",
        "shp",
        "pn",
        "pntxta",
        "pntxtb",
        "template",
        "revtbl",
        "filetbl",
        "objdata",
        "result",
        "datastore",
        "latentstyles",
        "colorschememapping",
        "xmlnstbl",
        "userprops",
        "docvar",
        "mmathPr",
        "pgdsctbl",
        "atnid",
        "atnauthor",
        "annotation",
        "comment",
        "doccomm",
        "operator",
        "author",
        "title",
        "subject",
        "keywords",
        "company",
        "manager",
        "category",
        "passwordhash",
    };
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// Reads RTF in one pass and hands runs and paragraph ends to the sink. Text passes through two
// buffers: fPendingBytes holds bytes until a whole run can be decoded, fText holds decoded text
// until the format changes. So FlushBytes must run before fState changes, and FlushText before the
// sink is told of a line or paragraph end; otherwise text gets the wrong format or place. A reader
// is good for one Read, since its counters and tables are not reset.
class TRtfReader
{
public:
    // Both are kept as references and must outlive the reader.
    TRtfReader(const QByteArray& rtf, TRtfSink& sink) : fRtf(rtf), fSink(sink) {}

    // The font and colour tables as read so far.
    const QHash<int, TFont>& Fonts() const { return fFonts; }
    const std::vector<QColor>& Colors() const { return fColors; }

    bool Read(QString* error)
    {
        const char* p = fRtf.constData();
        const char* end = p + fRtf.size();
        fStack.reserve(16);
        fState = TGroupState();
        bool started = false;
        while (p < end) {
            const char c = *p;
            if (c == '{') {
                ++p;
                // Checked before the push: 256 groups may be open at once, the 257th is refused.
                if (static_cast<int>(fStack.size()) >= RichTextLimits::MaxDepth)
                    return Fail(error,
                                QStringLiteral("The rich text nests groups more than %1 deep.")
                                    .arg(RichTextLimits::MaxDepth));
                FlushBytes();
                fStack.push_back(fState);
                fGroupStart = true;
                started = true;
                continue;
            }
            if (c == '}') {
                ++p;
                // The order matters: the last bytes still belong to this group's format, and a
                // font name without ";" is still to be stored, before the outer state returns.
                FlushBytes();
                EndDestination();
                if (fStack.empty())
                    break; // the document's own group is closed
                fState = fStack.back();
                fStack.pop_back();
                fGroupStart = false;
                // Whatever follows the outermost group is not read.
                if (fStack.empty())
                    break;
                continue;
            }
            if (c == '\\') {
                p = ControlWord(p + 1, end);
                if (fTooLong)
                    return Fail(error, TooLongText());
                continue;
            }
            ++p;
            fGroupStart = false;
            // Line breaks in the RTF source only wrap its lines; a paragraph ends with \par or
            // with a backslash before the line break.
            if (c == '\r' || c == '\n' || c == 0)
                continue;
            if (!started)
                continue;
            if (fSkipUnicode > 0) {
                --fSkipUnicode;
                continue;
            }
            // The text takes whole runs at once, up to the next character with a meaning in RTF.
            // The tables need each byte, as ";" ends their entries.
            if (fState.Destination == TDestination::Text) {
                const char* run = p - 1;
                while (p < end && *p != '\\' && *p != '{' && *p != '}' && *p != '\r' &&
                       *p != '\n' && *p != 0)
                    ++p;
                TextBytes(run, p - run);
            } else {
                Byte(static_cast<unsigned char>(c));
            }
            if (fTooLong)
                return Fail(error, TooLongText());
        }
        // Also reached when the input stops before its groups are closed: the text read until then
        // is kept and the read succeeds.
        FlushBytes();
        FlushText();
        if (fTooLong)
            return Fail(error, TooLongText());
        fSink.Finish(fParagraph, fParagraphs > 0 && fParagraphEmpty);
        return true;
    }

private:
    static QString TooLongText()
    {
        return QStringLiteral("The rich text holds more than 1 MiB of text.");
    }
    static bool Fail(QString* error, const QString& message)
    {
        if (error)
            *error = message;
        return false;
    }

    bool InText() const { return fState.Destination == TDestination::Text; }

    int CodePage()
    {
        // Asked for every run of text: kept until the font or the tables change.
        if (fState.Format.Font != fCachedFont) {
            // The cache holds the answer for one font number. Whatever changes a code page sets
            // fCachedFont to -2, so the next call looks it up again; -1 is taken by "no font".
            fCachedFont = fState.Format.Font;
            fCachedCodePage = fCodePage;
            if (fCachedFont >= 0) {
                auto it = fFonts.find(fCachedFont);
                if (it != fFonts.end())
                    fCachedCodePage = it->CodePage;
            }
        }
        return fCachedCodePage;
    }

    // A run of plain bytes of the text.
    void TextBytes(const char* bytes, qsizetype n)
    {
        const int codePage = CodePage();
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
        // In the five double-byte code pages an ASCII byte can be the second half of a character:
        // in 932, \'83 followed by a plain "A" is the one character 83 41. Such runs go through
        // Byte to be decoded together with the bytes before them.
        if (codePage == 1252 || (ascii && codePage != 932 && codePage != 936 && codePage != 949 &&
                                 codePage != 950 && codePage != 1361)) {
            // Bytes still waiting from \'hh stand before this run and must reach the text first.
            FlushBytes();
            if (ascii)
                AppendText(QLatin1StringView(bytes, n));
            else
                AppendText(FromCp1252(QByteArrayView(bytes, n)));
            return;
        }
        for (qsizetype i = 0; i < n; ++i)
            Byte(static_cast<unsigned char>(bytes[i]));
    }

    void Byte(unsigned char byte)
    {
        switch (fState.Destination) {
        case TDestination::Text:
            // Bytes wait together only while they share a code page, as FlushBytes decodes them in
            // one go.
            if (fPendingCodePage != CodePage())
                FlushBytes();
            fPendingCodePage = CodePage();
            fPendingBytes.append(static_cast<char>(byte));
            if (fPendingBytes.size() >= 4096)
                FlushBytes();
            break;
        case TDestination::FontTable:
            // In {\f0\fcharset0 Arial;} the letters gather in fFontName and the ";" stores them
            // under the number set by \f.
            if (byte == ';') {
                fFonts[fFontId].Name = fFontName.trimmed();
                fFontName.clear();
            } else {
                fFontName.append(QChar(Cp1252ToChar(byte)));
            }
            break;
        case TDestination::ColorTable:
            if (byte == ';') {
                // An entry without any component becomes an invalid colour, meaning automatic.
                // "{\colortbl ;\red255\green0\blue0;}" gives an invalid entry 0 and red as entry
                // 1, which is what \cf1 names.
                fColors.push_back(fColorSet ? fColor : QColor());
                fColor = QColor(0, 0, 0);
                fColorSet = false;
            }
            break;
        default:
            break;
        }
    }

    void FlushBytes()
    {
        // Decodes the waiting bytes and passes them to AppendText, which uses the format and
        // destination of the current fState. Call it before changing either.
        if (fPendingBytes.isEmpty())
            return;
        QString decoded;
        fCodePages.Decode(fPendingCodePage, fPendingBytes, decoded);
        fPendingBytes.clear();
        AppendText(decoded);
    }

    template <class TView> void AppendText(TView text)
    {
        if (text.isEmpty() || !InText())
            return;
        // The run is closed when text in another format arrives, not when the format word is read:
        // "\b\b0" with nothing between splits no run.
        if (!(fTextFormat == fState.Format))
            FlushText();
        fTextFormat = fState.Format;
        fText.append(text);
        fParagraphEmpty = false;
        fTotal += text.size();
        // Only sets the flag; Read looks at it after each control word and each run, and gives up
        // there.
        if (fTotal > RichTextLimits::MaxText)
            fTooLong = true;
    }

    void AppendChar(char16_t c)
    {
        // A character given by code must not overtake bytes that came before it and are not
        // decoded yet.
        FlushBytes();
        AppendText(QStringView(&c, 1));
    }
    void AppendText(const QString& text) { AppendText(QStringView(text)); }

    void FlushText()
    {
        if (fText.isEmpty())
            return;
        // A lone half of a surrogate pair is no character.
        for (qsizetype i = 0; i < fText.size(); ++i) {
            const QChar c = fText[i];
            if (c.isHighSurrogate() && i + 1 < fText.size() && fText[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                fText[i] = QChar(0xFFFD);
        }
        fSink.Text(fText, fTextFormat);
        fText.clear();
    }

    void EndParagraph()
    {
        FlushBytes();
        if (!InText())
            return;
        FlushText();
        fSink.EndParagraph(fParagraph);
        ++fParagraphs;
        fParagraphEmpty = true;
        // Counts the CR LF that the plain text gets, so that a text of nothing but empty
        // paragraphs meets the limit too.
        fTotal += 2;
        if (fTotal > RichTextLimits::MaxText)
            fTooLong = true;
        // A paragraph's bullet is stored with it; alignment carries on until \pard.
        fParagraph.Bullet = false;
    }

    void EndDestination()
    {
        // The last font name may lack its ";". With the ";" the name is already stored and
        // fFontName is empty.
        if (fState.Destination == TDestination::FontTable && !fFontName.isEmpty()) {
            fFonts[fFontId].Name = fFontName.trimmed();
            fFontName.clear();
        }
    }

    const char* ControlWord(const char* p, const char* end)
    {
        // Reads one control word or symbol, p standing behind the backslash, and returns the place
        // behind it. A backslash at the very end of the input does nothing.
        if (p >= end)
            return p;
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // A control symbol.
            const bool groupStart = fGroupStart;
            fGroupStart = false;
            ++p;
            switch (c) {
            case '\'': {
                int value = 0;
                int digits = 0;
                // Up to two hex digits: \'e9 is 14 * 16 + 9 = 233, "é" in code page 1252. One
                // digit alone counts as the whole value.
                for (; digits < 2 && p < end; ++digits, ++p) {
                    const char h = *p;
                    const int v = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                    if (v < 0)
                        break;
                    value = value * 16 + v;
                }
                if (digits == 0)
                    return p; // no byte at all
                if (fSkipUnicode > 0) {
                    --fSkipUnicode;
                    return p;
                }
                Byte(static_cast<unsigned char>(value));
                return p;
            }
            case '*':
                // Counts only right behind the brace. It skips the whole group, whatever word
                // follows, since Word ignores everything in a skipped group.
                if (groupStart)
                    fState.Destination = TDestination::Skip;
                return p;
            case '\\':
            case '{':
            case '}':
                if (SkipsThis())
                    return p;
                Byte(static_cast<unsigned char>(c));
                return p;
            case '~':
                if (!SkipsThis())
                    AppendChar(0x00A0);
                return p;
            case '_':
                if (!SkipsThis())
                    AppendChar(0x2011);
                return p;
            case '\r':
            case '\n':
                if (!SkipsThis())
                    EndParagraph();
                return p;
            case '\t':
                if (!SkipsThis())
                    AppendChar(u'\t');
                return p;
            default:
                return p; // \- \: \| and others: nothing to show
            }
        }
        const char* wordStart = p;
        // Known words are far shorter than 32 letters, so the cut-off start of a longer one
        // matches none of them; the next loop steps over the rest.
        while (p < end && p - wordStart < 32 &&
               ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            ++p;
        const QByteArrayView word(wordStart, p - wordStart);
        while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            ++p; // an over-long word is no word we know
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        // A minus belongs to the word only if a digit follows; otherwise it is text.
        if (p < end && *p == '-' && p + 1 < end && p[1] >= '0' && p[1] <= '9') {
            negative = true;
            ++p;
        }
        while (p < end && *p >= '0' && *p <= '9') {
            // Further digits are read but no longer added, which keeps the value below ten
            // thousand million; the clamp below then fits it into an int.
            if (param < 1000000000)
                param = param * 10 + (*p - '0');
            hasParam = true;
            ++p;
        }
        if (negative)
            param = -param;
        // One blank ends the word and is no text. A second blank is.
        if (p < end && *p == ' ')
            ++p;
        const bool groupStart = fGroupStart;
        fGroupStart = false;
        Word(word, hasParam, static_cast<int>(std::clamp<int64_t>(param, -2000000000, 2000000000)),
             groupStart);
        return p;
    }

    // A \uN's stand-in characters that follow it.
    bool SkipsThis()
    {
        if (fSkipUnicode > 0) {
            --fSkipUnicode;
            return true;
        }
        return false;
    }

    void Word(QByteArrayView word, bool hasParam, int param, bool groupStart)
    {
        if (fState.Destination == TDestination::Skip)
            return;
        // Any word but \u ends the stand-in of the \u before it.
        if (word != "u")
            fSkipUnicode = 0;
        // For words that switch: \b and \b1 turn bold on, \b0 turns it off.
        const bool on = !hasParam || param != 0;

        // These words open a destination only as the first word of their group; elsewhere they
        // fall through and change nothing.
        if (groupStart) {
            if (word == "fonttbl") {
                FlushBytes();
                fState.Destination = TDestination::FontTable;
                return;
            }
            if (word == "colortbl") {
                FlushBytes();
                fState.Destination = TDestination::ColorTable;
                fColor = QColor(0, 0, 0);
                fColorSet = false;
                return;
            }
            if (word == "pntext") {
                FlushBytes();
                // The bullet's own character is dropped, but its presence marks the paragraph.
                // fParagraph is no part of the group state, so the mark outlives this group.
                fParagraph.Bullet = true;
                fState.Destination = TDestination::BulletText;
                return;
            }
            if (IsSkippedDestination(word)) {
                FlushBytes();
                fState.Destination = TDestination::Skip;
                return;
            }
        }
        if (fState.Destination == TDestination::FontTable) {
            // The table is being changed, so a code page remembered for a font may no longer hold.
            fCachedFont = -2;
            if (word == "f" && hasParam) {
                fFontId = param;
                // The access alone creates the entry, with code page 1252 until \fcharset or \cpg
                // says otherwise.
                fFonts[fFontId];
            } else if (word == "fcharset" && hasParam) {
                fFonts[fFontId].CodePage = CodePageOfCharset(param);
            } else if (word == "cpg" && hasParam) {
                fFonts[fFontId].CodePage = param;
            }
            return;
        }
        if (fState.Destination == TDestination::ColorTable) {
            const int v = std::clamp(param, 0, 255);
            if (word == "red")
                fColor.setRed(v), fColorSet = true;
            else if (word == "green")
                fColor.setGreen(v), fColorSet = true;
            else if (word == "blue")
                fColor.setBlue(v), fColorSet = true;
            return;
        }

        TCharFormat& f = fState.Format;
        if (word == "u" && hasParam) {
            // Signed 16 bits as written; anything else is no character.
            AppendChar(param < -32768 || param > 65535
                           ? char16_t(0xFFFD)
                           : static_cast<char16_t>(param < 0 ? param + 65536 : param));
            fSkipUnicode = fState.SkipAfterUnicode;
            return;
        }
        if (word == "uc" && hasParam) {
            fState.SkipAfterUnicode = std::clamp(param, 0, 16);
            return;
        }
        if (word == "par") {
            EndParagraph();
            return;
        }
        if (word == "line") {
            FlushBytes();
            if (InText()) {
                FlushText();
                fSink.LineBreak(fState.Format);
                fParagraphEmpty = false;
                if (++fTotal > RichTextLimits::MaxText)
                    fTooLong = true;
            }
            return;
        }
        if (word == "tab") {
            AppendChar(u'\t');
            return;
        }
        // From here on words may change the format or the code page; the bytes read so far belong
        // to the old ones.
        FlushBytes();
        if (word == "b")
            f.Bold = on;
        else if (word == "i")
            f.Italic = on;
        else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                 word == "uldash" || word == "ulth" || word == "ulwave")
            f.Underline = on;
        else if (word == "ulnone")
            f.Underline = false;
        else if (word == "f" && hasParam)
            f.Font = param;
        else if (word == "fs" && hasParam)
            f.HalfPoints = std::clamp(param, 2, 3276);
        else if (word == "cf" && hasParam)
            f.Color = std::max(0, param);
        else if (word == "plain") {
            const int font = fDefaultFont;
            f = TCharFormat();
            f.Font = font;
        } else if (word == "pard")
            fParagraph = TParagraph();
        else if (word == "ql")
            fParagraph.Align = Qt::AlignLeft;
        else if (word == "qr")
            fParagraph.Align = Qt::AlignRight;
        else if (word == "qc")
            fParagraph.Align = Qt::AlignHCenter;
        else if (word == "qj")
            fParagraph.Align = Qt::AlignJustify;
        else if (word == "ls" && hasParam && param > 0)
            fParagraph.Bullet = true;
        else if (word == "ansicpg" && hasParam)
            fCodePage = param, fCachedFont = -2;
        else if (word == "mac")
            fCodePage = 10000, fCachedFont = -2;
        else if (word == "pc")
            fCodePage = 437, fCachedFont = -2;
        else if (word == "pca")
            fCodePage = 850, fCachedFont = -2;
        else if (word == "deff" && hasParam) {
            fDefaultFont = param;
            // At the document's own level the default font also applies to text before the first
            // \f or \plain.
            if (fStack.size() <= 1)
                f.Font = param;
        } else if (word == "emdash")
            AppendChar(0x2014);
        else if (word == "endash")
            AppendChar(0x2013);
        else if (word == "bullet")
            AppendChar(0x2022);
        else if (word == "lquote")
            AppendChar(0x2018);
        else if (word == "rquote")
            AppendChar(0x2019);
        else if (word == "ldblquote")
            AppendChar(0x201C);
        else if (word == "rdblquote")
            AppendChar(0x201D);
        else if (word == "emspace")
            AppendChar(0x2003);
        else if (word == "enspace")
            AppendChar(0x2002);
    }

    const QByteArray& fRtf;
    TRtfSink& fSink;
    std::vector<TGroupState> fStack;
    TGroupState fState;
    // True just between an opening brace and whatever follows it.
    bool fGroupStart = false;
    int fSkipUnicode = 0;
    int fCodePage = 1252;
    int fCachedFont = -2;
    int fCachedCodePage = 1252;
    int fDefaultFont = 0;
    TCodePages fCodePages;
    QByteArray fPendingBytes;
    // The code page all of fPendingBytes is in.
    int fPendingCodePage = 1252;
    QString fText;
    // The format of the whole of fText, which may differ from the current one in fState.
    TCharFormat fTextFormat;
    TParagraph fParagraph;
    int fParagraphs = 0;
    bool fParagraphEmpty = true;
    // Characters handed on or waiting, with the paragraph and line ends counted in.
    qsizetype fTotal = 0;
    bool fTooLong = false;

    QHash<int, TFont> fFonts;
    std::vector<QColor> fColors;
    int fFontId = 0;
    QString fFontName;
    QColor fColor;
    bool fColorSet = false;
};

// --- Sinks ---

class TPlainTextSink : public TRtfSink
{
public:
    explicit TPlainTextSink(QString& text) : fOut(text) {}
    void Text(const QString& text, const TCharFormat&) override { fOut += text; }
    void LineBreak(const TCharFormat&) override { fOut += QLatin1String("\r\n"); }
    void EndParagraph(const TParagraph&) override
    {
        // The length before the line end is kept for Finish to cut back to.
        fEnds.push_back(fOut.size());
        fOut += QLatin1String("\r\n");
    }
    void Finish(const TParagraph&, bool lastIsEmpty) override
    {
        // The paragraph mark that ends the text opens no paragraph of its own.
        if (lastIsEmpty && !fEnds.empty() && fEnds.back() + 2 == fOut.size())
            fOut.truncate(fEnds.back());
    }

private:
    QString& fOut;
    std::vector<qsizetype> fEnds;
};

// Builds the document at a cursor that stays at its end. The text of a paragraph goes into the
// current block first; alignment and bullet are set on that block when the paragraph ends.
class TDocumentSink : public TRtfSink
{
public:
    explicit TDocumentSink(QTextDocument& document) : fDocument(document), fCursor(&document) {}

    // Borrowed from the reader that feeds this sink, so they must stay valid while it reads.
    // Without them the text gets neither font names nor colours.
    const QHash<int, TFont>* Fonts = nullptr;
    const std::vector<QColor>* Colors = nullptr;
    int DefaultFont = 0;

    void Text(const QString& text, const TCharFormat& format) override
    {
        // Paragraphs and frames are the document's own marks: a text never makes them.
        QString shown = text;
        for (QChar& c : shown) {
            const char16_t u = c.unicode();
            if (u == u'\r' || u == u'\n' || u == 0x2029 || u == 0x0B)
                c = QChar::LineSeparator;
            else if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC || u == 0)
                c = QChar::ReplacementCharacter;
        }
        fCursor.insertText(shown, CharFormat(format));
        fBlockHasText = true;
    }
    void LineBreak(const TCharFormat& format) override
    {
        fCursor.insertText(QString(QChar::LineSeparator), CharFormat(format));
        fBlockHasText = true;
    }
    void EndParagraph(const TParagraph& paragraph) override
    {
        ApplyParagraph(paragraph);
        // The new block starts with a plain block format, so it takes over neither alignment nor
        // list from the one before.
        fCursor.insertBlock(QTextBlockFormat(), fCursor.charFormat());
        fBlockHasText = false;
    }
    void Finish(const TParagraph& paragraph, bool lastIsEmpty) override
    {
        if (lastIsEmpty && !fBlockHasText && fDocument.blockCount() > 1) {
            // The paragraph mark that ends the text opens no paragraph of its own.
            fCursor.deletePreviousChar();
            return;
        }
        ApplyParagraph(paragraph);
    }

private:
    QTextCharFormat CharFormat(const TCharFormat& format) const
    {
        QTextCharFormat f;
        const int font = format.Font >= 0 ? format.Font : DefaultFont;
        if (Fonts) {
            auto it = Fonts->find(font);
            if (it != Fonts->end() && !it->Name.isEmpty())
                f.setFontFamilies(QStringList(it->Name));
        }
        f.setFontPointSize(format.HalfPoints / 2.0);
        if (format.Bold)
            f.setFontWeight(QFont::Bold);
        if (format.Italic)
            f.setFontItalic(true);
        if (format.Underline)
            f.setFontUnderline(true);
        // Entry 0 and numbers outside the table leave the colour unset, so the text shows in the
        // default one.
        if (Colors && format.Color > 0 && static_cast<size_t>(format.Color) < Colors->size()) {
            const QColor& color = (*Colors)[static_cast<size_t>(format.Color)];
            if (color.isValid())
                f.setForeground(color);
        }
        return f;
    }

    void ApplyParagraph(const TParagraph& paragraph)
    {
        QTextBlockFormat block;
        block.setAlignment(paragraph.Align);
        // Set before the list: list membership is part of the block format, and replacing the
        // format afterwards would lose it.
        fCursor.setBlockFormat(block);
        if (paragraph.Bullet) {
            // A bullet directly below the list's last item joins that list; otherwise a new one
            // begins. A paragraph without a bullet ends the run.
            if (fList && fList->count() > 0 &&
                fList->item(fList->count() - 1).next() == fCursor.block())
                fList->add(fCursor.block());
            else
                fList = fCursor.createList(QTextListFormat::ListDisc);
        } else {
            fList = nullptr;
        }
    }

    QTextDocument& fDocument;
    QTextCursor fCursor;
    QTextList* fList = nullptr;
    bool fBlockHasText = false;
};

bool LooksLikeRtf(const QByteArray& bytes)
{
    // Blanks and line breaks may stand before the opening brace; the reader passes over them too.
    qsizetype i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

// Bytes that are no RTF are shown as the text they are, their line breaks as paragraphs; the
// document's own marks are no text here either.
QString PlainBytes(const QByteArray& bytes)
{
    // Tried as UTF-8 first. A replacement character in the result is taken as the sign of bytes
    // that are not UTF-8, and all of them are then read as 1252.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = FromCp1252(bytes);
    // Pairs first, or the loop below would turn CR LF into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == 0x2029)
            c = QLatin1Char('\n');
        else if (u == 0x0B)
            c = QChar::LineSeparator;
        else if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC || u == 0)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

bool RtfToPlainText(const QByteArray& rtf, QString& text, QString* error)
{
    text.clear();
    if (!LooksLikeRtf(rtf)) {
        // Counts bytes, which are at least as many as the characters they decode to.
        if (rtf.size() > RichTextLimits::MaxText) {
            if (error)
                *error = QStringLiteral("The rich text holds more than 1 MiB of text.");
            return false;
        }
        text = PlainBytes(rtf);
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        return true;
    }
    TPlainTextSink sink(text);
    TRtfReader reader(rtf, sink);
    if (!reader.Read(error)) {
        // The sink writes straight into text, so a refused string has left its beginning there.
        text.clear();
        return false;
    }
    return true;
}

bool RtfToDocument(const QByteArray& rtf, QTextDocument& document, QString* error)
{
    document.clear();
    if (!LooksLikeRtf(rtf)) {
        if (rtf.size() > RichTextLimits::MaxText) {
            if (error)
                *error = QStringLiteral("The rich text holds more than 1 MiB of text.");
            return false;
        }
        document.setPlainText(PlainBytes(rtf));
        return true;
    }
    // The limits are checked on the plain text first: a refused string never half fills a
    // document, however slowly that would go.
    QString plain;
    if (!RtfToPlainText(rtf, plain, error))
        return false;
    // The font and colour tables come before the text; the text takes them as read so far.
    TDocumentSink sink(document);
    TRtfReader reader(rtf, sink);
    // The sink exists before the reader, so the tables are linked afterwards. The pointers see
    // them grow while Read runs.
    sink.Fonts = &reader.Fonts();
    sink.Colors = &reader.Colors();
    // Listeners are not told of each inserted run. The calls to clear and setPlainText in this
    // function do still signal.
    document.blockSignals(true);
    const bool ok = reader.Read(error);
    document.blockSignals(false);
    if (!ok) {
        document.clear();
        return false;
    }
    return true;
}

// --- Writing ---

namespace {

void AppendEscaped(QByteArray& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // These three have a meaning in RTF and need a backslash to be text.
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            // The blank ends the word and is eaten by the reader; without it a following letter
            // would become part of the word.
            out += "\\tab ";
        } else if (c == QChar::LineSeparator || c == '\n' || c == 0x0B) {
            out += "\\line ";
        } else if (c == '\r') {
            continue;
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            unsigned char byte = 0;
            if (c >= 0x80 && CharToCp1252(c, byte)) {
                static const char hex[] = "0123456789abcdef";
                out += "\\'";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                // Signed 16 bits, with "?" for readers that know no \u.
                out += "\\u";
                out += QByteArray::number(static_cast<int16_t>(c));
                out += '?';
            }
        }
    }
}

QByteArray FontName(const QString& family)
{
    QByteArray out;
    AppendEscaped(out, family);
    // A semicolon would end the name early in the font table.
    out.replace(';', "");
    return out;
}

} // namespace

QByteArray DocumentToRtf(const QTextDocument& document)
{
    const QFont base = document.defaultFont();
    // Entry 0 is the document's default font, the one \deff0 in the header names.
    QStringList fonts = {base.family()};
    std::vector<QColor> colors;
    const auto fontOf = [&](const QTextCharFormat& f) {
        const QStringList families = f.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? base.family() : families.first();
        qsizetype at = fonts.indexOf(family);
        if (at < 0) {
            fonts.append(family);
            at = fonts.size() - 1;
        }
        return static_cast<int>(at);
    };
    const auto colorOf = [&](const QTextCharFormat& f) {
        // 0 stands for the automatic colour. Found colours count from 1, because the table written
        // below starts with an empty entry.
        if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
            return 0;
        const QColor color = f.foreground().color();
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == color.rgb())
                return static_cast<int>(i) + 1;
        colors.push_back(color);
        return static_cast<int>(colors.size());
    };
    const double basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;

    // The text is built before the header: which fonts and colours the tables need is known only
    // after all fragments have been seen.
    QByteArray body;
    bool bulletsUsed = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Takes back alignment and indents of the paragraph before, so left alignment needs no
        // word of its own.
        body += "\\pard";
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        // Every list is written with bullets, whatever its style. The reader knows the paragraph
        // again by the \pntext group; the \pn group is for rich edit controls, and the indents
        // hang the bullet to the left of the text.
        if (block.textList()) {
            bulletsUsed = true;
            body += "{\\pntext\\f%BULLET%\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf%BULLET%\\pnindent0"
                    "{\\pntxtb\\'B7}}\\fi-360\\li720";
        }
        if (align & Qt::AlignHCenter)
            body += "\\qc";
        else if (align & Qt::AlignRight)
            body += "\\qr";
        else if (align & Qt::AlignJustify)
            body += "\\qj";
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            const double points = f.fontPointSize() > 0 ? f.fontPointSize() : basePoints;
            // \plain drops the styles of the fragment before, so only those in force are written.
            // Sizes double into half points: 10.5 points give \fs21.
            body += "\\plain\\f" + QByteArray::number(fontOf(f)) + "\\fs" +
                    QByteArray::number(qRound(points * 2));
            if (f.fontWeight() >= QFont::DemiBold)
                body += "\\b";
            if (f.fontItalic())
                body += "\\i";
            if (f.fontUnderline())
                body += "\\ul";
            if (const int color = colorOf(f))
                body += "\\cf" + QByteArray::number(color);
            // Ends the last control word; a blank that belongs to the text follows as a second
            // one.
            body += ' ';
            AppendEscaped(body, fragment.text());
        }
        // Written after the last block too. On reading, Finish drops the empty paragraph this
        // would open.
        body += "\\par\r\n";
    }

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        rtf += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + FontName(fonts[i]) + ";}";
    // The symbol font comes behind the fonts of the text: with two of those, numbered 0 and 1, it
    // gets number 2.
    const int bulletFont = static_cast<int>(fonts.size());
    if (bulletsUsed)
        rtf += "{\\f" + QByteArray::number(bulletFont) + "\\fnil\\fcharset2 Symbol;}";
    rtf += "}\r\n";
    if (!colors.empty()) {
        rtf += "{\\colortbl ;";
        for (const QColor& c : colors)
            rtf += "\\red" + QByteArray::number(c.red()) + "\\green" +
                   QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) + ';';
        rtf += "}\r\n";
    }
    rtf += "\\viewkind4\\uc1 \r\n";
    body.replace("%BULLET%", QByteArray::number(bulletFont));
    rtf += body;
    rtf += "}\r\n";
    return rtf;
}
