#pragma once

// What the activity-file fuzz program checks on each input, apart from its entry point so that
// the model's tests replay the kept seeds through the same check. Null when the input passed,
// else what went wrong.

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneActivityFile.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"

#include <QByteArray>
#include <QSet>
#include <cmath>
#include <cstdint>
#include <map>

namespace hvfuzz {

// A project whose IDs the seeds use: two plain activities (one with the top bit set), one on
// a paid and one on a draft invoice.
inline THourvaneProject& BuildActivityFileFixture(THourvane& root)
{
    THourvaneProject* project = root.Projects().Add();
    project->SetUniqueName(QStringLiteral("Work"));
    const auto add = [&](uint64_t id, double start, const QString& invoice) {
        THourvaneActivity* activity = project->Activities().Add(false);
        activity->SetID(static_cast<int64_t>(id));
        activity->SetStartTime(start);
        activity->SetEndTime(start + 0.125);
        activity->SetDescription(QStringLiteral("fixture %1").arg(id));
        activity->SetInvoiceNumber(invoice);
    };
    root.Invoices().AddNew(QStringLiteral("2026-00001"))->SetStatus(isPaid);
    root.Invoices().AddNew(QStringLiteral("2026-00002"));
    add(0x100, 46000.375, QString());
    add(0x101, 46001.375, QStringLiteral("2026-00001"));
    add(0x102, 46002.375, QStringLiteral("2026-00002"));
    add(0x8000000000000103ULL, 46003.375, QString());
    return *project;
}

// One activity as its file node reads, for comparing before and after.
inline QByteArray ActivityText(THourvaneActivity& activity)
{
    TTreeFilerNode node;
    activity.WriteToFiler(node);
    QByteArray bytes;
    node.SaveToXMLBytes(bytes);
    return bytes;
}

// An import reads the activities as the file loads, without its nodes; read from the loaded
// document instead, the same file gives the same activities, or the same refusal.
inline const char* CheckActivityFileRoads(const QByteArray& input)
{
    const QString name = QStringLiteral("fuzz.hvan");
    THourvane loadRoot, readRoot;
    THourvaneActivityFile loaded, read;
    QString loadError, readError;
    const bool loadedOk =
        loaded.LoadBytes(input, BuildActivityFileFixture(loadRoot), &loadError, name);
    TTreeFilerNode document;
    QString reason;
    if (!document.LoadFromXMLBytes(input, false, &reason))
        return loadedOk || !loadError.endsWith(reason) ? "a file that does not load was read"
                                                       : nullptr;
    const bool readOk = read.Read(document, BuildActivityFileFixture(readRoot), &readError, name);
    if (readOk != loadedOk || readError != loadError)
        return "the file and its document are not refused alike";
    if (loaded.Count() != read.Count() || loadRoot.LastID() != readRoot.LastID())
        return "the file and its document hold other activities";
    for (int i = 0; i < loaded.Count(); ++i)
        if (ActivityText(*const_cast<THourvaneActivity*>(loaded.Activity(i))) !=
            ActivityText(*const_cast<THourvaneActivity*>(read.Activity(i))))
            return "the file and its document read another activity";
    return nullptr;
}

// Both answers of the import question on a fresh fixture each: a refused input leaves the
// model's data file byte for byte as it was and says why; an accepted one brings in at most
// one activity per child, keeps every ID of the project unique and every time a date, and
// leaves the activities of final invoices as they were.
inline const char* CheckActivityFileImport(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const char* fault = CheckActivityFileRoads(input))
        return fault;
    for (const bool asNewProject : {false, true}) {
        THourvane root;
        THourvaneProject& project = BuildActivityFileFixture(root);
        QByteArray before;
        if (!SaveHourvaneDataBytes(root, false, before))
            return "the fixture could not be saved";
        std::map<const THourvaneActivity*, QByteArray> frozen;
        for (THourvaneActivity* activity : project.Activities())
            if (activity->InvoiceNumber() == QStringLiteral("2026-00001"))
                frozen[activity] = ActivityText(*activity);
        const int countBefore = project.Activities().Count();

        THourvaneActivityFile file;
        QString error;
        if (!file.LoadBytes(input, project, &error, QStringLiteral("fuzz.hvan"))) {
            QByteArray after;
            if (!SaveHourvaneDataBytes(root, false, after))
                return "the model could not be saved after a refusal";
            if (after != before)
                return "a refused file changed the model";
            if (!error.contains(QStringLiteral("fuzz.hvan")))
                return "a refusal does not name the file";
            continue;
        }
        const int children = file.Count();
        if (children <= 0)
            return "an accepted file holds no activities";

        THourvaneProject* target = &project;
        if (asNewProject) {
            target = file.AddAsProject(project);
            if (target->Activities().Count() != children)
                return "the new project does not hold one activity per child";
            if (project.Activities().Count() != countBefore)
                return "an import into a new project changed the selected one";
        } else {
            const TActivityImportResult result = file.MergeInto(project);
            if (result.Added + result.Updated + result.Kept != children)
                return "the merge did not account for every child";
            if (project.Activities().Count() != countBefore + result.Added)
                return "the merge added another number of activities than it says";
        }

        QSet<int64_t> ids;
        for (THourvaneActivity* activity : target->Activities()) {
            if (ids.contains(activity->ID()))
                return "two activities share an ID";
            ids.insert(activity->ID());
            for (const double t : {activity->StartTime(), activity->StoredEndTime()})
                if (!std::isfinite(t) || t < -693593.0 || t >= 2958466.0)
                    return "an imported time is not a date";
            if (activity->Deleted())
                return "an imported activity is flagged deleted";
            if (activity->Modified() != msModified && target != &project)
                return "an imported activity is not waiting to be sent";
        }
        for (const auto& [activity, text] : frozen)
            if (ActivityText(*const_cast<THourvaneActivity*>(activity)) != text)
                return "an activity of a paid invoice changed";
        for (THourvaneActivity* activity : target->Activities())
            if (!frozen.count(activity) &&
                activity->InvoiceNumber() == QStringLiteral("2026-00001"))
                return "an import put an activity on a paid invoice";
    }
    return nullptr;
}

} // namespace hvfuzz
