#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <exception>
#include <execinfo.h>

// The base of every exception the system raises itself: an English message and the return
// addresses of the calls that made it, so an error report can say where it came from (the
// addresses are named only when a report is written, see ExceptionStack.h).
class Exception : public std::exception
{
public:
    static constexpr int MaxStackFrames = 32;

    explicit Exception(const QString& message)
        : fMessage(message), fUtf8(message.toUtf8()),
          fStackCount(::backtrace(fStack.data(), MaxStackFrames))
    {
    }
    const QString& Message() const noexcept { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }
    // The return addresses where the exception was made, innermost first.
    void* const* StackFrames() const noexcept { return fStack.data(); }
    int StackFrameCount() const noexcept { return fStackCount; }

private:
    QString fMessage;
    QByteArray fUtf8;
    std::array<void*, MaxStackFrames> fStack{};
    int fStackCount = 0;
};

// A text that should have been a number, date or identifier and is not.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A position outside a list.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// A number outside the range of the type that should hold it.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

// The message of every list's position check: "List index out of bounds (%d)".
inline EListError ListIndexError(int index)
{
    return EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The message for a text that should have been an integer: "'%s' is not a valid integer
// value".
inline EConvertError NotAnIntegerError(const QString& text)
{
    return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Damaged compressed data.
class EDecompressionError : public Exception
{
public:
    using Exception::Exception;
};
