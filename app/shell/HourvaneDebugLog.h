#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QPlainTextEdit;

// The debug panel's writer: what the cloud side sends and receives, one time-stamped line per
// entry, in the window's memo. Lines arrive only through the REST client's debug hook, on the
// main thread. The memo keeps at most MaxLines lines (the oldest TrimLines go at once when it is
// past that); a line that would be longer than MaxLineChars is cut, since one reply written in
// one line freezes the memo; and the account's e-mail, password hash and the service password
// never reach it, whatever a caller hands in.
class THourvaneDebugLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 1000;
    static constexpr int TrimLines = 501;
    static constexpr int MaxLineChars = 2000;

    // The memo stays the window's; the log only writes into it and gives it its menu.
    explicit THourvaneDebugLog(QPlainTextEdit& memo, QObject* parent = nullptr);

    // The texts to hide, asked for each entry (the account may change while the panel is open).
    using TSecretsSource = std::function<QStringList()>;
    void SetSecretsSource(TSecretsSource source) { fSecrets = std::move(source); }

    // One entry. Nothing while the memo is hidden. An entry beginning with "_" continues the
    // last line (without its "_" and without a time stamp) when there is one.
    void AddDebugLine(const void* sender, const QString& msg);

    // The secrets replaced by "***", then the text cut to MaxLineChars with "... (n more)".
    static QString Clean(const QString& text, const QStringList& secrets);
    // "dd-mm-yyyy hh:nn:ss" of a date-time serial.
    static QString TimeStamp(double dateTime);

    // "pmDebug": Copy, Select all, Clear.
    QMenu& Menu() const { return *pmDebug; }

private:
    QPlainTextEdit& fMemo;
    TSecretsSource fSecrets;
    QMenu* pmDebug = nullptr;
};
