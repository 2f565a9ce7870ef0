#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// Names for the return addresses an Exception recorded: one line per frame, "[address]
// function + offset (module)", the function demangled where the module exports its name (the
// program and its tests are linked with their symbols exported for this). Other exception
// types carry no stack and give no lines.
QStringList ExceptionStackLines(const std::exception& error);
QStringList NameStackFrames(void* const* frames, int count);

// The exception's class as C++ writes it ("EConvertError", "std::runtime_error").
QString ExceptionClassName(const std::exception& error);
