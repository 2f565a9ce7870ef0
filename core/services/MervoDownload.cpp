/*
 * Fetches a URL with libcurl into a byte array or a file. The public calls either go through the
 * method choice, which tries a remembered method or probes for one, or name the method themselves;
 * both ways lead to a single request in Transfer. A TTransfer carries the target in and the
 * callbacks' reasons for stopping out. The outcome steers the choice: a failure may lead to
 * another method, a stop ends the download at once. The method choice and the CA file name are
 * shared by the whole process, each behind its own mutex.
 */
#include "core/services/MervoDownload.h"

#include "core/services/MervoCurl.h"

#include "platform/Registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {

const QString kMethodKey = QStringLiteral("\\Software\\Mervo");
const QString kMethodValue = QStringLiteral("Alternative");

constexpr qint64 kProgressHeartbeatMs = 1000;

std::mutex gCAFileMutex;
QString gCAFile;

// State of one request, handed to the libcurl callbacks as their user data. They run inside
// curl_easy_perform on the calling thread, so it needs no lock. Either Data or File is set;
// WriteBody looks at Data first.
struct TTransfer
{
    QByteArray* Data = nullptr;
    QFile* File = nullptr;
    const TMervoDownloadOnProgress* OnProgress = nullptr;
    QObject* Caller = nullptr;

    // These tell Transfer why a callback stopped the request; libcurl's own result would just look
    // like a network failure and let another method start.
    bool TooLarge = false;
    bool WriteFailed = false;
    bool Aborted = false;
    std::exception_ptr Error;

    curl_off_t LastReported = -1;
    qint64 LastReportMs = 0;
    QElapsedTimer Timer;
};

// Returning a number other than n makes libcurl end the transfer with an error.
size_t WriteBody(char* ptr, size_t size, size_t count, void* userData)
{
    auto* t = static_cast<TTransfer*>(userData);
    const size_t n = size * count;
    if (t->Data) {
        // Tested before appending, so the cap holds even when the server announced no length: with
        // 16777000 bytes held, a chunk of 1000 would pass 16777216 and is refused whole.
        if (static_cast<qint64>(t->Data->size()) + static_cast<qint64>(n) >
            TMervoDownload::MaxMemoryDownload) {
            t->TooLarge = true;
            return 0;
        }
        t->Data->append(ptr, static_cast<qsizetype>(n));
        return n;
    }
    if (t->File->write(ptr, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
        t->WriteFailed = true;
        return 0;
    }
    return n;
}

// Rounds to the nearest: 2 of 3 bytes give (2000 + 1) / 3 = 667. The clamp keeps the result at
// 1000 or below when more arrives than was announced.
int32_t PerMille(curl_off_t now, curl_off_t total)
{
    if (total <= 0)
        return -1;
    const curl_off_t clamped = std::min(now, total);
    return static_cast<int32_t>((clamped * 1000 + total / 2) / total);
}

// Reports when data arrived, and at least once a second so that a caller can abort a stalled
// transfer. An exception of the event must not unwind through libcurl: it is kept and raised
// once the transfer has been torn down.
int ReportProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                   curl_off_t)
{
    auto* t = static_cast<TTransfer*>(userData);
    const qint64 nowMs = t->Timer.elapsed();
    // libcurl calls this far more often than data changes. While nothing has arrived, the first
    // report comes once 1000 ms have passed, since LastReportMs starts at 0.
    const bool newData = downloadNow > 0 && downloadNow != t->LastReported;
    if (!newData && nowMs - t->LastReportMs < kProgressHeartbeatMs)
        return 0;
    t->LastReported = downloadNow;
    t->LastReportMs = nowMs;
    bool aborted = false;
    try {
        (*t->OnProgress)(t->Caller, PerMille(downloadNow, downloadTotal), QString(), aborted);
    } catch (...) {
        t->Error = std::current_exception();
        return 1;
    }
    if (aborted) {
        t->Aborted = true;
        return 1;
    }
    return 0;
}

struct TCurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer with the given method into t.Data or t.File.
TDownloadOutcome Transfer(int32_t method, const QString& url, TTransfer& t)
{
    EnsureCurlInitialised();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        return TDownloadOutcome::doFailed;
    CURL* c = curl.get();
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray caFile = QFile::encodeName(TMervoDownload::CAFile());
    // libcurl does not copy this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, TSlistDeleter> headers;

    ApplyCurlBasics(c, caFile, TCurlTimeouts());
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Hourvane");
    if (method == 1) {
        // Stands in for clearing the system's cache entry: the update index must be fresh.
        curl_slist* list = nullptr;
        for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
            // When appending fails the old list is still valid, so the request goes out with the
            // headers gathered so far.
            curl_slist* longer = curl_slist_append(list, header);
            if (!longer)
                break;
            list = longer;
        }
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    // Refuses an announced length above the cap before the body is read; WriteBody counts the
    // bytes in the other cases.
    if (t.Data)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(TMervoDownload::MaxMemoryDownload));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (t.OnProgress && *t.OnProgress) {
        t.Timer.start();
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    // Read before the handle is freed.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl.reset();

    // The callbacks' own reasons come before libcurl's result, which is an error in all these
    // cases and would otherwise be reported as doFailed.
    if (t.Error)
        std::rethrow_exception(t.Error);
    if (t.Aborted || t.TooLarge || t.WriteFailed)
        return TDownloadOutcome::doStopped;
    if (result == CURLE_FILESIZE_EXCEEDED)
        return TDownloadOutcome::doStopped;
    // The status is tested too because libcurl treats a 3xx answer without a target to follow as a
    // success.
    if (result != CURLE_OK || status < 200 || status > 299)
        return TDownloadOutcome::doFailed;
    return TDownloadOutcome::doSuccess;
}

TDownloadOutcome DownloadToMemory(int32_t method, const QString& url, QByteArray& data)
{
    data.clear();
    TTransfer t;
    t.Data = &data;
    TDownloadOutcome outcome = TDownloadOutcome::doFailed;
    // Bytes received before a failure or an exception are dropped, so the caller sees a whole body
    // or nothing.
    try {
        outcome = Transfer(method, url, t);
    } catch (...) {
        data.clear();
        throw;
    }
    if (outcome != TDownloadOutcome::doSuccess)
        data.clear();
    return outcome;
}

TDownloadOutcome DownloadIntoFile(int32_t method, const QString& url, const QString& filePath,
                                  const TMervoDownloadOnProgress& onProgress, QObject* caller)
{
    const QString partPath = filePath + QStringLiteral(".part");
    if (filePath.isEmpty())
        return TDownloadOutcome::doStopped;
    // A part file left by a crash goes first; creating the new one exclusively means that a
    // link planted under the part's name (the target folder may be a shared temporary one)
    // is never followed.
    QFile part(partPath);
    QFile::remove(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return TDownloadOutcome::doStopped;
    // Removes the part on each way out, exceptions from Transfer included, until Keep is set. It
    // is declared after the open succeeded, so a failed open leaves whatever has that name alone.
    struct TRemovePart
    {
        QFile& File;
        bool Keep = false;
        ~TRemovePart()
        {
            if (!Keep) {
                File.close();
                File.remove();
            }
        }
    } cleanup{part};

    TTransfer t;
    t.File = &part;
    t.OnProgress = &onProgress;
    t.Caller = caller;
    const TDownloadOutcome outcome = Transfer(method, url, t);
    if (outcome != TDownloadOutcome::doSuccess)
        return outcome;

    // The bytes must be on the disk before the rename; otherwise a system crash could leave the
    // final name on an incomplete file. flush first empties QFile's own buffer into the descriptor
    // that fsync works on.
    if (!part.flush() || ::fsync(part.handle()) != 0)
        return TDownloadOutcome::doStopped;
    part.close();
    // Replaces an existing target in one step, whereas QFile::rename refuses when the target
    // exists.
    if (std::rename(QFile::encodeName(partPath).constData(),
                    QFile::encodeName(filePath).constData()) != 0)
        return TDownloadOutcome::doStopped;
    cleanup.Keep = true;

    // Sent once the file is in place, so an exception from this report leaves the finished file
    // there.
    if (onProgress) {
        bool aborted = false; // too late to matter
        onProgress(caller, 1000, QString(), aborted);
    }
    return TDownloadOutcome::doSuccess;
}

} // namespace

// Takes fMutex, which is not recursive: do not call this with the lock held.
int32_t TDownloadMethodChoice::DownloadMethod() const
{
    std::lock_guard lock(fMutex);
    return fDownloadMethod;
}

bool TDownloadMethodChoice::DownloadMethodFromRegistry() const
{
    std::lock_guard lock(fMutex);
    return fDownloadMethodFromRegistry;
}

void TDownloadMethodChoice::LoadFromRegistry()
{
    const std::optional<int32_t> stored = TRegistry(kMethodKey).ReadInteger(kMethodValue);
    std::lock_guard lock(fMutex);
    fDownloadMethod = stored.value_or(0);
    // A stored 2 becomes 0 and so does not count as coming from the registry, while a stored 3
    // stays 3 and does.
    if (fDownloadMethod != 1 && fDownloadMethod != 3)
        fDownloadMethod = 0;
    fDownloadMethodFromRegistry = fDownloadMethod > 0;
}

void TDownloadMethodChoice::SaveToRegistry() const
{
    TRegistry(kMethodKey).WriteInteger(kMethodValue, DownloadMethod());
}

// tryMethod runs without the lock, so downloads on several threads do not wait for each other.
// Example: 3 comes from the registry and fails; it is forgotten, and 1 and then 3 are probed. If 1
// was found by probing in this run and then fails, the flag is false, method stays 1 and the
// result is false. A registry method keeps its flag through successes, so its first failure starts
// the probing whenever it comes.
bool TDownloadMethodChoice::Run(const std::function<TDownloadOutcome(int32_t method)>& tryMethod)
{
    int32_t method = DownloadMethod();
    if (method == 1 || method == 3) {
        const TDownloadOutcome outcome = tryMethod(method);
        if (outcome == TDownloadOutcome::doSuccess)
            return true;
        if (outcome == TDownloadOutcome::doStopped)
            return false;
        {
            std::lock_guard lock(fMutex);
            if (fDownloadMethodFromRegistry) {
                fDownloadMethod = 0;
                fDownloadMethodFromRegistry = false;
            }
            // Read again under the lock, since another thread may have probed or forgotten the
            // method while this try was running.
            method = fDownloadMethod;
        }
        if (method != 0)
            return false;
    }
    for (const int32_t probe : {1, 3}) {
        const TDownloadOutcome outcome = tryMethod(probe);
        if (outcome == TDownloadOutcome::doSuccess) {
            std::lock_guard lock(fMutex);
            fDownloadMethod = probe;
            return true;
        }
        if (outcome == TDownloadOutcome::doStopped)
            return false;
    }
    return false;
}

bool TMervoDownload::Download(const QString& url, QByteArray& data)
{
    data.clear();
    return MethodChoice().Run([&](int32_t method) { return DownloadToMemory(method, url, data); });
}

bool TMervoDownload::DownloadToFile(const QString& url, const QString& filePath,
                                    const TMervoDownloadOnProgress& onProgress, QObject* caller)
{
    // Each try starts the file from its beginning, so the reported progress can fall back when
    // method 1 breaks off and method 3 takes over.
    return MethodChoice().Run([&](int32_t method) {
        return DownloadIntoFile(method, url, filePath, onProgress, caller);
    });
}

// The calls that name their method neither consult nor change the remembered one.
bool TMervoDownload::URLMonDownload(const QString& url, QByteArray& data)
{
    return DownloadToMemory(1, url, data) == TDownloadOutcome::doSuccess;
}

bool TMervoDownload::URLMonDownloadToFile(const QString& url, const QString& filePath,
                                          const TMervoDownloadOnProgress& onProgress,
                                          QObject* caller)
{
    return DownloadIntoFile(1, url, filePath, onProgress, caller) == TDownloadOutcome::doSuccess;
}

bool TMervoDownload::IndyDownload(const QString& url, QByteArray& data)
{
    return DownloadToMemory(3, url, data) == TDownloadOutcome::doSuccess;
}

bool TMervoDownload::IndyDownloadToFile(const QString& url, const QString& filePath,
                                        const TMervoDownloadOnProgress& onProgress, QObject* caller)
{
    return DownloadIntoFile(3, url, filePath, onProgress, caller) == TDownloadOutcome::doSuccess;
}

TDownloadMethodChoice& TMervoDownload::MethodChoice()
{
    static TDownloadMethodChoice choice;
    return choice;
}

void TMervoDownload::SetCAFile(const QString& fileName)
{
    std::lock_guard lock(gCAFileMutex);
    gCAFile = fileName;
}

// Each transfer takes its own copy, so a change applies to transfers started afterwards.
QString TMervoDownload::CAFile()
{
    std::lock_guard lock(gCAFileMutex);
    return gCAFile;
}
