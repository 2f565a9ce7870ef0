#include "CloudTestSupport.h"

#include <zlib.h>

namespace hvtest {

QByteArray Deflate(const QByteArray& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.constData()),
                  static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(size));
    return out;
}

const TTestCertificates& CloudCertificates()
{
    static QTemporaryDir folder;
    static const TTestCertificates certificates = TTestCertificates::Make(folder.path());
    return certificates;
}

} // namespace hvtest
