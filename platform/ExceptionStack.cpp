/*
 * Turns the raw return addresses held by an Exception into readable lines. ExceptionStackLines
 * takes the frames from the exception, NameStackFrames looks each one up with dladdr and demangles
 * its symbol, and the lines of the exception's own constructors are then cut from the front.
 */
#include "platform/ExceptionStack.h"

#include "platform/Exceptions.h"

#include <QRegularExpression>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

QString Demangle(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free must release it; a name it cannot
    // demangle is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(name);
}

QString FileName(const char* path)
{
    const QString text = QString::fromLocal8Bit(path ? path : "");
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QStringList NameStackFrames(void* const* frames, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<quintptr>(frames[i]);
        QString line = QStringLiteral("[%1] ").arg(address, 16, 16, QLatin1Char('0'));
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0) {
            if (info.dli_sname)
                line += QStringLiteral("%1 + 0x%2 ")
                            .arg(Demangle(info.dli_sname))
                            .arg(address - reinterpret_cast<quintptr>(info.dli_saddr), 0, 16);
            line += QStringLiteral("(%1)").arg(FileName(info.dli_fname));
        } else {
            line += QStringLiteral("(unknown module)");
        }
        lines << line;
    }
    return lines;
}

QStringList ExceptionStackLines(const std::exception& error)
{
    const auto* own = dynamic_cast<const Exception*>(&error);
    if (!own)
        return {};
    QStringList lines = NameStackFrames(own->StackFrames(), own->StackFrameCount());
    // The first frames are the constructors of the exception itself (its own and inherited
    // ones: "EConvertError::Exception(...)"); the report starts where it was raised.
    static const QRegularExpression constructor(
        QStringLiteral(R"(\] (?:[\w:]*::)?(\w+)::(?:\1|Exception)\()"));
    // Before them may come the frames of a library that stands in for backtrace (a sanitizer).
    qsizetype last = -1;
    // The last line is never tested, so at least one survives when there are any.
    for (qsizetype i = 0; i < qMin<qsizetype>(lines.size() - 1, 8); ++i)
        if (constructor.match(lines[i]).hasMatch())
            last = i;
    lines.remove(0, last + 1);
    return lines;
}

QString ExceptionClassName(const std::exception& error)
{
    // typeid on a reference gives the object's real class, not std::exception.
    return Demangle(typeid(error).name());
}
