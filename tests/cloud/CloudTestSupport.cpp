#include "CloudTestSupport.h"

#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneRestThread.h"

namespace hvtest {

const TTestCertificates& CloudCertificates()
{
    static QTemporaryDir folder;
    static const TTestCertificates certificates = TTestCertificates::Make(folder.path());
    return certificates;
}

TRestUnitScope::TRestUnitScope()
{
    InitHourvaneREST();
}

TRestUnitScope::~TRestUnitScope()
{
    FinalizeHourvaneREST();
    AbortRestTransfers(false);
}

} // namespace hvtest
