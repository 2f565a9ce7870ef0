#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class THourvaneClient;
class THourvaneClientList;

// The clients as CSV that spreadsheets open safely and the import reads back: UTF-8 with a
// byte-order mark, ";" between fields, CR LF after each line, every field in double quotes with
// its quotes doubled. The plain form makes TABs and line breaks blanks, so each client is one
// line; the detailed form, made to be read back, keeps them inside the quotes. A field that
// starts with = + - @ or ' is led by "'", so a spreadsheet shows it as text instead of running
// it; the import takes that "'" off again.

// The columns in file order: Name .. TaxNumber (the plain form), then Number and Information.
enum TClientColumn : int
{
    ccName,
    ccContact,
    ccEmail,
    ccTelephone,
    ccTelephone2,
    ccAddress,
    ccPostal,
    ccCity,
    ccState,
    ccTaxNumber,
    ccNumber,
    ccInformation,
    ClientColumnCount
};

// "Name", "Contact", ... "Information".
extern const char* const ClientFieldNames[ClientColumnCount];

// A client's text of one column (Information as stored), not copied; an empty one for a
// column past the last.
const QString& ClientField(const THourvaneClient& client, int column);

// The file: the plain form holds Name .. TaxNumber, the detailed form also the number and the
// stored information (its line breaks left out).
QByteArray ClientsCsv(const THourvaneClientList& clients, bool detailed);

// The text a spreadsheet is safe with: "'" before = + - @ or '.
QString GuardSpreadsheetText(const QString& text);
// The text the export guarded.
QString UnguardSpreadsheetText(const QString& text);

// The stored information of an import: Base64 (blanks and line breaks aside) of a zlib stream
// that inflates within the rich-text limit to RTF. Gives the stored form (CR LF after every 76
// characters) or false with the reason.
bool CheckStoredInformation(const QString& value, QString& stored, QString* reason = nullptr);

// A client file read and checked whole before anything of it applies.
struct TClientImport
{
    // Every column of the detailed form is there: lines update the client of their number.
    bool Detailed = false;
    // Contact .. TaxNumber that the file has, in the table's order, for the question.
    QStringList FoundColumns;
    // One record per data line, by TClientColumn; Present tells the columns the file has.
    std::vector<std::array<QString, ClientColumnCount>> Records;
    std::array<bool, ClientColumnCount> Present{};
    // The detailed form: each record's number hashed as the apply looks it up, made while the
    // line was read. An import without them has them made as it applies.
    std::vector<size_t> NumberHashes;
};

// Reads a client file. False, with the message for the user, for a file the CSV reader
// refuses, one without a "Name" column, and one with a bad line (too many fields, broken
// information), named by its line and column.
bool ReadClientImport(const QByteArray& bytes, TClientImport& import, QString& message);

// Applies a read file at once (one change heard by the screens). Plain: a new client per
// record with the next free number. Detailed: the client of the record's number is updated,
// a new one made for a number no client has, the next free number for an empty one. Returns
// the clients made, in file order.
std::vector<THourvaneClient*> ApplyClientImport(THourvaneClientList& clients,
                                                const TClientImport& import);
// The same with the import given up: its texts move into the clients, none copied.
std::vector<THourvaneClient*> ApplyClientImport(THourvaneClientList& clients,
                                                TClientImport&& import);

// The message for a file without a "Name" column or that cannot be read as columns.
QString ClientImportNotValidText();
