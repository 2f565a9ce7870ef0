/*
 * Gives the program's transfers their common libcurl set-up: one function runs the global
 * initialisation a single time, the other puts the basic options on a handle, to which the caller
 * then adds its own.
 */
#include "core/services/MervoCurl.h"

#include <curl/curl.h>
#include <mutex>

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyCurlBasics(CURL* curl, const QByteArray& caFile, const TCurlTimeouts& timeouts)
{
    // Otherwise libcurl may time out name lookups with a signal, which does not suit a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.ConnectMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.StallSeconds);
    // With 0 the option stays unset, and libcurl puts no limit on the whole call.
    if (timeouts.TotalMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.TotalMs);
}
