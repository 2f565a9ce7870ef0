#pragma once

#include <QString>

// The program's own version record. The numbers come from the build's project version (four
// parts, the missing ones 0); the texts are the product's.
struct TFileVersionInfoStructH
{
    QString ProductName;
    QString ProductVersionNr; // major.minor
    QString FileVersionNr;    // major.minor
    QString BuildNr;          // major.minor.patch.tweak: the version label, the cloud client
                              // version and the data file's HVANVersion
    QString Company;
    QString Description;
    QString Copyright;
    QString Comment;
    QString ModelVersionNr;
};

extern const TFileVersionInfoStructH ProgramVersionInfo;

// The version label's text: the build number, the cloud site when it is a custom one, the
// platform.
QString ProgramVersionText();
