#pragma once

// What the client-import fuzz program checks of one input, shared with the test that replays
// the kept seeds. The bytes are a client file read into a list that already holds clients: a
// refused file changes nothing and says why; a taken one leaves every number unique and not
// empty, and its clients written as the detailed file read back to the same clients.
// Returns null, or what went wrong.

#include "core/model/HourvaneClient.h"
#include "reports/ClientCsv.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

namespace hvfuzz {

inline void FillClientList(THourvaneClientList& clients)
{
    const char* const numbers[] = {"000001", "K-9", "ACME"};
    for (const char* number : numbers) {
        THourvaneClient* client = clients.Add();
        client->SetNumber(QString::fromLatin1(number));
        client->SetName(QStringLiteral("Client ") + QString::fromLatin1(number));
    }
}

inline const char* CheckNumbers(const THourvaneClientList& clients)
{
    QSet<QString> numbers;
    for (const auto& client : clients) {
        if (client->Number().isEmpty())
            return "a client without a number";
        if (numbers.contains(client->Number()))
            return "two clients with one number";
        numbers.insert(client->Number());
    }
    return nullptr;
}

inline const char* CheckClientImport(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        THourvaneClientList clients;
        FillClientList(clients);
        const QByteArray before = ClientsCsv(clients, true);
        TClientImport import;
        QString message;
        if (!ReadClientImport(bytes, import, message)) {
            if (message.isEmpty())
                return "a refused file gave no reason";
            if (!import.Records.empty())
                return "a refused file left records";
            if (ClientsCsv(clients, true) != before)
                return "a refused file changed the clients";
            return nullptr;
        }
        const int count = clients.Count();
        const auto made = ApplyClientImport(clients, import);
        if (clients.Count() != count + static_cast<int>(made.size()))
            return "the clients made are not the ones counted";
        if (const char* failure = CheckNumbers(clients))
            return failure;

        // What the import made reads back whole from the detailed file.
        const QByteArray written = ClientsCsv(clients, true);
        TClientImport again;
        if (!ReadClientImport(written, again, message))
            return "the detailed file of imported clients was refused";
        THourvaneClientList copy;
        ApplyClientImport(copy, again);
        if (copy.Count() != clients.Count())
            return "the detailed file read back to another number of clients";
        for (int i = 0; i < copy.Count(); ++i)
            if (!(*copy[i] == *clients[i]))
                return "the detailed file read back to other clients";
    } catch (...) {
        return "an exception left the import";
    }
    return nullptr;
}

} // namespace hvfuzz
