#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <vector>

class THourvaneClient;
class THourvaneClientList;

// The clients page's text filter: a client is kept when the filter, lower-cased, occurs in the
// lower-cased run of its information as plain text, number, name, contact, address, postal
// code, city, state, e-mail and both telephones, joined without separators (so a text that
// spans two fields finds it). Each client's run is kept until one of its texts changes: the
// information is inflated once, not at every keystroke. Information that cannot be read
// counts as empty.
class TClientFilter
{
public:
    // The clients that match, in list order; every client for an empty filter.
    std::vector<THourvaneClient*> Match(const THourvaneClientList& clients, const QString& filter);
    // The lower-cased run the filter searches.
    const QString& SearchText(const THourvaneClient& client);

private:
    static constexpr int FieldCount = 11;
    struct TEntry
    {
        std::array<QString, FieldCount> Fields;
        QString Text;
    };
    QHash<const THourvaneClient*, TEntry> fCache;
};
