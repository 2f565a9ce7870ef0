#pragma once

// What the rich-text fuzz program checks of one input, shared with the test that replays the
// kept seeds. The bytes go in twice: as a stored string (Base64 of a zlib stream, whatever it
// holds) and as the RTF inside one. Nothing may raise or grow past the limits; a refused
// input gives an empty text with a reason; an accepted RTF, written back by the writer, reads
// again to the same text. Returns null, or what went wrong.

#include "reports/RichText.h"

#include <QTextDocument>
#include <cstddef>
#include <cstdint>

namespace hvfuzz {

inline const char* CheckRichText(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        QString error;
        const QString text = DecompressString(QString::fromLatin1(bytes), &error);
        if (text.size() > RichTextLimits::MaxText)
            return "a stored string gave more text than the limit";

        QString plain;
        error.clear();
        const bool read = RtfToPlainText(bytes, plain, &error);
        if (!read && (!plain.isEmpty() || error.isEmpty()))
            return "a refused RTF left text or gave no reason";
        if (plain.size() > RichTextLimits::MaxText + 2)
            return "an RTF gave more text than the limit";

        QTextDocument document;
        error.clear();
        const bool built = RtfToDocument(bytes, document, &error);
        if (built != read)
            return "the document and the plain text disagree on taking the RTF";
        if (!built)
            return document.isEmpty() ? nullptr : "a refused RTF left a document";

        const QByteArray written = DocumentToRtf(document);
        QTextDocument again;
        if (!RtfToDocument(written, again, &error))
            return "the writer's RTF was refused";
        if (again.toPlainText() != document.toPlainText())
            return "the writer's RTF reads to another text";

        TRichTextStore store;
        const QString stored = CompressRtf(bytes);
        store.SetCompressedString(stored);
        if (store.CompressedString() != stored)
            return "a string read without an edit came back changed";
    } catch (...) {
        return "an exception left the reader";
    }
    return nullptr;
}

} // namespace hvfuzz
