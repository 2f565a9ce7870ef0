#pragma once

#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneList.h"
#include "core/storage/TreeFiler.h"
#include "platform/Color.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Saved report settings, and the small lists the cloud screens fill: the members of a cloud
// project, the catalogue of cloud projects and the messages of the cloud service.

class THourvane;
class THourvaneEvents;
class THourvaneReportConfigList;

// A named set of report settings; the reports page reads the children of Data and writes them
// through SetData, so that the change is told (ReportConfigsChanged while the setting is in
// the root's list).
class THourvaneReportConfig : public THourvaneListItem
{
public:
    THourvaneReportConfig() : fData(std::make_unique<TTreeFilerNode>()) {}

    const QString& Name() const { return fName; }
    void SetName(const QString& value);
    const TTreeFilerNode& Data() const { return *fData; }
    // For building a setting that is not yet listed: a write through it is told to no one.
    TTreeFilerNode& Data() { return *fData; }
    // Takes a copy of the node's children; the same children again change nothing.
    void SetData(const TTreeFilerNode& data);

    QString GetName() const override { return fName; }
    bool StoresUID() const override { return false; }
    // "Name", then the children of Data as the children of "Data". Values and attributes of
    // the Data node itself do not travel.
    void WriteToFiler(TTreeFilerNode& filer) const override;
    void ReadFromFiler(TTreeFilerNode& filer) override;

private:
    friend class THourvaneReportConfigList;

    void Changed() const;

    THourvaneReportConfigList* fList = nullptr;
    QString fName;
    std::unique_ptr<TTreeFilerNode> fData;
};

// The root's saved report settings; callers keep the names unique with GetUniqueName. The
// root's own list tells every change (ReportConfigsChanged); any other list no one.
class THourvaneReportConfigList : public THourvaneList<THourvaneReportConfig>
{
public:
    explicit THourvaneReportConfigList(THourvane* hourvane = nullptr) : fHourvane(hourvane) {}

    using THourvaneList<THourvaneReportConfig>::Add;

    // Appends a new, empty configuration.
    THourvaneReportConfig* Add();

    // "Config[i]" children.
    void WriteToFiler(TTreeFilerNode& filer) const;
    void ReadFromFiler(TTreeFilerNode& filer);

    // Exchanges the configurations of the two lists.
    void Swap(THourvaneReportConfigList& other);

    // Where this list's changes are told; null while no one is to hear them.
    THourvaneEvents* ListedEvents() const;

protected:
    void Changed() override;
    void Adopted(THourvaneReportConfig* config) override { config->fList = this; }
    void Released(THourvaneReportConfig* config) override { config->fList = nullptr; }

private:
    friend class THourvaneReportConfig;

    THourvane* fHourvane;
};

// A member of a cloud project: the member's settings in the project, name, e-mail and flags.
class THourvaneProjectUser : public THourvaneCloudSettings
{
public:
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    const QString& Email() const { return fEmail; }
    void SetEmail(const QString& value) { fEmail = value; }
    int32_t Options() const { return fOptions; }
    void SetOptions(int32_t value) { fOptions = value; }

private:
    QString fName;
    QString fEmail;
    int32_t fOptions = 0;
};

class THourvaneProjectUserList : public THourvaneOwningList<THourvaneProjectUser>
{
public:
    using THourvaneOwningList<THourvaneProjectUser>::Add;
    THourvaneProjectUser* Add() { return Add(std::make_unique<THourvaneProjectUser>()); }
    THourvaneProjectUser* GetUser(int index) const { return Items(index); }
    THourvaneProjectUser* User(int index) const { return Items(index); }
};

// One entry of the catalogue of cloud projects.
class THourvaneProjectInfo
{
public:
    QString Name;
    int32_t dbID = 0;
    TColor Color = 0;
    int32_t Data = 0;
    int32_t SyncCode = 0;
    int32_t Lastactivity = 0;
};

class THourvaneProjectInfoList : public THourvaneOwningList<THourvaneProjectInfo>
{
public:
    using THourvaneOwningList<THourvaneProjectInfo>::Add;
    THourvaneProjectInfo* Add() { return Add(std::make_unique<THourvaneProjectInfo>()); }
    // The first entry with that cloud id; -1 when none.
    int IndexOfID(int32_t id) const;
    // The first entry with exactly that name (case-sensitive); -1 when none.
    int IndexOfName(const QString& project) const;
};

// A message of the cloud service for the user.
class THourvaneMessage
{
public:
    int32_t Kind = 0;
    QString Text;
    int32_t ID = 0;
    double Time = 0;
};

class THourvaneMessageList : public THourvaneOwningList<THourvaneMessage>
{
public:
    using THourvaneOwningList<THourvaneMessage>::Add;
    THourvaneMessage* Add(int32_t kind, int32_t id, double time, const QString& text);
    // Moves every message of Items, in order, to the end of this list; Items is left empty.
    void AddItems(THourvaneMessageList& items);
};
