#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;

// One link of a project's notes: a line "[Caption=address]", the address optionally ending in
// "|user:password".
struct TWebLink
{
    QString Caption;
    QString Address; // without the credentials
    QString User;
    QString Password;

    bool HasCredentials() const { return !User.isEmpty() || !Password.isEmpty(); }
    bool operator==(const TWebLink&) const = default;
};

// A project's web links, opened in the user's own browser (which keeps the user's logins and
// security updates; nothing is embedded). A dark bar carries one button per link, right to left
// from its right edge, and "Close"; above it the links are listed with their addresses.
// Credentials never leave the program: no address, command line or hint carries them; the
// site asks, and a link's menu copies the user name or the password.
class TWebViewFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TWebViewFrame(QWidget* parent = nullptr);

    // Whether the viewer is offered: the value "HourvaneWebView" of "\Software\Mervo" (off
    // when missing).
    static bool Enabled();
    // The links of a text: each line beginning with "[", the "[" and a final "]" dropped,
    // split at the first "="; a line without "=" gives none.
    static QList<TWebLink> ParseLinks(const QString& info);

    QString ProjectName() const { return fProjectName; }
    void SetProjectName(const QString& value) { fProjectName = value; }
    // Rebuilds the buttons for a text; the same text again changes nothing.
    void Interpret(const QString& info);
    const QList<TWebLink>& Links() const { return fLinks; }
    // How many times the buttons were rebuilt.
    int Rebuilds() const { return fRebuilds; }
    // Opens a link in the default browser; popout: a new window. Only web addresses open.
    static bool Browse(const TWebLink& link, bool popout);
    // The link buttons, right to left as they stand.
    QList<QPushButton*> Buttons() const { return fButtons; }

Q_SIGNALS:
    // "Close": the frame has hidden itself.
    void Closed();

private:
    void LinkClicked(int index, bool popout);
    void ShowLinkMenu(int index, const QPoint& at);
    void PlaceButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fProjectName;
    QString fLastInfo;
    bool fInterpreted = false;
    int fRebuilds = 0;
    QList<TWebLink> fLinks;
    QList<QPushButton*> fButtons;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnCloseWebLinks = nullptr;
    QListWidget* lvLinks = nullptr;
};
