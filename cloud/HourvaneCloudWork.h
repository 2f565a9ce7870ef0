#pragma once

#include "cloud/HourvaneCloudSync.h"
#include "cloud/HourvaneRestThread.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneReportConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class THourvaneProject;

// Background synchronisation of cloud projects: the request is built on the main thread when
// the item's turn comes, sent on the worker, and the reply applied on the main thread, but
// only while the owner that asked is still a registered receiver. The item keeps cloud ids and
// activity ids, never model pointers, across its steps.
class THourvaneCloudSynchronize : public THVANRestObj
{
public:
    using TDone = std::function<void(THourvaneCloudSynchronize* sender)>;

    // Queues an item (the worker owns it from then on). Projects empty: every cloud project,
    // with the mode rule of a full synchronisation.
    static void Create(const std::vector<THourvaneProject*>& projects, THourvaneSyncMode mode,
                       QObject* owner, TDone onDone);
    ~THourvaneCloudSynchronize() override;
    // An item's steps run here on the main thread with Reply in place of the service's answer:
    // the request built, the reply read and applied for a registered Owner, OnDone told, as a
    // queued item does (benchmarks of what follows a reply).
    static void RunWithReply(const std::vector<THourvaneProject*>& projects, THourvaneSyncMode mode,
                             QObject* owner, TDone onDone, const QByteArray& reply);

    void PerformBefore() override;
    void Perform() override;
    void PerformAfter(bool failed) override;

    // The result for the owner: 0, a transport or service code, or the reply's "Response".
    int32_t fResponse = 0;
    THourvaneSyncMode Mode() const { return fRound ? fRound->Mode() : fMode; }

private:
    THourvaneCloudSynchronize(const std::vector<THourvaneProject*>& projects,
                              THourvaneSyncMode mode, QObject* owner, TDone onDone);
    void WipePassword();

    TDone fOnDone;
    QPointer<QObject> fObj;
    std::vector<int32_t> fProjectIDs;
    bool fAllProjects;
    THourvaneSyncMode fMode;
    QString fEmail;
    QString fPassword;
    std::unique_ptr<THVANRestClient> fRest;
    std::unique_ptr<THourvaneSyncRound> fRound;
    std::unique_ptr<TJSON> fJSO;
    QString fPerformance;
};

// The catalogue of cloud projects and users for the new project dialog, fetched on the worker.
class THourvaneCloudListProjectsAndUsers : public THVANRestObj
{
public:
    using TDone = std::function<void(THourvaneCloudListProjectsAndUsers* sender)>;

    static void Create(QObject* owner, TDone onDone);
    ~THourvaneCloudListProjectsAndUsers() override;

    void Perform() override;
    void PerformAfter(bool failed) override;

    // The received projects; the caller owns them, the item keeps none.
    std::unique_ptr<THourvaneProjectInfoList> ExtractProjects() { return std::move(fProjects); }
    // User names with their cloud ids.
    const std::vector<std::pair<QString, int32_t>>& Users() const { return fUsers; }
    int32_t fResponse = 0;

private:
    THourvaneCloudListProjectsAndUsers(QObject* owner, TDone onDone);

    TDone fOnDone;
    QPointer<QObject> fObj;
    QString fEmail;
    QString fPassword;
    std::unique_ptr<THourvaneProjectInfoList> fProjects;
    std::vector<std::pair<QString, int32_t>> fUsers;
};
