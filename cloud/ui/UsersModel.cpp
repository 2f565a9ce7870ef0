/*
 * Turns the cloud's JSON reply into plain group and user records and picks which users a grid
 * shows. ReadUsersReply fills the records and builds each user's search key; FilterUsers later
 * matches its search text against that key alone. Neither function keeps state: the caller owns
 * the lists, and shown rows refer back to users by position.
 */
#include "cloud/ui/UsersModel.h"

#include "cloud/JSON.h"

#include <algorithm>

namespace {

TCloudGroup ReadGroup(const TJSON& js)
{
    TCloudGroup group;
    group.ID = js.ReadInteger(QStringLiteral("ID"), 0);
    group.Name = js.ReadString(QStringLiteral("Name"), QString());
    group.Color = static_cast<TColor>(js.ReadInteger(QStringLiteral("color"), 0xFFFFFF));
    group.MaxUsers = js.ReadInteger(QStringLiteral("maxUsers"), 0);
    group.Owner = js.ReadString(QStringLiteral("owner"), QStringLiteral("(unknown)"));
    return group;
}

} // namespace

TUsersReply ReadUsersReply(const TJSON* reply)
{
    TUsersReply out;
    if (!reply || reply->Kind() != vkObject)
        return out;
    out.Ok = true;
    // Member names are compared ignoring case: "users" is the "Users" array.
    out.HasUsers = reply->HasValue(QStringLiteral("users"));
    // The presence of a "Groups" array, even an empty one, sets PowerAdmin. Otherwise a single
    // "Group" object is taken; the default of -1 makes one without an ID fail the test.
    if (const TJSON* groups = reply->Find(QStringLiteral("Groups"));
        groups && groups->Kind() == vkArray) {
        out.PowerAdmin = true;
        out.Groups.reserve(static_cast<size_t>(groups->Count()));
        for (int i = 0; i < groups->Count(); ++i)
            out.Groups.push_back(ReadGroup(groups->Item(i)));
    } else if (const TJSON* group = reply->Find(QStringLiteral("Group"));
               group && group->Kind() == vkObject &&
               group->ReadInteger(QStringLiteral("ID"), -1) >= 0) {
        out.Groups.push_back(ReadGroup(*group));
    }
    // A group 0 of the reply would stand for the users without a group, which the page keeps.
    out.Groups.erase(std::remove_if(out.Groups.begin(), out.Groups.end(),
                                    [](const TCloudGroup& g) { return g.ID == 0; }),
                     out.Groups.end());
    if (const TJSON* users = reply->Find(QStringLiteral("Users")); users && users->Count() > 0) {
        out.Users.reserve(static_cast<size_t>(users->Count()));
        for (int i = 0; i < users->Count(); ++i) {
            const TJSON& js = users->Item(i);
            TCloudUser user;
            user.ID = js.ReadInteger(QStringLiteral("ID"), 0);
            user.Email = js.ReadString(QStringLiteral("email"), QString());
            // Both addresses start equal, so a difference can only come from a later change.
            user.NewEmail = user.Email;
            user.Name = js.ReadString(QStringLiteral("name"), QString());
            user.Status = js.ReadInteger(QStringLiteral("status"), 0);
            user.Role = js.ReadInteger(QStringLiteral("role"), 0);
            user.LastLogin = js.ReadString(QStringLiteral("lastlogin"), QString());
            user.Group = js.ReadInteger(QStringLiteral("groupID"), 0);
            user.norecords = js.ReadInteger(QStringLiteral("norecords"), 0);
            user.notransactions = js.ReadInteger(QStringLiteral("notransactions"), 0);
            user.datatransfer = js.ReadInt64(QStringLiteral("datatransfer"), 0);
            user.Revoked = js.ReadInteger(QStringLiteral("revoked"), 0);
            user.UpdateSearchKey();
            out.Users.push_back(std::move(user));
        }
    }
    return out;
}

// The tests combine: a user must pass each one that is set, while an empty group list or search
// text lets everyone through. The order of the input is kept.
std::vector<TShownUser> FilterUsers(const std::vector<TCloudUser>& users, const TUserFilter& filter)
{
    std::vector<TShownUser> shown;
    const QString search = filter.Search.toLower();
    int number = 0;
    for (size_t i = 0; i < users.size(); ++i) {
        const TCloudUser& user = users[i];
        if (!filter.CheckedGroups.empty() &&
            std::find(filter.CheckedGroups.begin(), filter.CheckedGroups.end(), user.Group) ==
                filter.CheckedGroups.end())
            continue;
        if (!search.isEmpty() && !user.SearchKey.contains(search))
            continue;
        if (filter.HideInactive && !user.Active())
            continue;
        TShownUser row;
        // The position in the full list, not among the shown rows, so it is valid only while that
        // list keeps its order.
        row.Index = static_cast<int>(i);
        // Revoked is tested first, so such a user gets "X" and uses up no number. Shown users that
        // are active, revoked, active get "1", "X", "2"; one neither revoked nor active is given
        // no number. Filtered-out users are not counted, so numbers change with the filter.
        if (user.Revoked == 1)
            row.Nr = QStringLiteral("X");
        else if (user.Active())
            row.Nr = QString::number(++number);
        shown.push_back(std::move(row));
    }
    return shown;
}
