#pragma once

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneProject.h"
#include "platform/Color.h"

#include <QString>
#include <cstdint>
#include <tuple>

class TTreeFilerNode;

enum THourvaneConnectionMode : uint8_t
{
    cmNoCloud,
    cmDisconnected,
    cmConnected,
    cmDisconnectedByError
};
enum THourvaneBackupInterval : uint8_t
{
    pbiHour,
    pbiDay,
    pbiWeek,
    pbiMonth,
    pbiNone
};

// The user's options that the data file keeps at its root. Copied whole when a load is
// adopted, so that no option can be left behind; the defaults, keys and ranges are in
// RootOptionTable.
struct THourvaneOptions
{
    // The defaults of the table.
    THourvaneOptions();

    uint32_t UserHash{};
    uint32_t LastID{};
    bool ShowPrices{};
    bool ShowProjectPrices{};
    TJvDesktopAlertPosition PopupPosition{};
    int32_t DefaultDuration{};
    int32_t MinimumDuration{};
    int32_t MinimumSyncInterval{};
    int32_t ReminderInterval{};
    int32_t IdleReminderTimeOut{};
    TColor InactiveTimerColor{};
    bool ResetInactiveTimerColor{};
    QString Currency;
    bool KeepDuration{};
    THourvanePeriodType ReportPeriod{};
    int32_t DecimalResolution{};
    bool InformProjectUsers{};
    bool StartDefaultTask{};
    int32_t GridFontSize{};
    QString GridFontName;
    THourvaneSortMode SortMode{};
    THourvaneBackupInterval BackupInterval{};
    QString CloudEmail;
    QString CloudPassword;
    int32_t CloudUserID{};
    THourvaneConnectionMode CloudConnectionMode{};
    // Not stored. The file left the password to the keyring and the keyring gave none: the
    // password is empty this run and the cloud stays shut, while a save writes back the mode
    // read and leaves the keyring as it is. A new e-mail or password ends it.
    bool CloudPasswordUnavailable{};

    bool operator==(const THourvaneOptions&) const = default;
};

// Where the writer puts an option among the root's other keys: the stored order is part of
// the file's bytes.
enum THourvaneOptionPlace : uint8_t
{
    opBeforeLists, // before the task, status, project, invoice, client and report lists
    opAfterLists,  // after the lists, before the popup placement
    opAfterPopup   // after the popup placement
};

// One option of the root: its key, its member and its default. Max caps the ordinal a file
// may give an enumeration. OldKey is the key of an older version: read when Key is missing,
// never written, and removed on a save. Read and Write replace the plain stored form.
template <class T> struct THourvaneOption
{
    using TValue = T;
    using TReader = T (*)(TTreeFilerNode& filer, const THourvaneOption& option,
                          const THourvaneOptions& options);
    using TWriter = void (*)(TTreeFilerNode& filer, const THourvaneOption& option, const T& value);

    const char* Key;
    T THourvaneOptions::*Member;
    T Default;
    THourvaneOptionPlace Place;
    T Max{};
    const char* OldKey = nullptr;
    TReader Read = nullptr;
    TWriter Write = nullptr;
};

// The stored forms that differ from the plain one of their type.
struct THourvaneOptionForms
{
    // "$" and at least four upper-case hexadecimal digits; read also in decimal.
    static uint32_t ReadHex(TTreeFilerNode& filer, const THourvaneOption<uint32_t>& option,
                            const THourvaneOptions& options);
    static void WriteHex(TTreeFilerNode& filer, const THourvaneOption<uint32_t>& option,
                         const uint32_t& value);
    // As ReadHex, but 0 when the file gives no user: the reader then draws a new one.
    static uint32_t ReadUser(TTreeFilerNode& filer, const THourvaneOption<uint32_t>& option,
                             const THourvaneOptions& options);
    // Stored encrypted; older files hold it in the clear under the old key.
    static QString ReadPassword(TTreeFilerNode& filer, const THourvaneOption<QString>& option,
                                const THourvaneOptions& options);
    static void WritePassword(TTreeFilerNode& filer, const THourvaneOption<QString>& option,
                              const QString& value);
    // Older files stored the opposite under the old key.
    static bool ReadKeepDuration(TTreeFilerNode& filer, const THourvaneOption<bool>& option,
                                 const THourvaneOptions& options);
    // Without the key: no cloud without an e-mail and a password, else what the old key says.
    static THourvaneConnectionMode
    ReadConnectionMode(TTreeFilerNode& filer,
                       const THourvaneOption<THourvaneConnectionMode>& option,
                       const THourvaneOptions& options);
};

// Every option of the root, in the order of the stored keys. The writer, the reader and the
// defaults all walk it.
inline const auto& RootOptionTable()
{
    using F = THourvaneOptionForms;
    using O = THourvaneOptions;
    static const auto table = std::tuple{
        THourvaneOption<uint32_t>{"User", &O::UserHash, 0, opBeforeLists, 0, nullptr, &F::ReadUser,
                                  &F::WriteHex},
        THourvaneOption<uint32_t>{"Last", &O::LastID, 0, opBeforeLists, 0, nullptr, &F::ReadHex,
                                  &F::WriteHex},
        THourvaneOption<bool>{"ShowPrices", &O::ShowPrices, false, opAfterLists},
        THourvaneOption<bool>{"ShowProjectPrices", &O::ShowProjectPrices, false, opAfterLists},
        THourvaneOption<TJvDesktopAlertPosition>{"PopupPosition", &O::PopupPosition, dapBottomRight,
                                                 opAfterLists, dapActiveFormBottomRight},
        THourvaneOption<int32_t>{"DefaultDuration", &O::DefaultDuration, 60, opAfterLists},
        THourvaneOption<int32_t>{"MinimumDuration", &O::MinimumDuration, 1, opAfterLists},
        THourvaneOption<int32_t>{"MinimumSyncInterval", &O::MinimumSyncInterval, 1, opAfterLists},
        THourvaneOption<int32_t>{"ReminderInterval", &O::ReminderInterval, 0, opAfterLists},
        THourvaneOption<int32_t>{"IdleReminderTimeOut", &O::IdleReminderTimeOut, 5, opAfterLists},
        THourvaneOption<TColor>{"InactiveTimerColor", &O::InactiveTimerColor, 0x00F5F5F5,
                                opAfterLists},
        THourvaneOption<bool>{"ResetInactiveTimerColor", &O::ResetInactiveTimerColor, true,
                              opAfterLists},
        THourvaneOption<QString>{"Currency", &O::Currency, QString(), opAfterLists},
        THourvaneOption<bool>{"KeepDuration", &O::KeepDuration, false, opAfterLists, false,
                              "KeepOutTime", &F::ReadKeepDuration},
        THourvaneOption<THourvanePeriodType>{"ReportPeriod", &O::ReportPeriod, ptpNone,
                                             opAfterLists, ptYear},
        THourvaneOption<int32_t>{"DecimalResolution", &O::DecimalResolution, 2, opAfterLists},
        THourvaneOption<bool>{"InformProjectUsers", &O::InformProjectUsers, true, opAfterLists},
        THourvaneOption<bool>{"StartDefaultTask", &O::StartDefaultTask, false, opAfterLists},
        THourvaneOption<int32_t>{"GridFontSize", &O::GridFontSize, 0, opAfterLists},
        THourvaneOption<QString>{"GridFontName", &O::GridFontName, QString(), opAfterLists},
        THourvaneOption<THourvaneSortMode>{"SortMode", &O::SortMode, smNone, opAfterLists, smTime},
        THourvaneOption<THourvaneBackupInterval>{"BackupInterval", &O::BackupInterval, pbiDay,
                                                 opAfterPopup, pbiNone},
        THourvaneOption<QString>{"CloudEmail", &O::CloudEmail, QString(), opAfterPopup},
        THourvaneOption<QString>{"CloudHash", &O::CloudPassword, QString(), opAfterPopup, QString(),
                                 "CloudPassword", &F::ReadPassword, &F::WritePassword},
        THourvaneOption<int32_t>{"CloudUserID", &O::CloudUserID, 0, opAfterPopup},
        // Read after the e-mail and the password: a file without it derives it from them.
        THourvaneOption<THourvaneConnectionMode>{"CloudConnectionMode", &O::CloudConnectionMode,
                                                 cmNoCloud, opAfterPopup, cmDisconnectedByError,
                                                 "CloudConnectionAllowed", &F::ReadConnectionMode},
    };
    return table;
}

// Runs Visit on every option of the table, in order.
template <class F> void ForEachRootOption(F&& visit)
{
    std::apply([&](const auto&... option) { (visit(option), ...); }, RootOptionTable());
}

// The options of one place, into the root node.
void WriteRootOptions(TTreeFilerNode& filer, const THourvaneOptions& options,
                      THourvaneOptionPlace place);
// Removes the keys of older versions; the clear password above all must not survive a save
// into a tree that still holds it.
void RemoveOldRootOptionKeys(TTreeFilerNode& filer);
// Every option from the root node; a missing key keeps the value Options holds. A UserHash
// of 0 means the file gave none. A value that is no number raises. An empty "CloudHash" with
// an e-mail asks the keyring for the password.
void ReadRootOptions(TTreeFilerNode& filer, THourvaneOptions& options);
