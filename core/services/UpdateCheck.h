#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// Whether a newer version of the program exists: the pure part of the update checker. A check
// reads the maker's software index and the description files (PAD) of the release channels
// through a fetcher, compares versions and picks a support message not seen yet; it writes
// nothing and shows nothing. Only https addresses are fetched, into memory; nothing is ever
// downloaded to disk or run.

enum class TUpdateResult : uint8_t
{
    urError,
    urErrorNoInternet,
    urNone, // the same version
    urExeIsNewer,
    urNewVersionAvailable,
    urNewVersionInstall // kept for the stored texts; the program never installs itself
};

// The release channel.
enum TUpdateUserType : uint8_t
{
    utFull,  // main releases only
    utMinor, // also beta
    utAlpha  // also beta and alpha
};

enum TUpdateOption : uint8_t
{
    uoShowAlways = 1,   // the dialog also without news
    uoDownload = 2,     // no dialog: straight to the download page
    uoShowDetails = 4,  // the dialog's details open
    uoInstallSilent = 8 // kept for the option sets' numbers; nothing is installed
};
using TUpdateOptions = uint8_t;

// A dotted version as a number: padded with zero parts or cut to four parts, each part in
// 0..999 (a part that is not a number counts 0, a larger one 999), so "2.1" equals "2.1.0.0"
// and "2.0" is above "1.9.0.5".
int64_t VersionToNumber(const QString& text);

// The PHP rule: the extension of the address's last path segment becomes ".php" (a segment
// without one gets it added); the host, the query and the other segments stay.
QString PHPAddress(const QString& url);

// Fetches an address into memory; false for any failure. The check hands it only https
// addresses.
using TUpdateFetcher = std::function<bool(const QString& url, QByteArray& data)>;

// The numbers of the support messages already shown ("Updater.xml").
struct TUpdateState
{
    int32_t LastMessageID = 0;
    int32_t LastExeMessageID = 0;

    // False, leaving the state as it was, for bytes that are no state file.
    bool Load(const QByteArray& bytes);
    QByteArray Save() const;
};

struct TUpdateRequest
{
    QString SoftwareURL;
    QString SoftwareKey = QStringLiteral("HVAN1");
    QString EXEVersion;
    TUpdateUserType UserType = utFull;
    bool UsePHPDownload = true;
    TUpdateOptions Options = 0;
    TUpdateState State;
};

struct TUpdateCheck
{
    TUpdateResult Result = TUpdateResult::urError;
    // Something to show: a newer version, a support message, or uoShowAlways with an answer.
    bool RunForm = false;
    // Why no answer came (empty when one did): what a check the user asked for tells.
    QString Failure;
    QString EXEVersion;
    // From the index.
    QString MainPADURL, BetaPADURL, AlphaPADURL, UpdateWebURL;
    // From the winning PAD file (plain texts: they come from a server).
    QString PADVersion, ProgramName, ReleaseStatus, ChangeInfo, Changes, Description;
    QString ApplicationInfoURL, CompanyWebSiteURL, DownloadURL;
    // The support message, when one is new.
    QString MessageStr, MessageCaption, MessageURL, SupportURL;
    int32_t MessageID = 0;
    // The message was the one for this program version ("LastExeMessageID").
    bool ExeMessage = false;

    // "An update to %s version %s is available." with the program's name and version.
    QString InfoText() const;
    // The change list, else the description.
    QString HintText() const;
    // Where an update is had: the update web page, else the download address; only http(s).
    QString UpdatePage() const;
    // The state with this check's message marked as shown.
    TUpdateState Shown(TUpdateState state) const;
};

// The check. Terminated, polled between fetches, ends it early with what it reached.
TUpdateCheck RunUpdateCheck(const TUpdateRequest& request, const TUpdateFetcher& fetch,
                            const std::function<bool()>& terminated = {});

// The numbered texts of the checker (12000 to 12020): the language table's, else the default.
QString GetUpdateString(int id);
