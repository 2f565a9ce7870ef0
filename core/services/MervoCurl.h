#pragma once

#include <QByteArray>

typedef void CURL;

// The set-up every HTTP(S) call of the program shares: libcurl initialised once, http and
// https only (redirects too), certificates always verified (against the system's authorities,
// or caFile when it is not empty), no signals, and connect and stall time-outs. Callers add
// their own options on top.
struct TCurlTimeouts
{
    long ConnectMs = 30000;
    // A transfer slower than 1 byte per second for this long has stalled.
    long StallSeconds = 60;
    // The whole call; 0: no limit.
    long TotalMs = 0;
};

void EnsureCurlInitialised();
// caFile must stay alive until the transfer is over.
void ApplyCurlBasics(CURL* curl, const QByteArray& caFile, const TCurlTimeouts& timeouts);
