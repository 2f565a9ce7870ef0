#pragma once

#include <QString>
#include <cstdint>

// What the program relies on of the cloud service: one HTTPS endpoint whose query string names
// the request ("&gz" asks for a zlib-compressed reply), POST bodies of compact UTF-8 JSON with
// "Content-Type: application/json" under the service's basic credentials, the one GET
// ("ServerTime") under the account's e-mail and password hash, and replies that are a JSON
// value or a bare integer result code. Every request and reply is built and read in the units
// named beside it: requests in HourvaneREST, the synchronisation and account replies in the
// service units on top.
namespace HourvaneCloudProtocol {

// The maker's synchronisation script; the site settings may replace it.
inline const QString DefaultEndpoint = QStringLiteral("https://cloud.hourvane.app/hvan104.php");

// The built-in service credentials of POST requests (17 and 34 ASCII letters); the site
// settings may replace them.
inline const QString DefaultAuthUser = QStringLiteral("HourvaneCloudUser");
inline const QString DefaultAuthPassword = QStringLiteral("MervoHourvaneServiceCredentialsKey");

// The password hash is taken over prefix salt + password + suffix salt (11 decimal digits, 11
// lower-case letters); the service stores the same form.
inline constexpr const char* HashPrefixSalt = "40718263951";
inline constexpr const char* HashSuffixSalt = "hourvanemvk";

// The agent name of every request.
inline constexpr const char* UserAgent = "HVANREST";
// Appended to the request's query when a compressed reply is wanted.
inline const QString CompressedSuffix = QStringLiteral("&gz");

// Result codes. The client makes the first five itself; the service answers the others.
inline constexpr int32_t rcSuccess = 0;
inline constexpr int32_t rcFailed = -1;
// Nobody took the connection: refused, unreachable, or no answer to it in time.
inline constexpr int32_t rcNoConnection = -2;
inline constexpr int32_t rcServerError = -3;
inline constexpr int32_t rcNotFound = -4;
inline constexpr int32_t rcNotAuthorized = -5;
// The e-mail and hash do not match.
inline constexpr int32_t rcWrongHash = -102;
// No account with that e-mail.
inline constexpr int32_t rcUnknownEmail = -103;
// The service still holds the account's older hash form; "updateHash" replaces it.
inline constexpr int32_t rcOldHash = -109;

// The reply that a POST with wrong service credentials gets.
inline const QString NotAuthorizedReply = QStringLiteral("Not authorized!");

} // namespace HourvaneCloudProtocol
