#pragma once

// What the CSV fuzz program checks of one input, shared with the test that replays the kept
// seeds: whatever the bytes, the columns stay within their cap and the cursor walks every data
// line exactly once. Returns null, or what went wrong.

#include "reports/CSVTable.h"

#include <cstddef>
#include <cstdint>

namespace hvfuzz {

inline const char* CheckCSVTable(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool header : {true, false}) {
        TCSVTable table;
        table.LoadFromBytes(bytes, header);
        if (table.Columns().size() > TCSVTable::MaxColumns)
            return "more columns than the cap";
        int lines = 0;
        table.Top();
        const QStringList texts = table.Lines();
        while (!table.Eof()) {
            for (int c = 0; c < table.Columns().size(); ++c)
                (void)table.ReadString(table.Columns()[c], QString());
            // The cursor's fields are the ones the line splitter gives for the line.
            const QStringList split =
                TCSVTable::SplitLine(texts[table.CurrentLine()], table.Delimiter());
            if (split.size() != table.CurrentFieldCount())
                return "the cursor found another number of fields than the splitter";
            for (int c = 0; c < split.size(); ++c)
                if (table.GetItem(c) != split[c])
                    return "the cursor read a field other than the splitter";
            table.Next();
            if (++lines > table.TotalLines())
                return "the cursor walks past the data lines";
        }
        if (lines != table.TotalLines())
            return "the cursor missed data lines";
    }
    return nullptr;
}

} // namespace hvfuzz
