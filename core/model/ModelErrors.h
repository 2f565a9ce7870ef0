#pragma once

#include "platform/Exceptions.h"

#include <QString>

// A folder that cannot be made, or a file that cannot be written.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// A broken contract of the model's callers ("Add can only be used when project is assigned").
// The message carries the source file and line, as the checks of the old design did.
class EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};

// Any other refusal of the model ("A project is required for an activity").
class EHourvaneError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void RaiseAssertion(const char* message, const char* file, int line);

#define HV_ASSERT(condition, message)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            RaiseAssertion(message, __FILE__, __LINE__);                                           \
    } while (false)
