#pragma once

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

namespace hvtest {

// One test authority and server certificate per test program, made on first use.
const TTestCertificates& CloudCertificates();

} // namespace hvtest
