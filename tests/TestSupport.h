#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

class QWidget;

// A failed comparison of two strings shows their text, not the bytes of the QString object.
// It stands in the global namespace, beside QString, where the test framework looks for it.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace hvtest {

// A string from UTF-8 text, the short form the tests write their literals in.
inline QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Wraps the delivery of every event of the test program's application object while set, as
// the program's own application object does (tests of the error report install its guard).
extern std::function<bool(const std::function<bool()>& deliver)> NotifyGuard;

// The source tree, for fixture files under tests/.
QString SourceDir();

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

// Writes a whole file; fails the current test when it cannot.
void WriteFileBytes(const QString& path, const QByteArray& bytes);

// A QTemporaryDir template in memory (/dev/shm) where there is one, else in the temporary
// folder. A killed process leaves what the file system already holds, so crash tests check
// the same thing there without waiting for a disk on every save.
QString MemoryBackedTempTemplate(const QString& prefix);

// A device that takes Capacity bytes in all and fails every write after that, as a full disk
// or a closed pipe would: the write that reaches the limit is cut short, the next one fails.
class TFailingDevice : public QIODevice
{
public:
    explicit TFailingDevice(qint64 capacity);
    // The bytes the device took.
    const QByteArray& Data() const { return fData; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 fCapacity;
    QByteArray fData;
};

// While it lives, no file of this process can grow past Bytes: a write beyond fails as on a
// full disk (EFBIG) instead of raising the signal that would end the process.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(qint64 bytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    unsigned long long fOldSoft;
    void (*fOldHandler)(int);
};

// Draws the widget at 100 % and 200 % into "<name>@1x.png" and "<name>@2x.png" in the folder
// HV_SHOT_DIR names (else in fallbackFolder), after the event loop has laid it out; every pixel
// must be the widget's own (a background showing through fails the test).
void ShootAtBothRatios(QWidget& widget, const QString& name, const QString& fallbackFolder);

} // namespace hvtest
