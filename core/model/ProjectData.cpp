/*
 * Gives the tile interface its do-nothing defaults: setters ignore their value and queries return
 * a fixed placeholder, so a derived class overrides what it supports. Log alone does work, through
 * one hook shared by the whole process.
 */
#include "core/model/ProjectData.h"

const std::array<const char*, 6> FontFaceNames = {"Segoe UI", "Calibri", "Calibri",
                                                  "Arial",    "Arial",   "Times New Roman"};
// Both Default entries and Times New Roman repeat the regular face.
const std::array<const char*, 6> LightFontFaceNames = {
    "Segoe UI Light", "Calibri Light", "Calibri", "Arial Light", "Arial", "Times New Roman"};

QString TProjectTotals::GetTotalStr(THVanLayout) const
{
    return QStringLiteral("none");
}

QString TProjectData::GetTotalTimeStr(THVanLayout) const
{
    return QString();
}

void TProjectData::SetActive(bool)
{
}

void TProjectData::SetTask(const QString&)
{
}

void TProjectData::SetText(const QString&)
{
}

void TProjectData::SetArchived(bool)
{
}

const QImage* TProjectData::GetImage(bool) const
{
    return nullptr;
}

void TProjectData::UpdateTaskAndPrice(const QString&)
{
}

bool TProjectData::GetTaskList(QStringList&) const
{
    return false;
}

void TProjectData::SetActivePast(bool, double)
{
}

void TProjectData::Log(const QString& message)
{
    if (ProjectLogHook())
        ProjectLogHook()(message);
}

std::function<void(const QString&)>& ProjectLogHook()
{
    // Built on first call, so even a static initialiser can log; callers assign through the
    // returned reference.
    static std::function<void(const QString&)> hook;
    return hook;
}
