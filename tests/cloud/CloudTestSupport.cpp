#include "CloudTestSupport.h"

namespace hvtest {

const TTestCertificates& CloudCertificates()
{
    static QTemporaryDir folder;
    static const TTestCertificates certificates = TTestCertificates::Make(folder.path());
    return certificates;
}

} // namespace hvtest
