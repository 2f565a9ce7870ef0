#pragma once

#include "platform/Color.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// How a project tile is laid out: the tray popup's normal and compact tiles, and the main
// window's project list rows.
enum THVanLayout : uint8_t
{
    ptlDefault,
    ptlCompact,
    ptlNone
};

// The face family the tray popup draws its header with.
enum THVanFontType : uint8_t
{
    ftSegoe,
    ftCalibriLight,
    ftCalibriDefault,
    ftArialLight,
    ftArialDefault,
    ftTimesNewRoman
};

// Faces by THVanFontType, shared by the tray popup's header and the tiles.
extern const std::array<const char*, 6> FontFaceNames;
extern const std::array<const char*, 6> LightFontFaceNames;

// One marker on a project tile, parsed from a "!" line of the project's description.
struct TProjectFlag
{
    TProjectFlag(char16_t aFlag, TColor aColor, const QString& aText)
        : Flag(aFlag), Color(aColor), Text(aText)
    {
    }

    char16_t Flag;  // code point of the icon font
    TColor Color;   // clNone: the project's own colour
    QString Text;   // shown as a hint under the mouse
    QRect FlagRect; // where the glyph was painted, relative to the tile
};

using TProjectFlagList = std::vector<TProjectFlag>;

// The source of the tray popup's header total.
class TProjectTotals
{
public:
    virtual ~TProjectTotals() = default;
    virtual QString GetTotalStr(THVanLayout layout) const;
};

// What the tray popup and the project list know of a project: they paint and drive it
// through this interface without knowing the model.
class TProjectData
{
public:
    virtual ~TProjectData() = default;

    virtual QString GetName() const { return QString(); }
    virtual int32_t GetID() const { return 0; }
    virtual QString GetTotalTimeStr(THVanLayout layout) const;
    virtual void SetActive(bool value);
    virtual bool GetActive() const { return false; }
    virtual TColor GetColor() const { return clGreen; }
    virtual bool GetRemoteActive() const { return false; }
    virtual void SetTask(const QString& value);
    virtual QString GetTask() const { return QString(); }
    virtual void SetText(const QString& value);
    virtual QString GetText() const { return QString(); }
    virtual bool GetArchived() const { return false; }
    virtual bool GetCloud() const { return false; }
    virtual bool GetCloudEmpty() const { return false; }
    virtual void SetArchived(bool value);
    // The cached flags of the tile; null when there are none to show.
    virtual TProjectFlagList* GetFlags() { return nullptr; }
    virtual QString GetAttrText() const { return QString(); }
    virtual const QImage* GetImage(bool large) const;
    virtual void UpdateTaskAndPrice(const QString& newTask);
    virtual bool GetTaskList(QStringList& tasks) const;
    virtual void SetActivePast(bool value, double changeTime);
    virtual bool IsRestricted() const { return false; }

    // A hook for messages of the timer road; they go to the installed log hook, if any.
    void Log(const QString& message);
};

// Where TProjectData::Log sends its messages; unassigned, they go nowhere.
std::function<void(const QString&)>& ProjectLogHook();
