#include "reports/ClientFilter.h"

#include "core/model/HourvaneClient.h"
#include "reports/RichText.h"

const QString& TClientFilter::SearchText(const THourvaneClient& client)
{
    // The client's own texts, not copies: a check of an unchanged client touches no counter.
    const QString* const fields[FieldCount] = {
        &client.Information(), &client.Number(),     &client.Name(),      &client.Contact(),
        &client.Address(),     &client.Postal(),     &client.City(),      &client.State(),
        &client.Email(),       &client.Telephone1(), &client.Telephone2()};
    auto it = fCache.find(&client);
    if (it != fCache.end()) {
        // The entry holds the texts it was made of, so an unchanged text still shares their
        // buffer: comparing buffers is enough, and a client freed and another made at its
        // address has texts of its own.
        bool same = true;
        for (int i = 0; i < FieldCount && same; ++i)
            same = fields[i]->constData() == it->Fields[i].constData() &&
                   fields[i]->size() == it->Fields[i].size();
        if (same)
            return it->Text;
    } else {
        it = fCache.insert(&client, TEntry());
    }
    QString text = fields[0]->isEmpty() ? QString() : DecompressString(*fields[0]);
    qsizetype size = text.size();
    for (int i = 1; i < FieldCount; ++i)
        size += fields[i]->size();
    text.reserve(size);
    for (int i = 1; i < FieldCount; ++i)
        text += *fields[i];
    it->Text = text.toLower();
    for (int i = 0; i < FieldCount; ++i)
        it->Fields[static_cast<size_t>(i)] = *fields[i];
    return it->Text;
}

std::vector<THourvaneClient*> TClientFilter::Match(const THourvaneClientList& clients,
                                                   const QString& filter)
{
    std::vector<THourvaneClient*> result;
    result.reserve(static_cast<size_t>(clients.Count()));
    // Entries of clients gone are dropped once they would double the cache.
    if (fCache.size() > 2 * static_cast<qsizetype>(clients.Count()) + 64)
        fCache.clear();
    const QString key = filter.toLower();
    for (const auto& client : clients)
        if (key.isEmpty() || SearchText(*client).contains(key))
            result.push_back(client.get());
    return result;
}
