#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class THourvaneClient;
class THourvaneClientList;

// The clients page's text filter: a client is kept when the filter, lower-cased, occurs in the
// lower-cased run of its information as plain text, number, name, contact, address, postal
// code, city, state, e-mail and both telephones, joined without separators (so a text that
// spans two fields finds it, never one that spans two clients). Each client's run is kept until
// one of its texts changes: the information is inflated once, not at every keystroke, and a
// list that did not change is not walked at all.
// Information that cannot be read counts as empty.
class TClientFilter
{
public:
    // The clients that match, in list order; every client for an empty filter.
    std::vector<THourvaneClient*> Match(const THourvaneClientList& clients, const QString& filter);

private:
    // A client's run: the client's serial and revision it was made at, and where it lies in
    // fText. Small, so a check of many unchanged clients reads little.
    struct TEntry
    {
        THourvaneClient* Client = nullptr;
        uint64_t Serial = 0;
        uint64_t Revision = 0;
        qsizetype Start = 0;
        qsizetype Length = 0;
    };
    // The runs of the clients in list order, made again where a client or its texts changed.
    void Refresh(const THourvaneClientList& clients);
    static bool Unchanged(const TEntry& entry, const THourvaneClient& client);

    // The list the runs were made of, as it was then.
    uint64_t fListSerial = 0;
    uint64_t fListRevision = 0;
    std::vector<TEntry> fEntries;
    // Where each run ends, apart: a search that finds few clients passes over many runs and
    // reads eight bytes of each, not a whole entry.
    std::vector<qsizetype> fEnds;
    // Every run as UTF-8, each followed by a 0: one text searched from end to end, in which no
    // hit runs from one client into the next.
    QByteArray fText;
};
