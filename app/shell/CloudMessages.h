#pragma once

#include <QString>
#include <cstdint>

class THourvane;

// What the service's messages do to the model, without a window.

// A project shared with the user: added under its cloud id, unless one with that id is here
// already or the connection is not allowed. Its serial, for the caller to fetch it whole in
// the background; 0 when none was added.
int64_t AddSharedProject(THourvane& root, int32_t cloudID);
// A project withdrawn from the user: every project with that cloud id is removed, except one
// with invoice items (kept, its note in Note and in its sync information) and one holding work
// the cloud never saw or the running timer (kept as an offline copy, the timer running on).
// What the balloon adds about the offline copies, or empty.
QString WithdrawProject(THourvane& root, int32_t cloudID, QString& note);
