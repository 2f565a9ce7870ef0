#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The base of every exception the system raises itself: an English message, nothing else.
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message) : fMessage(message), fUtf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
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
