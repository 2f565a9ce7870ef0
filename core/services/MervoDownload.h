#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class QObject;

// Progress of a download: progress in per mille (0 to 1000), or -1 while the server has not
// announced a length; setting aborted stops the download, which then gives false.
using TMervoDownloadOnProgress =
    std::function<void(QObject* sender, int32_t progress, const QString& status, bool& aborted)>;

// How one try of a download method ended.
enum class TDownloadOutcome
{
    doSuccess,
    // The server or the network failed; another method may do better.
    doFailed,
    // The caller aborted, or the bytes could not be kept (the local file, the size cap): no
    // other method is tried, and the remembered method stays as it is.
    doStopped,
};

// The remembered download method and the rule that picks one. Method 1 and method 3 are two
// differently set up HTTP clients; the one that worked last is remembered between runs in the
// registry value "Alternative" of "Software\Mervo".
class TDownloadMethodChoice
{
public:
    // 0 (none known yet), 1 or 3.
    int32_t DownloadMethod() const;
    // True while the method comes from the registry and no try has failed in this run.
    bool DownloadMethodFromRegistry() const;

    // At start-up: "Alternative" when present; a value other than 1 or 3 becomes 0.
    void LoadFromRegistry();
    // At the program's end: writes the method to "Alternative"; errors are ignored.
    void SaveToRegistry() const;

    // One download: the remembered method first; when none is known (or the remembered one
    // from the registry failed), method 1 and then method 3, remembering the one that works.
    // A method that worked in this run and now fails gives false without trying the other.
    bool Run(const std::function<TDownloadOutcome(int32_t method)>& tryMethod);

private:
    mutable std::mutex fMutex;
    int32_t fDownloadMethod = 0;
    bool fDownloadMethodFromRegistry = false;
};

// Fetching a URL into memory or into a file, blocking the calling thread; progress reports run
// on that thread inside the call.
//
// Only http and https are fetched, redirects included; certificates are verified (against the
// system's authorities, or the CA file set here); a status of 400 or more, a connection that
// cannot be made within 30 s, or one that stalls for 60 s, fails. Downloads into memory are
// capped at MaxMemoryDownload bytes. A file download writes "<file>.part" and renames it over
// the file only when the whole body arrived, so the file is never left truncated; the part is
// removed on failure or abort, and an existing file then stays as it was.
class TMervoDownload
{
public:
    static constexpr qint64 MaxMemoryDownload = 16 * 1024 * 1024;

    // The body of the URL into data; data is empty when the result is false.
    static bool Download(const QString& url, QByteArray& data);
    // The body of the URL into the file filePath, with progress reports to onProgress (when
    // set) with caller as their sender. Progress is reported as data arrives, at least once a
    // second, and with 1000 once the download has succeeded.
    static bool DownloadToFile(const QString& url, const QString& filePath,
                               const TMervoDownloadOnProgress& onProgress, QObject* caller);

    // Method 1: asks caches on the way for a fresh copy and lets the client negotiate the
    // HTTP version.
    static bool URLMonDownload(const QString& url, QByteArray& data);
    static bool URLMonDownloadToFile(const QString& url, const QString& filePath,
                                     const TMervoDownloadOnProgress& onProgress, QObject* caller);
    // Method 3: plain HTTP/1.1.
    static bool IndyDownload(const QString& url, QByteArray& data);
    static bool IndyDownloadToFile(const QString& url, const QString& filePath,
                                   const TMervoDownloadOnProgress& onProgress, QObject* caller);

    // The one method choice of the process.
    static TDownloadMethodChoice& MethodChoice();

    // A PEM file of the certificate authorities to trust instead of the system's; empty for
    // the system's.
    static void SetCAFile(const QString& fileName);
    static QString CAFile();
};

// The module's start-up and end: reads and writes the remembered method.
inline void LoadDownloadMethod()
{
    TMervoDownload::MethodChoice().LoadFromRegistry();
}
inline void SaveDownloadMethod()
{
    TMervoDownload::MethodChoice().SaveToRegistry();
}
