/*
 * Builds the version record once, during static initialisation, from the numbers the build passes,
 * and makes the label text from it on request. Static initialisers in other source files cannot
 * rely on the record being filled yet.
 */
#include "app/shell/ProgramVersion.h"

#include "cloud/HourvaneCloud.h"

#ifndef HV_VERSION_MAJOR
#error "the build passes the project version"
#endif

namespace {

TFileVersionInfoStructH MakeVersionInfo()
{
    const QString major = QString::number(HV_VERSION_MAJOR);
    const QString minor = QString::number(HV_VERSION_MINOR);
    const QString shortNr = major + QLatin1Char('.') + minor;
    TFileVersionInfoStructH info;
    info.ProductName = QStringLiteral("Hourvane");
    info.ProductVersionNr = shortNr;
    info.FileVersionNr = shortNr;
    info.BuildNr = shortNr + QLatin1Char('.') + QString::number(HV_VERSION_PATCH) +
                   QLatin1Char('.') + QString::number(HV_VERSION_TWEAK);
    info.Company = QStringLiteral("Mervo");
    info.Description = QStringLiteral("Hourvane time tracker");
    info.Copyright = QStringLiteral("Copyright (C) Mervo");
    info.Comment = QString();
    info.ModelVersionNr = shortNr;
    return info;
}

} // namespace

const TFileVersionInfoStructH ProgramVersionInfo = MakeVersionInfo();

QString ProgramVersionText()
{
    QString text = ProgramVersionInfo.BuildNr;
    const THourvaneCloudSite& site = CloudSite();
    if (site.Custom)
        text += site.Name.isEmpty() ? QStringLiteral(" (%1)").arg(site.URL)
                                    : QStringLiteral(" - %1").arg(site.Name);
    return text + QStringLiteral(" (x64)");
}
