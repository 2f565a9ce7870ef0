#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class THourvaneProjectInfoList;
class THourvaneActivityList;

// The dialogs the project page opens but does not own, handed to the page at construction
// (the window binds each to its dialog; tests hand in their own and may set entries later).
// Projects travel as serials, clients as numbers, so nothing held across a dialog dangles. A
// command whose dialog is not bound shows disabled.
struct TProjectPageDialogs
{
    // "New project": 1 made a project (its serial in Serial), 2 asks for the cloud account
    // menu, anything else did nothing.
    std::function<int(int64_t& serial)> NewProject;
    // The cloud account menu (the new-project dialog's second answer).
    std::function<void()> CloudMenu;
    // "Move activities" for Count activities of the source: the target's serial, or 0.
    std::function<int64_t(int count, int64_t sourceSerial, bool isCopy)> MoveActivities;
    // "Merge projects": the target's serial, or 0; OpenOnly set by the user's choice.
    std::function<int64_t(int64_t sourceSerial, bool& openOnly)> MergeProjects;
    // "Create invoice": List is the seed going in and the activities to invoice coming out;
    // false when cancelled or empty.
    std::function<bool(THourvaneActivityList& list, bool allowSelected)> InvoiceScope;
    // The add-invoice dialog over the chosen activities: the number of the invoice it made,
    // empty when it made none.
    std::function<QString(const THourvaneActivityList& list)> AddInvoice;
    // "Select time", starting at Time; NotBefore: the earliest time the dialog accepts (the
    // running activity's start), 0 for none.
    std::function<bool(double& time, double notBefore)> SelectTime;
    // The new-client dialog: the new client's number, empty when cancelled.
    std::function<QString()> NewClient;
    // The open-picture dialog starting at a file: the picked file, empty when cancelled.
    std::function<QString(const QString& start)> PictureFile;
    // The project settings drop-down for a project under the control that opened it; it tells
    // the page what to refresh (RequireUpdate, the drop-down's kinds) and when it closed.
    std::function<void(QWidget* caller, int64_t serial,
                       const std::function<void(int kind)>& requireUpdate,
                       const std::function<void()>& closed)>
        ProjectSettings;
    // The account's cloud projects listed in the background, every pending change of every
    // cloud project posted first (one queue keeps the order), so that the list answers with
    // what this computer did. Done comes later on the window's thread, and only while Owner
    // lives: the projects listed, or null with the failure as the user reads it.
    using TCloudListingDone = std::function<void(
        const std::shared_ptr<THourvaneProjectInfoList>& listed, const QString& failure)>;
    std::function<void(QObject* owner, TCloudListingDone done)> ListCloudProjects;
    // The two-list dialog over the listed projects, which it leaves holding those kept on this
    // device. False when the user cancelled.
    std::function<bool(THourvaneProjectInfoList& listed)> ChooseCloudProjects;
    // The cloud projects the choice added here (by serial) fetched whole in one background
    // synchronisation, the window never waiting on the service. Unset: nothing is fetched from
    // here.
    std::function<void(const std::vector<int64_t>& serials)> FetchCloudProjects;
};
