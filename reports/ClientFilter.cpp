#include "reports/ClientFilter.h"

#include "core/model/HourvaneClient.h"
#include "reports/RichText.h"

#include <QHash>
#include <QStringMatcher>
#include <QThread>
#include <algorithm>
#include <exception>
#include <thread>

namespace {

// Between two runs; a filter holding it is sought run by run.
constexpr char16_t Separator = u'\0';

} // namespace

bool TClientFilter::Unchanged(const TEntry& entry, const THourvaneClient& client)
{
    // The serial names the client object, the revision its texts: a client freed and another
    // made at its address has another serial.
    return entry.Serial == client.Serial() && entry.Revision == client.Revision();
}

void TClientFilter::Refresh(const THourvaneClientList& clients)
{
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
    QString text;
    text.reserve(fText.size() + 64);
    for (const auto& client : clients) {
        TEntry& entry = entries.emplace_back();
        entry.Client = client.get();
        entry.Start = text.size();
        const auto old = before.constFind(client.get());
        if (old != before.cend() && Unchanged(fEntries[*old], *client)) {
            const TEntry& kept = fEntries[*old];
            text += QStringView(fText).mid(kept.Start, kept.Length);
        } else {
            const THourvaneClient& c = *client;
            QString run = c.Information().isEmpty() ? QString() : DecompressString(c.Information());
            for (const QString* field :
                 {&c.Number(), &c.Name(), &c.Contact(), &c.Address(), &c.Postal(), &c.City(),
                  &c.State(), &c.Email(), &c.Telephone1(), &c.Telephone2()})
                run += *field;
            text += run.toLower();
        }
        entry.Serial = client->Serial();
        entry.Revision = client->Revision();
        entry.Length = text.size() - entry.Start;
        text += QChar(Separator);
    }
    fEntries = std::move(entries);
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
    const QStringView text(fText);
    if (key.contains(QChar(Separator))) {
        for (size_t i = 0; i < fEntries.size(); ++i)
            if (text.mid(fEntries[i].Start, fEntries[i].Length).contains(key))
                result.push_back(fEntries[i].Client);
        return result;
    }
    // One search over the runs, its matcher made once: a word most clients hold hits every
    // run. A long text is searched in parts on worker threads, the parts' hits joined in order.
    const QStringMatcher matcher(key);
    constexpr qsizetype CharsPerPart = 2 * 1024 * 1024;
    const int parts = static_cast<int>(std::clamp<qsizetype>(
        fText.size() / CharsPerPart, 1, std::max(1, QThread::idealThreadCount())));
    std::vector<std::vector<THourvaneClient*>> found(static_cast<size_t>(parts));
    const auto search = [&](int part) {
        const size_t first =
            fEntries.size() * static_cast<size_t>(part) / static_cast<size_t>(parts);
        const size_t last =
            fEntries.size() * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        if (first >= last)
            return;
        // The part's own runs: a hit past its last run's end belongs to the next part.
        const QStringView runs = text.left(fEntries[last - 1].Start + fEntries[last - 1].Length);
        std::vector<THourvaneClient*>& hits = found[static_cast<size_t>(part)];
        size_t i = first;
        qsizetype from = fEntries[first].Start;
        while (i < last) {
            const qsizetype hit = matcher.indexIn(runs, from);
            if (hit < 0)
                break;
            while (fEntries[i].Start + fEntries[i].Length < hit)
                ++i;
            hits.push_back(fEntries[i].Client);
            from = fEntries[i].Start + fEntries[i].Length + 1;
            ++i;
        }
    };
    if (parts == 1) {
        search(0);
        return std::move(found[0]);
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    const auto guarded = [&](int part) {
        try {
            search(part);
        } catch (...) {
            errors[static_cast<size_t>(part)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<size_t>(parts - 1));
        for (int part = 1; part < parts; ++part)
            workers.emplace_back(guarded, part);
        guarded(0);
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    for (const auto& hits : found)
        result.insert(result.end(), hits.begin(), hits.end());
    return result;
}
