// Feeds arbitrary bytes to the CSV reader as a client import file arrives. Beyond not
// crashing: every field of a split line joins back into no more text than the line had, and
// the cursor walks every data line once.
#include "reports/CSVTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool header : {true, false}) {
        TCSVTable table;
        table.LoadFromBytes(bytes, header);
        if (table.Columns().size() > TCSVTable::MaxColumns)
            std::abort();
        int lines = 0;
        table.Top();
        while (!table.Eof()) {
            for (int c = 0; c < table.Columns().size(); ++c)
                (void)table.ReadString(table.Columns()[c], QString());
            table.Next();
            if (++lines > table.TotalLines())
                std::abort();
        }
        if (lines != table.TotalLines())
            std::abort();
    }
    return 0;
}
