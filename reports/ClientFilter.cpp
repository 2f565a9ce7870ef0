#include "reports/ClientFilter.h"

#include "core/model/HourvaneClient.h"
#include "reports/RichText.h"

#include <QByteArrayView>
#include <QHash>
#include <cstring>

namespace {

// Between two runs; a filter holding it is sought run by run.
constexpr char Separator = '\0';

} // namespace

bool TClientFilter::Unchanged(const TEntry& entry, const THourvaneClient& client)
{
    // The serial names the client object, the revision its texts: a client freed and another
    // made at its address has another serial.
    return entry.Serial == client.Serial() && entry.Revision == client.Revision();
}

void TClientFilter::Refresh(const THourvaneClientList& clients)
{
    // Nothing of the list changed: no client is visited (a long list's clients are spread
    // over more memory than the caches hold, where the runs are one text).
    if (clients.Serial() == fListSerial && clients.Revision() == fListRevision)
        return;
    fListSerial = clients.Serial();
    fListRevision = clients.Revision();
    const auto count = static_cast<size_t>(clients.Count());
    if (fEntries.size() == count) {
        bool same = true;
        size_t i = 0;
        for (auto it = clients.begin(); it != clients.end() && same; ++it, ++i)
            same = Unchanged(fEntries[i], **it);
        if (same)
            return;
    }
    // Made again in list order; a client whose texts are as they were keeps its run.
    QHash<const THourvaneClient*, size_t> before;
    before.reserve(static_cast<qsizetype>(fEntries.size()));
    for (size_t i = 0; i < fEntries.size(); ++i)
        before.insert(fEntries[i].Client, i);
    std::vector<TEntry> entries;
    entries.reserve(count);
    QByteArray text;
    text.reserve(fText.size() + 64);
    for (const auto& client : clients) {
        TEntry& entry = entries.emplace_back();
        entry.Client = client.get();
        entry.Start = text.size();
        const auto old = before.constFind(client.get());
        if (old != before.cend() && Unchanged(fEntries[*old], *client)) {
            const TEntry& kept = fEntries[*old];
            text += QByteArrayView(fText).sliced(kept.Start, kept.Length);
        } else {
            const THourvaneClient& c = *client;
            QString run = c.Information().isEmpty() ? QString() : DecompressString(c.Information());
            for (const QString* field :
                 {&c.Number(), &c.Name(), &c.Contact(), &c.Address(), &c.Postal(), &c.City(),
                  &c.State(), &c.Email(), &c.Telephone1(), &c.Telephone2()})
                run += *field;
            text += run.toLower().toUtf8();
        }
        entry.Serial = client->Serial();
        entry.Revision = client->Revision();
        entry.Length = text.size() - entry.Start;
        text += Separator;
    }
    fEntries = std::move(entries);
    fEnds.resize(fEntries.size());
    for (size_t i = 0; i < fEntries.size(); ++i)
        fEnds[i] = fEntries[i].Start + fEntries[i].Length;
    fText = std::move(text);
}

std::vector<THourvaneClient*> TClientFilter::Match(const THourvaneClientList& clients,
                                                   const QString& filter)
{
    std::vector<THourvaneClient*> result;
    const QString key = filter.toLower();
    if (key.isEmpty()) {
        result.reserve(static_cast<size_t>(clients.Count()));
        for (const auto& client : clients)
            result.push_back(client.get());
        return result;
    }
    Refresh(clients);
    // Searched as UTF-8: a whole character of the filter only ever matches whole characters
    // of the text, and the text is half the size it is as UTF-16.
    const QByteArray bytes = key.toUtf8();
    const QByteArrayView needle(bytes);
    if (key.contains(QChar(Separator))) {
        for (const TEntry& entry : fEntries)
            if (QByteArrayView(fText).sliced(entry.Start, entry.Length).contains(needle))
                result.push_back(entry.Client);
        return result;
    }
    // One search from end to end over the runs: a word most clients hold hits every run, and
    // the search goes on after the run of each hit. glibc's memmem scans with vector
    // instructions and stays linear for any filter.
    const char* const text = fText.constData();
    const qsizetype size = fText.size();
    qsizetype from = 0;
    size_t i = 0;
    while (i < fEntries.size()) {
        const void* found = memmem(text + from, static_cast<size_t>(size - from), needle.data(),
                                   static_cast<size_t>(needle.size()));
        if (!found)
            break;
        const qsizetype hit = static_cast<const char*>(found) - text;
        while (fEnds[i] < hit)
            ++i;
        result.push_back(fEntries[i].Client);
        from = fEnds[i] + 1;
        ++i;
    }
    return result;
}
