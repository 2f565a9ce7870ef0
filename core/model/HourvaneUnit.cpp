/*
 * Holds the root state of the time tracker: it owns the projects, tasks, statuses and tray popup,
 * and runs the timer. One activity can be active and one parked; Sleep moves a local activity from
 * active to parked, and WakeUp either resumes it or asks through the popup. Changes reach
 * listeners through the shared event object, with batches around mass edits. Activities that go
 * away must be reported through ActivityLeaving, because the timer holds plain pointers to them.
 * The object is created by the first GetHourvane call and ended by DestroyHourvane.
 */
#include "core/model/HourvaneUnit.h"

#include "core/model/HourvaneFolders.h"
#include "core/services/MervoThreads.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <bit>
#include <unordered_map>
#include <unordered_set>

int32_t DefaultGridFontSize = 10;

namespace {

THourvane* gHourvane = nullptr;

constexpr int MaxNamePart = 260;

// Gives an empty string when neither variable is set.
QString UserLoginName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name.left(MaxNamePart);
}

} // namespace

// Folds A to Z to lower case, then for each byte does an exclusive or followed by a rotation left
// by 5 bits. "A" and "a" both give 97, rotated to 3104; "ab" goes on with 3104 ^ 98 = 3138,
// rotated to 100416. Empty text gives 0. The result becomes the upper half of generated ids, so a
// change here changes the ids a user gets.
uint32_t NameHash(const QString& text)
{
    uint32_t h = 0;
    for (const char byte : ToCp1252(text)) {
        uint32_t c = static_cast<unsigned char>(byte);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        h ^= c;
        h = std::rotl(h, 5);
    }
    return h;
}

THVanFontType DetectFontType(const QStringList& families)
{
    auto has = [&](const char* family) {
        return families.contains(QLatin1String(family), Qt::CaseInsensitive);
    };
    // The order is a ranking, and the pairs with a light or narrow face come before the plain
    // family. Testing Calibri alone first would make ftCalibriLight unreachable.
    if (has("Segoe UI") && has("Segoe UI Light"))
        return ftSegoe;
    if (has("Calibri") && has("Calibri Light"))
        return ftCalibriLight;
    if (has("Calibri"))
        return ftCalibriDefault;
    if (has("Arial") && has("Arial Narrow"))
        return ftArialLight;
    return ftArialDefault;
}

THVanFontType DetectFontType()
{
    // QFontDatabase needs a running QGuiApplication, so a process without one gets the plain
    // fallback.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ftArialDefault;
    return DetectFontType(QFontDatabase::families());
}

// --- Lifetime ---

THourvane::THourvane()
{
    WorkerThreads().RegisterThreadOwner(this);
    // Every XML file of the system is written in UTF-8 from now on.
    TreeFilerUTF8Mode = true;
    // The generator is global to all list items. The previous one is kept so the destructor can
    // put it back, since the new one captures this object.
    fPreviousIdGenerator = THourvaneListItem::IdGenerator();
    THourvaneListItem::IdGenerator() = [this] { return GenerateID(); };

    fPortableMode = !IsInstalledExecutable();

    fProjects = std::make_unique<THourvaneProjectList>(this);
    fTasks = std::make_unique<THourvaneTaskList>(this);
    fOptions.Currency = QLocale::system().currencySymbol(QLocale::CurrencySymbol);
    fStatuses = std::make_unique<THourvaneStatusList>(this);
    // Starts with one default status of each type, the same state that THourvaneStatusList::Fix
    // guarantees.
    THourvaneStatus* open = fStatuses->Add(QStringLiteral("Open"));
    open->SetStatusType(ptsOpen);
    open->SetIsDefault(true);
    THourvaneStatus* closed = fStatuses->Add(QStringLiteral("Closed"));
    closed->SetStatusType(ptsClosed);
    closed->SetIsDefault(true);

    fDA = CreateHourvanePopup(*this);
    fDA->SetOptions(fDA->Options() & static_cast<TJvDesktopAlertOptions>(~daoCanClick));
    fDA->SetDisplayDuration(0);
    fDA->SetAlwaysResetPosition(false);
    fDA->SetTotals(this);
    fDA->ListenTo(*fEvents);

    fFontType = DetectFontType();
    fOptions.BackupInterval = pbiDay;
}

THourvane::~THourvane()
{
    fDestroying = true;
    // Muted before anything is taken down, so the clearing below is not reported; ListEvents
    // returns null from here on.
    fEvents->Mute();
    try {
        // Ends the root's worker threads before anything they might report to goes.
        WorkerThreads().UnregisterThreadOwner(this);
    } catch (...) {
    }
    // The installed generator captures this object and must not outlive it.
    THourvaneListItem::IdGenerator() = fPreviousIdGenerator;
    // The icon is not owned here and may live longer, while its handler also captures this object.
    if (fTrayIcon)
        fTrayIcon->OnAnimate = nullptr;
    // Cleared before the projects go, so neither pointer is left aimed at a destroyed activity.
    fActiveActivity = nullptr;
    fSleepActivity = nullptr;
    fTasks.reset();
    fStatuses.reset();
    fDA.reset();
    // Projects go before the invoices, so a ProjectLeavingInvoices call made on the way still
    // finds the invoice list.
    fProjects.reset();
    fClients.reset();
    fInvoices.reset();
}

THourvaneEvents* THourvane::ListEvents(const void* list) const
{
    // Without the null test, a null argument would match any list below that has not been created
    // yet.
    if (!list || fEvents->Muted())
        return nullptr;
    // Lists are recognised by address, not by content. That is what keeps copies and lists being
    // read silent while the root's own lists are heard.
    if (list == fTasks.get() || list == fStatuses.get() || list == fClients.get() ||
        list == fInvoices.get() || list == &fReportConfigs)
        return fEvents.get();
    return nullptr;
}

void THourvane::ProjectLeavingInvoices(const THourvaneProject* project) noexcept
{
    // The constructor creates no invoice list, so there may be nothing to detach from.
    if (fInvoices)
        fInvoices->DetachProject(project);
}

THourvane* GetHourvane()
{
    if (!gHourvane)
        gHourvane = new THourvane();
    return gHourvane;
}

bool HourvaneExists()
{
    return gHourvane != nullptr;
}

void DestroyHourvane()
{
    THourvane* instance = gHourvane;
    // Cleared first, so HourvaneExists already says false while the destructor runs. Code reached
    // from the destructor must not call GetHourvane, which would create a second root.
    gHourvane = nullptr;
    delete instance;
}

// --- The timer ---

void THourvane::SetActiveActivity(THourvaneActivity* value)
{
    // Starting the activity that already runs changes nothing: no end time is written and no event
    // is raised.
    if (value == fActiveActivity)
        return;
    // A timer started while an activity waits parked (its resume question open) settles that
    // question as No: resumed later, the parked activity would count the new one's time again.
    if (value && fSleepActivity && value != fSleepActivity) {
        fSleepActivity = nullptr;
        if (fDA)
            fDA->WithdrawQuestion(ResumeQuestionDataType);
    }
    // The outgoing activity gets its end time here. Passing null as the new value is how the timer
    // is stopped.
    if (THourvaneActivity* previous = fActiveActivity) {
        previous->SetEndTime(Now());
        // Also while it is being uploaded: the upload carries the running state, and a stop
        // left unmarked would never reach the cloud.
        previous->SetModified();
    }
    fActiveActivity = value;
    RaiseChange();
}

THourvaneProject* THourvane::ActiveProject() const
{
    return fActiveActivity ? fActiveActivity->Project() : nullptr;
}

void THourvane::Sleep()
{
    if (fActiveActivity) {
        // WakeUp later measures the absence from this stored end time.
        fActiveActivity->SetEndTime(Now());
        fActiveActivity->SetModified();
        // A cloud project's timer runs on: the cloud shows it running on this device.
        if (fActiveActivity->Project()->Cloud())
            return;
    }
    fSleepActivity = fActiveActivity;
    fActiveActivity = nullptr;
    RaiseChange();
}

void THourvane::WakeUp()
{
    // Nothing is parked, or another activity already runs and must not be replaced.
    if (!fSleepActivity || fActiveActivity)
        return;
    // Times are in days, so the limit in minutes is divided by 1440. With a limit of 10 (about
    // 0.0069), 5 minutes away (about 0.0035) resumes at once, while exactly 10 minutes asks. A
    // limit of 0 resumes without asking. The start time is not moved, so the time away counts as
    // worked.
    const double away = Now() - fSleepActivity->StoredEndTime();
    if (fOptions.IdleReminderTimeOut == 0 || away < fOptions.IdleReminderTimeOut / 1440.0) {
        fActiveActivity = fSleepActivity;
        fActiveActivity->SetModified();
        fSleepActivity = nullptr;
        UpdateGUI(true);
        RaiseChange();
        return;
    }
    QString header;
    QString text;
    // The result can be ignored here, since the check at the top made sure an activity is parked.
    ResumeQuestionTexts(header, text);
    // The parked activity stays in fSleepActivity until the question is answered or withdrawn; the
    // answer handler reads it from there, which is why no data is passed.
    const bool added = fDA->AddQuestion(
        header, text, nullptr, ResumeQuestionDataType,
        [this](void* sender, void*& data, int32_t dataType, bool confirmed) {
            ResumeQuestionAnswered(sender, data, dataType, confirmed);
        },
        0);
    // The question may wait for hours: Yes books what the panel says at that moment.
    if (added)
        fDA->SetQuestionTexts(ResumeQuestionDataType, [this](QString& newHeader, QString& newText) {
            return ResumeQuestionTexts(newHeader, newText);
        });
}

bool THourvane::ResumeQuestionTexts(QString& header, QString& text) const
{
    // False leaves both strings untouched and tells the caller there is nothing left to ask about.
    if (!fSleepActivity)
        return false;
    const double away = Now() - fSleepActivity->StoredEndTime();
    header = QStringLiteral("You were %1 away!").arg(DurationText(away, true, false));
    const QString description = fSleepActivity->Description().trimmed();
    // Started at 9:00, parked at 10:00 and asked at 10:30, this reports 30 minutes away and a
    // resulting duration of an hour and a half. The arguments are filled in by a single arg call,
    // so a description that itself contains "%2" is not expanded. The blank is added to the
    // description because the template has none before "in".
    text = QStringLiteral("Activity %1in project %2 was running, resume activity? This results "
                          "in a duration of %3")
               .arg(description.isEmpty() ? QString() : description + QLatin1Char(' '),
                    fSleepActivity->Project()->Name(),
                    DurationText(Now() - fSleepActivity->StartTime(), true, false));
    return true;
}

void THourvane::ResumeQuestionAnswered(void*, void*&, int32_t dataType, bool confirmed)
{
    if (dataType != ResumeQuestionDataType)
        return;
    if (confirmed && fSleepActivity) {
        THourvaneActivity* parked = fSleepActivity;
        // Cleared before the activity is started, because SetActiveActivity raises the change and
        // listeners must not see it both parked and running.
        fSleepActivity = nullptr;
        // Nothing else runs: a start while the question waited settled it as No.
        SetActiveActivity(parked);
        parked->SetModified();
        UpdateGUI(true);
    }
    // Cleared before the change is raised: a listener sees the question settled (the answer
    // No changes the timer road too, and must reach the disk).
    fSleepActivity = nullptr;
    RaiseChange();
}

// Stops the timer at a given moment instead of now. It raises no change, so the caller has to
// report it.
void THourvane::StopActiveActivityAt(double endTime)
{
    THourvaneActivity* activity = fActiveActivity;
    if (!activity)
        return;
    activity->SetEndTime(endTime);
    activity->SetModified();
    // An end before the start pulls the start back: started at 10:00 and stopped at 9:50, both
    // become 9:50 and the duration is zero instead of negative.
    if (endTime < activity->StartTime())
        activity->SetStartTime(endTime);
    fActiveActivity = nullptr;
}

void THourvane::RestoreRunningActivity(THourvaneActivity* activity)
{
    if (!activity)
        return;
    // A cloud activity goes on running, in line with Sleep, which never parks one. A local
    // activity is parked, so WakeUp decides whether to resume it or ask. No event is raised.
    if (activity->Project()->Cloud())
        fActiveActivity = activity;
    else
        fSleepActivity = activity;
}

void THourvane::ActivityLeaving(const THourvaneActivity* activity) noexcept
{
    // Both pointers are dropped before the observers run, so an observer that looks at the timer
    // does not find the leaving activity there.
    if (fActiveActivity == activity)
        fActiveActivity = nullptr;
    if (fSleepActivity == activity)
        fSleepActivity = nullptr;
    // An observer may end subscriptions, its own too, or add one while it runs: the walk
    // marks them and settles them after.
    TActivityLeavingObservers& observers = *fLeavingObservers;
    // Counted instead of flagged, because an observer may make another activity leave and start a
    // walk inside this one.
    ++observers.Walking;
    // Called from destructors: an observer that raises must not end the program.
    for (const auto& [handle, observer] : observers.Items) {
        // Handle 0 marks a subscription that was ended during a walk; new handles come from
        // incrementing Last.
        if (handle == 0)
            continue;
        try {
            observer(activity);
        } catch (...) {
        }
    }
    --observers.Walking;
    observers.Settle();
}

TActivityLeavingSubscription
THourvane::AddActivityLeavingObserver(TActivityLeavingObserver observer)
{
    TActivityLeavingObservers& observers = *fLeavingObservers;
    // Told from the next activity on: the list being walked does not grow.
    (observers.Walking > 0 ? observers.Added : observers.Items)
        .emplace_back(++observers.Last, std::move(observer));
    return {fLeavingObservers, observers.Last};
}

// --- Ids ---

int64_t THourvane::GenerateID()
{
    ++fOptions.LastID; // wraps at 32 bits
    // The user hash fills the upper 32 bits and the counter the lower. With hash 2 and LastID
    // going from 5 to 6, the id is 2 * 4294967296 + 6 = 8589934598. A hash with its top bit set
    // gives a negative id, so callers must not take the sign as an error.
    return static_cast<int64_t>((static_cast<uint64_t>(fOptions.UserHash) << 32) | fOptions.LastID);
}

// Builds "user@host:" followed by 16 random bytes in hex, and keeps just the 32-bit hash of it.
// The random part makes two runs for the same user and machine very likely to differ.
void THourvane::GenerateUserID()
{
    QString text = UserLoginName() + QLatin1Char('@') +
                   QSysInfo::machineHostName().left(MaxNamePart) + QLatin1Char(':');
    QRandomGenerator random(
        static_cast<quint32>(GetTickCount64() ^ QRandomGenerator::system()->generate()));
    for (int i = 1; i <= 16; ++i) {
        const uint32_t byte = random.bounded(256u);
        // Padded to two digits, so 10 becomes "0A" and each byte takes the same width.
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        if (i == 5 || i == 7 || i == 9 || i == 11)
            text += QLatin1Char('-');
    }
    fOptions.UserHash = NameHash(text);
}

// --- Operations ---

void THourvane::CreateInitialProjects()
{
    // Comes first, so that ids generated for the items below already carry the new user hash.
    GenerateUserID();
    fTasks->Add(QStringLiteral("Work"))->SetPrice(59);
    fTasks->Add(QStringLiteral("Travel"))->SetPrice(39);
    fTasks->Add(QStringLiteral("Budget"))->SetTaskType(ttBudget);
    fProjects->Add()->SetUniqueName(QStringLiteral("Demo Project"));
}

void THourvane::CloseQuery(bool& canClose)
{
    if (!fActiveActivity)
        return;
    // The flag is only ever lowered, so the caller has to set it to true beforehand. The popup is
    // then shown, giving the user a place to stop the timer.
    canClose = false;
    Execute();
    if (OnMessage)
        OnMessage(this, QStringLiteral("Cannot close, Hourvane still running. Please stop the "
                                       "Hourvane before close"));
}

bool THourvane::ChangeStatusName(const QString& oldNameRef, const QString& newName)
{
    // A caller passing the status's own name would see it change under the rename.
    const QString oldName = oldNameRef;
    // A name already in use is refused before anything is touched, and so is renaming an existing
    // status to its own name. The comparison is exact, so a change of case alone goes through.
    for (const auto& status : *fStatuses)
        if (status->Name() == newName)
            return false;
    TEventBatch batch(*fEvents);
    fStatuses->RenameStatuses(oldName, newName);
    // Activities refer to a status by name, so each match has to be rewritten along with the list,
    // or it would point to a status that no longer exists.
    for (THourvaneProject* project : *fProjects) {
        bool renamed = false;
        for (THourvaneActivity* a : project->Activities())
            if (a->Status() == oldName) {
                a->SetStatus(newName);
                renamed = true;
            }
        // The screens show the activities under the new name.
        if (renamed && project->ListedEvents())
            fEvents->NotifyActivities(project->Serial());
    }
    return true;
}

bool THourvane::ChangeTaskName(const QString& oldNameRef, const QString& newName)
{
    // A caller passing the task's own name would see it change under the rename.
    const QString oldName = oldNameRef;
    // The same rule as for statuses: "work" can become "Work", but a name that a task already has
    // is refused.
    for (const auto& task : *fTasks)
        if (task->Name() == newName)
            return false;
    TEventBatch batch(*fEvents);
    fTasks->RenameTasks(oldName, newName); // also drops the name index
    for (THourvaneProject* project : *fProjects) {
        bool renamed = false;
        for (THourvaneActivity* a : project->Activities())
            if (a->TaskName() == oldName) {
                a->SetTaskName(newName);
                renamed = true;
            }
        // A project without listed events has no one to tell; its activities have been renamed all
        // the same.
        if (renamed && project->ListedEvents())
            fEvents->NotifyActivities(project->Serial());
    }
    return true;
}

void THourvane::Purge()
{
    TEventBatch batch(*fEvents);
    for (THourvaneProject* project : *fProjects)
        if (!project->Cloud())
            project->Activities().Purge();
}

void THourvane::RemoveCloudProjects()
{
    TEventBatch batch(*fEvents);
    std::vector<THourvaneProject*> cloudProjects;
    // The projects are collected first and removed in one call, since removing them during the
    // walk would shift the positions still to be visited.
    for (int i = fProjects->Count() - 1; i >= 0; --i)
        if (fProjects->GetProject(i)->Cloud())
            cloudProjects.push_back(fProjects->GetProject(i));
    fProjects->RemoveProjects(cloudProjects);
}

void THourvane::RemoveModifiedActivities(THourvaneActivityList& modifiedActivities)
{
    TEventBatch batch(*fEvents);
    // One pass over the batch and one over each project concerned: a first upload confirms
    // every activity of a project at once.
    // Open-addressing sets: a first upload confirms every activity at once, and a node per
    // entry would cost an allocation (and a free) per activity.
    std::unordered_map<THourvaneProject*, QSet<const THourvaneActivity*>> leaving;
    QSet<const THourvaneActivity*> confirmed;
    confirmed.reserve(modifiedActivities.Count());
    for (THourvaneActivity* a : modifiedActivities) {
        // Activities in another state are left in the batch, so one that was changed again after
        // it was sent is not taken as confirmed.
        if (a->Modified() != msPending)
            continue;
        confirmed.insert(a);
        // A confirmed activity with a cloud id stays in its project and is marked unchanged. One
        // without an id is noted under its project and taken out below.
        if (a->dbID() != 0)
            a->SetModifiedState(msUnchanged);
        else
            leaving[a->Project()].insert(a);
    }
    if (confirmed.empty())
        return;
    // Has to come before the projects drop their activities, or the batch would hold pointers to
    // activities that are gone.
    modifiedActivities.RemoveAll(confirmed);
    for (auto& entry : leaving) {
        // A running one among them stops as it goes. (clang 14, which the fuzz build uses,
        // cannot capture a structured binding.)
        const auto& gone = entry.second;
        entry.first->Activities().RemoveIf(
            [&](const THourvaneActivity& a) { return gone.contains(&a); });
    }
}

void THourvane::ResetActiveCloudActivity(THourvaneActivity* activity)
{
    // Acts just when this activity is the running one. Unlike a stop through SetActiveActivity, it
    // writes no end time and does not mark the activity modified.
    if (!activity || activity != fActiveActivity)
        return;
    fActiveActivity = nullptr;
    RaiseChange();
}

bool THourvane::HasPendingCloudModifications() const
{
    for (const THourvaneProject* project : *fProjects) {
        if (!project->Cloud())
            continue;
        if (project->ImageHash() == QLatin1String("new") && project->Image())
            return true;
        if (project->DescriptionChanged())
            return true;
        // A pending activity counts as well: it has been sent but not yet confirmed. Local
        // projects were skipped above, so their changes have no influence.
        for (const THourvaneActivity* a : project->Activities())
            if (a->Modified() == msModified || a->Modified() == msPending)
                return true;
    }
    return false;
}

QString THourvane::GetTotalStr(THVanLayout layout) const
{
    const int32_t period = PeriodKey(fOptions.ReportPeriod, Now());
    double time = 0, money = 0;
    for (const THourvaneProject* project : *fProjects) {
        if (project->Archived())
            continue;
        double t = 0, m = 0;
        // The masks are 1 for open statuses and 1 | 4 = 5 for standard and budget tasks, so closed
        // activities and fixed-price tasks stay out of the total. Archived projects were skipped
        // before.
        project->Activities().Compute(t, m, fOptions.ReportPeriod, period, StatusTypeBit(ptsOpen),
                                      TaskTypeBit(ttStandard) | TaskTypeBit(ttBudget));
        time += t;
        money += m;
    }
    QString text = DurationText(time, false, false);
    // The money is left out in the compact layout or when prices are hidden. Otherwise a currency
    // of $ and 12.5 add " - $12.50" to the duration, with the decimal sign the user's format has.
    if (layout != ptlCompact && fOptions.ShowPrices)
        text = QStringLiteral("%1 - %2%3").arg(text, fOptions.Currency, FloatToUserText(money, 2));
    if (const QString words = CurrentPeriodWords(fOptions.ReportPeriod); !words.isEmpty())
        text += QStringLiteral(" (%1)").arg(words);
    return text;
}

QString THourvane::GetGridFontName() const
{
    return fOptions.GridFontName.isEmpty() ? QStringLiteral("Calibri") : fOptions.GridFontName;
}

int32_t THourvane::GetGridFontSize() const
{
    // A size of 0 means none was chosen. The default is a global variable, so changing it affects
    // each user who has not set a size.
    return fOptions.GridFontSize == 0 ? DefaultGridFontSize : fOptions.GridFontSize;
}

QString THourvane::GetProjectFileName()
{
    return GetDataFolder() + QLatin1Char('/') +
           (GetBinaryFileMode(false) ? QStringLiteral("HourvaneData.bin")
                                     : QStringLiteral("HourvaneData.xml"));
}

void THourvane::RaiseChange()
{
    // The single OnChange handler runs before the event subscribers are notified.
    if (OnChange)
        OnChange(this);
    fEvents->NotifyTimerState();
}

// --- The tray popup ---

void THourvane::Execute()
{
    fDA->ClearDropDownMenu();
    AlertFontType = fFontType;
    // The buttons are rebuilt just before showing, so the popup opens with the current projects
    // and sort mode.
    ReSyncButtons();
    fDA->Execute();
}

void THourvane::SetTrayIcon(THourvaneTrayIcon* trayIcon)
{
    // The old icon would otherwise keep calling into this object. Passing null simply detaches.
    if (fTrayIcon && fTrayIcon != trayIcon)
        fTrayIcon->OnAnimate = nullptr;
    fTrayIcon = trayIcon;
    if (fTrayIcon)
        fTrayIcon->OnAnimate = [this](THourvaneTrayIcon* sender) { TrayIconAnimate(sender); };
}

void THourvane::SetImages24(const TImageList* images)
{
    fImages24 = images;
    fDA->SetIconImageList(images);
}

void THourvane::TrayIconAnimate(THourvaneTrayIcon* sender)
{
    // The popup takes over the frame the tray icon shows, so the two animate in step.
    if (sender)
        fDA->SetIconImageIndex(sender->IconIndex());
    if (OnTrayIconAnimate)
        OnTrayIconAnimate(this);
}

void THourvane::ReSyncButtons()
{
    // Sorts a separate list of pointers, which leaves the order of the root's own projects, and
    // with it their positions, unchanged.
    THourvaneProjectBaseList sorted;
    for (THourvaneProject* project : *fProjects)
        sorted.Add(project);
    sorted.SortBy(fOptions.SortMode);
    fDA->ClearButtons();
    for (THourvaneProject* project : sorted)
        fDA->AddButton(project);
    fDA->ReAlign();
}

void THourvane::UpdateGUI(bool fullRefresh)
{
    // A full refresh lays the popup out again; the light one just redraws the buttons. The header
    // is refreshed in both cases because it shows the totals.
    if (fullRefresh)
        fDA->ReAlign();
    else
        fDA->RefreshButtons();
    fDA->RefreshHeader();
}

void THourvane::SetPopupPosition(TJvDesktopAlertPosition value)
{
    // The option is stored before the early return, so it is kept even when the popup already
    // stands at that position.
    ChangeOption(fOptions.PopupPosition, value);
    if (fDA->LocationPosition() == value)
        return;
    fDA->SetLocationPosition(value);
    TJvDesktopAlertOptions options = fDA->Options();
    // The user may drag the popup in the custom position alone; the fixed positions take that
    // option away again.
    if (value == dapCustom)
        options |= daoCanMove;
    else
        options &= static_cast<TJvDesktopAlertOptions>(~daoCanMove);
    fDA->SetOptions(options);
    if (fDA->Showing())
        fDA->UpdatePosition();
}

QString THourvane::CurrencyFormat() const
{
    // A printf-style pattern: with the symbol $ it is "$ %.2f".
    return fOptions.Currency + QStringLiteral(" %.2f");
}

QString THourvane::CurrencyGridFormat() const
{
    // Without a symbol there is nothing to set the amount apart from: no blank before it.
    if (fOptions.Currency.isEmpty())
        return QStringLiteral(".0.00");
    // With the symbol $ this gives ".$ 0.00", a display format and not a printf pattern like
    // CurrencyFormat.
    return QLatin1Char('.') + fOptions.Currency + QStringLiteral(" 0.00");
}

QString THourvane::UserMoneyText(double value) const
{
    const QString amount = FloatToUserText(value, 2);
    if (fOptions.Currency.isEmpty())
        return amount;
    return fOptions.Currency + QLatin1Char(' ') + amount;
}

int32_t THourvane::Week() const
{
    // ISO weeks run from Monday and belong to the year of their Thursday, so the first days of
    // January can give 52 or 53.
    return IsoWeekOf(Now());
}
