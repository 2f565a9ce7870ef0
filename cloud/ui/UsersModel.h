#pragma once

#include "platform/Color.h"

#include <QString>
#include <cstdint>
#include <vector>

class TJSON;

// The users and groups of a cloud account as the users page holds them, without widgets: the
// reply of "listGroups" read whole, the filter of the users grid and the statistics per group.

// A group of users. Id 0 is the entry of the users without a group.
struct TCloudGroup
{
    int32_t ID = 0;
    QString Name;
    TColor Color = clWhite;
    // Negative marks an inactive group.
    int32_t MaxUsers = 0;
    // Sums over the group's users shown last.
    int32_t ActiveUsers = 0;
    int64_t TotalTransfer = 0;
    int32_t norecords = 0;
    int32_t notransactions = 0;
    QString Owner;
    // The users grid's row tints and the Group cell's text, worked out once per fill.
    TColor OddTint = 0xFDFDFD;
    TColor EvenTint = 0xFAFAFA;
    TColor TextOn = clBlack;
    // Edited here (name, maximum or colour) and not saved yet.
    bool Changed = false;
};

// A user of the account. The editable fields hold the edited values until the next load.
struct TCloudUser
{
    int32_t ID = 0;
    // As loaded: the service finds the user by it.
    QString Email;
    // As edited; equal to Email until the address is changed.
    QString NewEmail;
    QString Name;
    // Empty, or a new password typed by the administrator and not saved yet.
    QString Password;
    // Flags; bit 0: active.
    int32_t Status = 0;
    int32_t Role = 0;
    // As received.
    QString LastLogin;
    int32_t norecords = 0;
    int32_t notransactions = 0;
    int64_t datatransfer = 0;
    int32_t Group = 0;
    // 1: revoked.
    int32_t Revoked = 0;
    bool Changed = false;
    // Name followed by the e-mail, in lower case: what the search looks in.
    QString SearchKey;

    bool Active() const { return (Status & 1) != 0; }
    void UpdateSearchKey() { SearchKey = (Name + NewEmail).toLower(); }
};

// What a "listGroups" reply says. Ok is false for no reply or a number.
struct TUsersReply
{
    bool Ok = false;
    // The reply carried the users: the page shows its panel.
    bool HasUsers = false;
    // The reply carried the list of all groups.
    bool PowerAdmin = false;
    // Without the entry 0.
    std::vector<TCloudGroup> Groups;
    std::vector<TCloudUser> Users;
};
TUsersReply ReadUsersReply(const TJSON* reply);

// What the users grid shows.
struct TUserFilter
{
    // Empty: every group.
    std::vector<int32_t> CheckedGroups;
    // Compared ignoring case with the name followed directly by the e-mail.
    QString Search;
    bool HideInactive = false;
};

// One shown user: its index in the list and its Nr text ("X" for a revoked user, else a running
// number over the active users shown, else empty).
struct TShownUser
{
    int Index = 0;
    QString Nr;
};
std::vector<TShownUser> FilterUsers(const std::vector<TCloudUser>& users,
                                    const TUserFilter& filter);

// The kb the page shows for a number of bytes.
inline double KiloBytes(int64_t bytes)
{
    return static_cast<double>(bytes) / 1024.0;
}

// The users grid's tints: a group's colour with the luminance of an odd or an even row, on the
// 0..240 scale.
constexpr int OddRowLuminance = 230;
constexpr int EvenRowLuminance = 227;
constexpr TColor OddRowColor = 0xFDFDFD;
constexpr TColor EvenRowColor = 0xFAFAFA;
