#pragma once

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

namespace hvtest {

// The zlib stream of bytes, as the service sends a compressed reply.
QByteArray Deflate(const QByteArray& bytes);

// One test authority and server certificate per test program, made on first use.
const TTestCertificates& CloudCertificates();

} // namespace hvtest
