#pragma once

#include "core/model/HourvaneList.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class THourvane;
class THourvaneClientList;
class TTreeFilerNode;

// How a client is shown in lists: which of number (N), name (M) and contact (C) appear.
enum THourvaneClientDisplayMode : uint8_t
{
    cdmNumberName,
    cdmNumberNameContact,
    cdmNameContact,
    cdmContactName
};

THourvaneClientDisplayMode ClientDisplayModeFromOrdinal(int32_t ordinal);

// One step of a number counter over a text: from the last character leftwards, characters
// that are not decimal digits are passed over, a digit below 9 goes up by one and the step
// ends, a 9 becomes 0 and the carry moves left. When the carry leaves the leftmost digit
// (every digit was a 9) the digits stay all 0 unless Widen is set, in which case a "1" goes
// in front of the leftmost digit (99 -> 100, A-99 -> A-100); a text without any digit then
// gets a "1" appended. Without Widen a text without digits comes back unchanged.
QString IncrementNumberText(const QString& text, bool widen);

// The customer a project works for and an invoice is addressed to. Projects and invoices
// refer to it by Number; an invoice keeps its own copy besides.
class THourvaneClient
{
public:
    THourvaneClient() = default;
    THourvaneClient(const THourvaneClient&) = delete;
    THourvaneClient& operator=(const THourvaneClient&) = delete;

    // The setters take their text by value: a reader that made a string moves it in. A text
    // that changes is told as a change of the list (ClientsChanged) while the client is in the
    // root's list; one written again as it was changes nothing.
    const QString& Name() const { return fName; }
    void SetName(QString value) { SetText(fName, std::move(value)); }
    const QString& Information() const { return fInformation; }
    void SetInformation(QString value) { SetText(fInformation, std::move(value)); }
    const QString& Postal() const { return fPostal; }
    void SetPostal(QString value) { SetText(fPostal, std::move(value)); }
    const QString& Telephone2() const { return fTelephone2; }
    void SetTelephone2(QString value) { SetText(fTelephone2, std::move(value)); }
    const QString& Email() const { return fEmail; }
    void SetEmail(QString value) { SetText(fEmail, std::move(value)); }
    const QString& Telephone1() const { return fTelephone1; }
    void SetTelephone1(QString value) { SetText(fTelephone1, std::move(value)); }
    const QString& State() const { return fState; }
    void SetState(QString value) { SetText(fState, std::move(value)); }
    const QString& Number() const { return fNumber; }
    // A direct write (the client import uses it); the list's number lookup is rebuilt.
    void SetNumber(QString value);
    const QString& City() const { return fCity; }
    void SetCity(QString value) { SetText(fCity, std::move(value)); }
    const QString& Address() const { return fAddress; }
    void SetAddress(QString value) { SetText(fAddress, std::move(value)); }
    const QString& Contact() const { return fContact; }
    void SetContact(QString value) { SetText(fContact, std::move(value)); }
    // Position in the list when the client was added (not updated on removal).
    int32_t Index() const { return fIndex; }
    const QString& TaxNumber() const { return fTaxNumber; }
    void SetTaxNumber(QString value) { SetText(fTaxNumber, std::move(value)); }

    // The list that holds the client; null for a copy kept by an invoice.
    THourvaneClientList* List() const { return fList; }

    // By the display mode of the client's list (of the root's list for a copy).
    QString DisplayText() const;
    QString DisplayText(THourvaneClientDisplayMode mode) const;

    // The twelve texts, not Index.
    void Assign(const THourvaneClient& source);
    // Renumbers the client, its projects and its open invoices (closed invoices keep the
    // old number with their copy). True when the number is the current one; false, changing
    // nothing, for an empty or taken number and for a client outside a list.
    bool ChangeClientNumber(const QString& newNumber);

    void WriteToFiler(TTreeFilerNode& filer) const;
    // Every key defaults to the value the client already has.
    void ReadFromFiler(TTreeFilerNode& filer);

    bool operator==(const THourvaneClient& other) const;

    // Unique to this client object among all made while the program runs; with Revision,
    // which counts every write of a text, it tells whoever keeps something made of the texts
    // (the clients page's filter) whether that still holds.
    uint64_t Serial() const { return fSerial; }
    uint64_t Revision() const { return fRevision; }

private:
    friend class THourvaneClientList;

    // Counts a write of a text, here and on the list that holds the client.
    inline void TextsChanged();
    // The number written and the list's lookup by number dropped, nobody told: whoever tells
    // afterwards lets its listeners find the client under the new number.
    void StoreNumber(QString value);
    // Stores a text and counts it when it differs from the one held.
    void SetText(QString& field, QString value)
    {
        if (AssignChanged(field, std::move(value)))
            TextsChanged();
    }

    QString fName;
    QString fInformation;
    QString fPostal;
    QString fTelephone2;
    QString fEmail;
    QString fTelephone1;
    QString fState;
    QString fNumber;
    QString fCity;
    QString fAddress;
    QString fContact;
    int32_t fIndex = 0;
    QString fTaxNumber;
    THourvaneClientList* fList = nullptr;
    uint64_t fSerial = NewSerial();
    uint64_t fRevision = 0;

    static uint64_t NewSerial();
};

// The root's clients, owned, with the lookup by number (exact texts; where an older file
// left two clients with one number, the first in list order wins).
class THourvaneClientList
{
public:
    explicit THourvaneClientList(THourvane* hourvane = nullptr) : fHourvane(hourvane) {}
    ~THourvaneClientList();
    THourvaneClientList(const THourvaneClientList&) = delete;
    THourvaneClientList& operator=(const THourvaneClientList&) = delete;

    THourvane* Hourvane() const { return fHourvane; }
    // For a list moved to another root.
    void SetHourvane(THourvane* hourvane) { fHourvane = hourvane; }

    THourvaneClientDisplayMode DisplayMode() const { return fDisplayMode; }
    void SetDisplayMode(THourvaneClientDisplayMode value);

    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside the list.
    THourvaneClient* GetClient(int index) const;
    THourvaneClient* Clients(int index) const { return GetClient(index); }
    THourvaneClient* operator[](int index) const { return GetClient(index); }
    int IndexOf(const THourvaneClient* client) const;

    // An empty client without a number.
    THourvaneClient* Add();
    // Add with the next free number.
    THourvaneClient* AddNew();
    // Null for an empty number and for a number no client has.
    THourvaneClient* GetClientByNumber(const QString& number) const;
    THourvaneClient* ByNumber(const QString& number) const { return GetClientByNumber(number); }
    // The number after the last client's number that no client has: "000001" for a list
    // without numbers.
    QString NextClientNumber() const;
    // False, changing nothing, while a closed invoice names the client. Otherwise its
    // projects and open invoices lose the number and the client is freed.
    bool DeleteClient(THourvaneClient* client);
    // Takes the client out without freeing it.
    std::unique_ptr<THourvaneClient> Extract(THourvaneClient* client);
    void Clear();

    // "Client[i]" children, then "DisplayMode".
    void WriteToFiler(TTreeFilerNode& filer) const;
    // Empties the list first; clients read without a number are numbered in list order.
    void ReadFromFiler(TTreeFilerNode& filer);

    // The number lookup is rebuilt on its next use.
    void InvalidateIndex() { fIndexBuilt = false; }

    // Unique to this list object, as a client's serial is; with Revision, which counts every
    // client added or taken out and every write of a client's text, it tells whoever keeps
    // something made of the whole list whether that still holds without visiting each client.
    uint64_t Serial() const { return fSerial; }
    uint64_t Revision() const { return fRevision; }

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    friend class THourvaneClient;

    void CheckIndex() const;
    // Counted, and ClientsChanged on the root's events while this is the root's list.
    void Changed();
    // A client's text was written: ClientsChanged as for the list.
    void Announce() const;

    THourvane* fHourvane;
    std::vector<std::unique_ptr<THourvaneClient>> fItems;
    mutable QHash<QString, THourvaneClient*> fIndex;
    mutable bool fIndexBuilt = false;
    THourvaneClientDisplayMode fDisplayMode = cdmNumberName;
    uint64_t fSerial = THourvaneClient::NewSerial();
    uint64_t fRevision = 0;
};

inline void THourvaneClient::TextsChanged()
{
    ++fRevision;
    if (fList) {
        ++fList->fRevision;
        fList->Announce();
    }
}
