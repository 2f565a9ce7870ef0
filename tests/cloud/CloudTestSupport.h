#pragma once

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

namespace hvtest {

// One test authority and server certificate per test program, made on first use.
const TTestCertificates& CloudCertificates();

// The REST unit for one scope: its worker and queue, and at the end transfers allowed again,
// so that the thread-call clients of later tests are not left aborted.
class TRestUnitScope
{
public:
    TRestUnitScope();
    ~TRestUnitScope();
    TRestUnitScope(const TRestUnitScope&) = delete;
    TRestUnitScope& operator=(const TRestUnitScope&) = delete;
};

} // namespace hvtest
