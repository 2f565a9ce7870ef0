#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Opening web pages in the user's default browser, optionally in a new browser window and
// optionally with a user name and password placed in the address, and "mailto:" addresses
// in the desktop's mail handler.

// What opening a page needs of the desktop. The program uses the desktop's own; tests install
// one that records what would have started.
class IBrowserLauncher
{
public:
    virtual ~IBrowserLauncher() = default;
    // The full path of the user's default web browser, or empty when none is set up.
    virtual QString DefaultBrowser() = 0;
    // Starts the browser on its own, not as a child that ends with the program.
    virtual bool StartBrowser(const QString& program, const QStringList& arguments) = 0;
    // Hands an address to the desktop's handler for its scheme.
    virtual bool OpenWithDesktop(const QUrl& url) = 0;
};

// The launcher in force: the desktop's unless a test installed another.
IBrowserLauncher& BrowserLauncher();
// Installs a launcher (not owned); nullptr restores the desktop's.
void SetBrowserLauncher(IBrowserLauncher* launcher);

// BrowseURLWithCredentials without credentials.
bool BrowseURL(const QString& url, bool newWindow);

// Opens the address. "mailto:" addresses (any case) go to the desktop's mail handler and give
// true. "http:" and "https:" addresses go to the default browser: false, with nothing opened,
// when there is none. Any other address is refused with false: only web and mail addresses
// are handed on.
//
// Credentials ("user:password") are placed into the address only for a Chrome-family browser,
// percent-encoded (EscapeURLCredentials) and followed by "@" right after the "//". With
// newWindow, Chrome and Edge get "--new-window" and Firefox "--new-window" as well (a second
// Firefox instance on the same profile refuses to start). Anything else is opened the plain way
// through the desktop.
bool BrowseURLWithCredentials(const QString& url, const QString& credentials, bool newWindow);

// The program the desktop opens files of that type ("application/pdf") with, from the desktop
// entry "xdg-mime query default" names; empty when none is set up or it is not installed.
QString DesktopProgramForType(const QString& mimeType);

// Opens a local file of that type through the launcher in force. False, with nothing started,
// when the desktop has no program for the type: the desktop's opener would start and then show
// nothing, and the caller could not tell the user. (Without xdg-mime the launcher's own answer.)
bool OpenFileWithDesktop(const QString& fileName, const QString& mimeType);

// The program the desktop opens web pages with: the desktop entry named by
// "xdg-settings get default-web-browser" (else by the handler of https, then http, from
// "xdg-mime"), and the program of that entry's Exec line. Empty when there is none or the
// program is not installed.
QString GetDefaultBrowser();

// The program an application's desktop entry file starts (its Exec line, quotes and an "env"
// prefix taken off), as a full path; empty when the entry has none or it is not installed.
QString DesktopEntryProgram(const QString& desktopFile);

// "user:password" with the user name and the password each percent-encoded per RFC 3986
// (everything but letters, digits and "-._~", as UTF-8), joined by the first ":". An "@", ":"
// or "/" in a password can then not move the address to another host.
QString EscapeURLCredentials(const QString& text);
