#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTextDocument;

// Rich text as the system stores it (client information): the RTF of the text, compressed as
// one zlib stream, in Base64 with CR LF after every 76 characters. An empty string is an empty
// text. Stored strings come from data files and CSV imports, so every reader here is bounded
// and raises nothing: a string it refuses gives an empty text, false and the reason.

namespace RichTextLimits {
// Characters of text one rich text may hold.
constexpr qsizetype MaxText = qsizetype(1) << 20;
// Bytes of RTF one string may inflate to.
constexpr qsizetype MaxRtf = qsizetype(16) << 20;
// Nesting of RTF groups.
constexpr int MaxDepth = 256;
} // namespace RichTextLimits

// The RTF compressed (default level) and encoded; empty RTF gives an empty string.
QString CompressRtf(const QByteArray& rtf);
// The RTF of a stored string; characters outside the Base64 alphabet are skipped.
bool DecompressRtf(const QString& value, QByteArray& rtf, QString* error = nullptr);

// Our own RTF reader: the toolbar's formatting (font, size, bold, italic, underline, colour,
// alignment), paragraphs, stored bullets (\pntext), \uN, \'hh in the code page of the font's
// character set or \ansicpg (Windows-1252 by the platform codec, others by iconv). Pictures,
// objects, {\*...} and other destinations are skipped; a field keeps its shown result.
bool RtfToDocument(const QByteArray& rtf, QTextDocument& document, QString* error = nullptr);
// The text alone, paragraphs separated by CR LF.
bool RtfToPlainText(const QByteArray& rtf, QString& text, QString* error = nullptr);
// The document as RTF in the form a rich edit control writes (bullets with \pntext).
QByteArray DocumentToRtf(const QTextDocument& document);

// The plain text of a stored string; empty when it is refused.
QString DecompressString(const QString& memo, QString* error = nullptr);

// The text a rich-text editor edits, with its stored string. Until the text is edited the
// string given is given back unchanged, also one that was refused (its text is then empty):
// showing a client never rewrites what the data file holds.
class TRichTextStore
{
public:
    TRichTextStore();
    ~TRichTextStore();
    TRichTextStore(const TRichTextStore&) = delete;
    TRichTextStore& operator=(const TRichTextStore&) = delete;

    QTextDocument& Document() { return *fDocument; }
    const QTextDocument& Document() const { return *fDocument; }

    // Replaces the text by the string's; false with the reason when it is refused.
    bool SetCompressedString(const QString& value, QString* error = nullptr);
    QString CompressedString() const;
    // The text changed since the string was set.
    bool Edited() const { return fEdited; }

private:
    std::unique_ptr<QTextDocument> fDocument;
    QString fStored;
    bool fEdited = false;
    bool fLoading = false;
};
