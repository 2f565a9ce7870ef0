/*
 * Carries out what a project does and what the list that owns the projects does. A project owns
 * its activities and its own tasks; its setters store a value, drop what was derived from it and
 * tell listeners through ListedEvents, which stays silent unless the project is the live one under
 * its serial. Starting the timer adds an activity, lets FindPrice fill in task and price, then
 * hands it to the root object as the running one. The list keeps order, index numbers and a serial
 * lookup in step, and detaches a project from invoices and timer before destroying it.
 */
#include "core/model/HourvaneProject.h"

#include "core/model/HourvaneUnit.h"
#include "core/model/ModelErrors.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <map>

namespace {

// Tiles take the icons at these sizes.
constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 16;

// Below this a stopped activity is discarded; a margin keeps the clock's rounding from
// discarding one of exactly the minimum.
constexpr double MinimumDurationMarginSeconds = 1e-3;

constexpr char16_t DefaultFlagGlyph = 0xF024;

// Process-wide: a staged root's projects are made while the live ones still exist, so their
// serials must come from the same counter.
int64_t NextProjectSerial()
{
    // Relaxed order is enough: callers need distinct numbers, not any ordering of other memory
    // around the call.
    static std::atomic<int64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

struct TGlyphName
{
    const char* Name;
    char16_t Glyph;
};

constexpr TGlyphName GlyphNames[] = {
    {"coffee", 0xF0F4},    {"bed", 0xF236},      {"bell", 0xF0F3},  {"bookmark", 0xF02E},
    {"box", 0xF466},       {"calendar", 0xF133}, {"money", 0xF0D6}, {"horn", 0xF0A1},
    {"handshake", 0xF2B5}, {"key", 0xF084},      {"shop", 0xF07A},  {"like", 0xF164},
    {"star", 0xF005},
};

// The value counts only when the result is true: empty or overlong text leaves it untouched, and
// text that is no hex number sets it to zero.
bool ParseHex(const QString& text, uint32_t& value)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

TColor ParseFlagColor(const QString& text)
{
    // A name is tried first, with the prefix added here: "Red" is looked up as "clRed".
    TColor color = clNone;
    if (!text.isEmpty() && IdentToColor(QStringLiteral("cl") + text, color))
        return color;
    uint32_t rgb = 0;
    // Up to six hex digits are read as red, green, blue, and the outer bytes change places because
    // TColor keeps red lowest: "FF8000" becomes 0x0080FF.
    if (text.size() <= 6 && ParseHex(text, rgb))
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    return clNone;
}

char16_t ParseFlagGlyph(const QString& name)
{
    // The table goes before the hex reading because a name can be valid hex as well: "bed" must
    // give 0xF236, not 0x0BED. The comparison is exact, so the caller lowercases the name first.
    for (const TGlyphName& entry : GlyphNames)
        if (name == QLatin1String(entry.Name))
            return entry.Glyph;
    uint32_t value = 0;
    // A name outside the table may be a character code, so "f005" gives the same glyph as "star".
    // Codes over 0xFFFF do not fit a char16_t and end at the default glyph.
    if (ParseHex(name, value) && value < 0x10000)
        return static_cast<char16_t>(value);
    return DefaultFlagGlyph;
}

} // namespace

// Makes one flag of each line that starts with "!", in the form colour;glyph;text. "!Red;star;Pay
// first" gives clRed, 0xF005 and "Pay first"; "!Red;Pay first" keeps the default glyph; "!Pay
// first" has neither part and is all text.
TProjectFlagList ParseProjectFlags(const QString& description)
{
    TProjectFlagList flags;
    // The two-character break stands first, so a CR LF pair is taken as one break instead of two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = description.split(lineBreak);
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('!')))
            continue;
        QString rest = line.mid(1).trimmed();
        TColor color = clNone;
        char16_t glyph = DefaultFlagGlyph;
        qsizetype semi = rest.indexOf(QLatin1Char(';'));
        if (semi >= 0) {
            color = ParseFlagColor(rest.left(semi).trimmed());
            rest = rest.mid(semi + 1);
            semi = rest.indexOf(QLatin1Char(';'));
            if (semi >= 0) {
                glyph = ParseFlagGlyph(rest.left(semi).trimmed().toLower());
                // What follows the second semicolon is the text as typed: further semicolons and
                // leading spaces stay in it.
                rest = rest.mid(semi + 1);
            }
        }
        flags.emplace_back(glyph, color, rest);
    }
    return flags;
}

// --- THourvaneProject ---

THourvaneProject::THourvaneProject(THourvane* owner)
    : fHourvane(owner), fSerial(NextProjectSerial()),
      fActivities(std::make_unique<THourvaneActivityListOwner>(this)),
      fProjectTasks(std::make_unique<THourvaneTaskList>(nullptr, true))
{
    // The task list is created without a project and is bound to this one here, so that its
    // changes can be told as this project's.
    fProjectTasks->SetProject(this);
}

THourvaneProject::~THourvaneProject() = default;

// Gives null when there is no root, when events are muted, or when the root finds another project
// or none under this serial, as for one still being built or staged. Callers must expect null;
// batches are handed the pointer as it is.
THourvaneEvents* THourvaneProject::ListedEvents() const
{
    if (!fHourvane || fHourvane->Events().Muted() || fHourvane->ProjectBySerial(fSerial) != this)
        return nullptr;
    return &fHourvane->Events();
}

void THourvaneProject::Changed() const
{
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyProject(fSerial);
}

void THourvaneProject::SetCloudSettings(const THourvaneCloudSettings& value)
{
    // Equal settings end here, so listeners do not hear of a change that is none.
    if (fCloudSettings.CloudSettings() == value.CloudSettings())
        return;
    fCloudSettings.Assign(value);
    Changed();
}

void THourvaneProject::SetName(const QString& value)
{
    Change(fName, value);
}

void THourvaneProject::SetColorField(TColor value)
{
    Change(fColor, value);
}

void THourvaneProject::SetCloudOptions(int32_t value)
{
    Change(fCloudOptions, value);
}

void THourvaneProject::SetDescriptionField(const QString& value)
{
    if (fDescription == value)
        return;
    fDescription = value;
    // The flags are parsed from the description, so they go before Changed: a listener asking
    // GetFlags during the notification then gets the new ones.
    fFlags.reset();
    Changed();
}

void THourvaneProject::SetCategory(const QString& value)
{
    Change(fCategory, value);
}

void THourvaneProject::SetAttributesField(const QString& value)
{
    if (fAttributes == value)
        return;
    fAttributes = value;
    fFlags.reset();
    Changed();
}

void THourvaneProject::SetImageName(const QString& value)
{
    // Also when the path stays: the picture there may be another one now.
    fImageName = value;
    Changed();
    if (value.isEmpty() || !QFileInfo(value).isFile())
        return;
    if (const TProjectImageLoader& loader = ProjectImageLoader()) {
        QImage large = loader(value, LargeIconSize);
        QImage small = loader(value, SmallIconSize);
        // An unreadable picture keeps the icons the project has.
        if (large.isNull() || small.isNull())
            return;
        fImage = std::move(large);
        fImageSmall = std::move(small);
        return;
    }
    // Without an installed loader Qt reads the file itself. The aspect ratio is kept, so a 64 by
    // 32 picture becomes 32 by 16 and 16 by 8.
    const QImage picture(value);
    if (picture.isNull())
        return;
    fImage =
        picture.scaled(LargeIconSize, LargeIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fImageSmall =
        picture.scaled(SmallIconSize, SmallIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Returns the one process-wide loader by reference, so assigning to the result installs it. Until
// then it is empty, and SetImageName tests for that.
TProjectImageLoader& ProjectImageLoader()
{
    static TProjectImageLoader loader;
    return loader;
}

void THourvaneProject::SetImages(const QImage* large, const QImage* small)
{
    // Both icons are dropped first, so a null argument clears its size instead of leaving the
    // previous picture.
    fImage.reset();
    fImageSmall.reset();
    if (large)
        fImage = *large;
    if (small)
        fImageSmall = *small;
    Changed();
}

void THourvaneProject::SetLastError(int32_t value)
{
    // The text belonged to the previous error and must not outlive it. Listeners are not told from
    // here.
    fLastError = value;
    fLastSyncInfo.clear();
}

void THourvaneProject::SetClientNumber(const QString& value)
{
    Change(fClientNumber, value);
}

THourvaneUserType THourvaneProject::UserType() const
{
    // Zero means the project is not in the cloud. Its user is then the owner, whatever role is
    // still stored from earlier.
    if (fdbID == 0)
        return utOwner;
    switch (fCloudOptions) {
    case coOwner:
        return utOwner;
    case coReadWrite:
        return utReadWrite;
    case coPersonal:
        return utPersonal;
    case coRestricted:
        return utRestricted;
    case coModerator:
        return utModerator;
    default:
        // Read-only, and any role this version does not know.
        return utReadOnly;
    }
}

bool THourvaneProject::IsProjectOwner() const
{
    return UserType() == utOwner;
}

bool THourvaneProject::IsProjectEditor() const
{
    switch (UserType()) {
    case utOwner:
    case utReadWrite:
    case utPersonal:
    case utModerator:
        return true;
    default:
        return false;
    }
}

bool THourvaneProject::IsProjectInvoicer() const
{
    switch (UserType()) {
    case utOwner:
        return true;
    // These roles may invoice only when the cloud settings grant it. A personal member can edit
    // but falls to the default and cannot invoice.
    case utReadWrite:
    case utModerator:
        return fCloudSettings.Invoicer();
    default:
        return false;
    }
}

bool THourvaneProject::IsProjectModerator() const
{
    // A local project grants every right, moderation too; a cloud owner is no moderator.
    return fdbID == 0 || UserType() == utModerator;
}

bool THourvaneProject::IsInvoiceable() const
{
    return (UserType() == utOwner || fCloudSettings.Invoicer()) &&
           fCloudSettings.PriceOption() == poPrice;
}

// A project's own tasks take the place of the shared ones as soon as there is one, and removing
// the last brings the shared ones back. Without a root the empty own list is returned, so the
// reference is always valid.
THourvaneTaskList& THourvaneProject::Tasks() const
{
    if (fProjectTasks->Count() > 0 || !fHourvane)
        return *fProjectTasks;
    return fHourvane->Tasks();
}

double THourvaneProject::TotalTime() const
{
    double total = 0;
    for (const THourvaneActivity* a : *fActivities)
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->TaskType() == ttStandard)
            total += a->Duration();
    return total;
}

// Counts open activities whatever their task type, while TotalTime takes standard tasks alone:
// fixed-price work adds money here but no time there.
double THourvaneProject::TotalEuro() const
{
    double total = 0;
    for (const THourvaneActivity* a : *fActivities)
        if (!a->Deleted() && a->StatusType() == ptsOpen)
            total += a->Euro();
    return total;
}

double THourvaneProject::LastUpdate() const
{
    // Zero stands for not known; ActivityModified sets it back to zero to force a new look. Only
    // the last 25 entries are read, so of 100 activities those at 99 down to 75, which relies on
    // recent work standing near the end.
    if (fLastUpdate < 1e-9) {
        const int count = fActivities->Count();
        for (int i = count - 1; i >= 0 && i >= count - 25; --i)
            fLastUpdate = std::max(fLastUpdate, fActivities->GetActivity(i)->StartTime());
    }
    return fLastUpdate;
}

// Takes the name as it is when no other project has it, else adds the first free number: with
// "Work" and "Work (1)" taken the result is "Work (2)". The project itself is left out of the
// test, so keeping its own name adds no number.
void THourvaneProject::SetUniqueName(const QString& aNewName)
{
    auto takenByOther = [this](const QString& name) {
        if (!fHourvane)
            return false;
        for (const THourvaneProject* p : fHourvane->Projects())
            if (p != this && p->Name() == name)
                return true;
        return false;
    };
    if (!takenByOther(aNewName)) {
        SetName(aNewName);
        return;
    }
    for (int n = 1;; ++n) {
        // One pass: a name holding "%2" must not take the number.
        const QString candidate = QStringLiteral("%1 (%2)").arg(aNewName, QString::number(n));
        if (!takenByOther(candidate)) {
            SetName(candidate);
            return;
        }
    }
}

void THourvaneProject::ChangeName(const QString& newName)
{
    // Renames cloud projects only. A local one is left as it is and goes through SetUniqueName
    // instead.
    if (fdbID == 0)
        return;
    const int32_t id = fdbID;
    // The cloud is asked first, and the local name changes only after it answers 0, so a refused
    // rename leaves the name here as it was.
    if (CallHourvaneCloud([&](THourvaneCloud& c) { return c.SetProjectName(id, newName); }) == 0)
        SetUniqueName(newName);
}

void THourvaneProject::SetColor(TColor aColor)
{
    // The new value must be stored before the call, because the cloud is handed the project itself
    // and not the colour. The call's result is not used, so the colour stays even when sending
    // fails.
    SetColorField(aColor);
    if (fdbID != 0 && fHourvane && fHourvane->CloudConnectionAllowed())
        CallHourvaneCloud([&](THourvaneCloud& c) { return c.SetProjectColor(*this); });
}

void THourvaneProject::SetAttributes(const QString& aAttributes)
{
    // As with the colour, the value is stored first because the cloud call gets it through the
    // project.
    SetAttributesField(aAttributes);
    if (fdbID != 0 && fHourvane && fHourvane->CloudConnectionAllowed())
        CallHourvaneCloud([&](THourvaneCloud& c) { return c.SetProjectCloudAttr(*this); });
}

void THourvaneProject::SetDescription(const QString& aInfo)
{
    SetDescriptionField(aInfo);
    // Marks the description as changed even when the text is the same. SetDescriptionField leaves
    // this mark alone, so use that one for a value that should not count as an edit.
    fDescriptionChanged = true;
}

void THourvaneProject::GetAttributes(QStringList& list) const
{
    list.clear();
    for (const QString& part : fAttributes.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            list.append(trimmed);
    }
}

// True when at least one entry is among the attributes; an empty list asks for nothing and
// matches. With listPrepared the entries must already carry a semicolon on both sides.
bool THourvaneProject::HasAttributes(const QStringList& list, bool listPrepared) const
{
    if (list.isEmpty())
        return true;
    if (fAttributes.isEmpty())
        return false;
    // The added semicolons make whole entries match: "a;bc" becomes ";a;bc;", where ";bc;" is
    // found but ";b;" is not.
    const QString all = QLatin1Char(';') + fAttributes + QLatin1Char(';');
    for (const QString& entry : list) {
        const QString needle = listPrepared ? entry : QLatin1Char(';') + entry + QLatin1Char(';');
        if (all.contains(needle, Qt::CaseSensitive))
            return true;
    }
    return false;
}

// The list tells each change of it as this project's; the command itself is heard once.
void THourvaneProject::ClearProjectTasks()
{
    const TEventBatch batch(ListedEvents());
    fProjectTasks->Clear();
    Changed();
}

// Gives the project its own copy of the shared tasks. Once that copy holds a task, Tasks answers
// from it, so later changes to the shared list no longer show in this project. Without a root the
// own list ends empty.
void THourvaneProject::CopyProjectTasks()
{
    const TEventBatch batch(ListedEvents());
    if (fHourvane)
        fProjectTasks->CopyFrom(fHourvane->Tasks());
    else
        fProjectTasks->Clear();
    Changed();
}

void THourvaneProject::SaveTasksToCloud()
{
    if (!IsProjectOwner() || fdbID == 0)
        return;
    const int32_t id = fdbID;
    // Sends the project's own list, not what Tasks would return, so shared tasks do not go out
    // under this project.
    CallHourvaneCloud([&](THourvaneCloud& c) { return c.UpdateTasks(id, *fProjectTasks); });
}

bool THourvaneProject::ChangeTaskName(const QString& oldTaskNameRef, const QString& newTaskName)
{
    // A caller passing the task's own name would see it change under the rename.
    const QString oldTaskName = oldTaskNameRef;
    if (!HasProjectTasks())
        return false;
    // A name already in the list is refused, and so is renaming a task to the name it has. Nothing
    // has been changed at this point.
    for (const auto& task : *fProjectTasks)
        if (task->Name() == newTaskName)
            return false;
    // The activities renamed are told once, with the tasks.
    const TEventBatch batch(ListedEvents());
    fProjectTasks->RenameTasks(oldTaskName, newTaskName);
    for (THourvaneActivity* a : *fActivities)
        if (a->TaskName() == oldTaskName)
            a->SetTaskName(newTaskName);
    return true;
}

void THourvaneProject::CloseActivities()
{
    const QString closed =
        fHourvane ? fHourvane->Statuses().GetDefaultStatusName(ptsClosed) : QString();
    const TEventBatch batch(ListedEvents());
    for (THourvaneActivity* a : *fActivities) {
        if (a->StatusType() == ptsOpen) {
            a->SetStatus(closed);
            a->SetModified();
        }
    }
}

void THourvaneProject::MoveActivities(const THourvaneActivityList& list, bool isCopy)
{
    // The sources may leave their lists on the way (a move frees local ones).
    const std::vector<THourvaneActivity*> sources(list.begin(), list.end());
    // The batch is taken from the root and not from ListedEvents, since the sources can belong to
    // another project whose changes are gathered as well.
    const TEventBatch batch(EventsOf(fHourvane));
    for (THourvaneActivity* source : sources) {
        THourvaneActivity* copy = fActivities->Add(true);
        copy->CopyActivity(*source, !isCopy);
        // The running activity's stored end is not its end yet: the copy takes the time run so
        // far, and a moved one stops now, as its source is about to go.
        if (fHourvane && source == fHourvane->ActiveActivity()) {
            // The timer stops before the end time is read below, so the copy gets the moment of
            // stopping.
            if (!isCopy)
                fHourvane->SetActiveActivity(nullptr);
            copy->SetEndTime(source->EndTime());
        }
        copy->SetModified();
        // Comes last, because the copy reads from the source up to here.
        if (!isCopy)
            source->Delete();
    }
}

// Adds to the list without clearing it. With a filter, deleted activities are left out before it
// is asked; without one every activity is added, deleted ones too.
void THourvaneProject::GetFilteredList(const std::function<bool(const THourvaneActivity&)>& match,
                                       THourvaneActivityList& list) const
{
    for (THourvaneActivity* a : *fActivities)
        if (!match || (!a->Deleted() && match(*a)))
            list.Add(a);
}

// Maps an activity's id, as text, to the activity. The option picks the id and who takes part:
// ioDBIndex skips those without a positive cloud id, ioIDIndexZeroDB takes only those whose cloud
// id is zero. The entries point at activities the project owns, so an index must not be used after
// they are deleted.
THourvaneActivityIndex THourvaneProject::CreateIndex(THourvaneIndexOption option) const
{
    THourvaneActivityIndex index;
    for (THourvaneActivity* a : *fActivities) {
        QString key;
        switch (option) {
        case ioDBIndex:
            if (a->dbID() <= 0)
                continue;
            key = QString::number(a->dbID());
            break;
        case ioIDindex:
            key = QString::number(a->ID());
            break;
        case ioIDIndexZeroDB:
            if (a->dbID() != 0)
                continue;
            key = QString::number(a->ID());
            break;
        }
        // Two activities with one key would make a lookup ambiguous, so this throws instead of
        // letting the later replace the earlier.
        if (index.contains(key))
            throw EListError(QStringLiteral("String list does not allow duplicates"));
        index.insert(key, a);
    }
    return index;
}

void THourvaneProject::Synchronize(THourvaneSyncMode mode)
{
    const std::vector<THourvaneProject*> projects{this};
    CallHourvaneCloud([&](THourvaneCloud& c) { return c.Synchronize(projects, mode); });
}

namespace {

// Changed, new or deleted and not yet confirmed: the modified flag stays set after a round that
// went through until the cloud's answer clears it.
bool HoldsUnsentChange(const THourvaneActivity& activity)
{
    return activity.Modified() != msUnchanged;
}

} // namespace

bool THourvaneProject::HoldsUnsentWork() const
{
    for (const THourvaneActivity* a : *fActivities)
        if (HoldsUnsentChange(*a))
            return true;
    return false;
}

int THourvaneProject::UnsentWorkCount() const
{
    int count = 0;
    for (const THourvaneActivity* a : *fActivities)
        count += HoldsUnsentChange(*a) ? 1 : 0;
    return count;
}

// Cuts the project loose from the cloud and keeps it as a local one: ids are zeroed, deleted
// activities go for good and nothing is left waiting to be sent. False means it was local already.
bool THourvaneProject::MakeOffline()
{
    if (fdbID == 0)
        return false;
    const TEventBatch batch(ListedEvents());
    fdbID = 0;
    fName += QStringLiteral(" (offline copy)");
    // Runs from the end because Delete shifts what follows: removing index 3 of 5 moves entry 4 to
    // place 3, and that one has been handled.
    for (int i = fActivities->Count() - 1; i >= 0; --i) {
        THourvaneActivity* a = fActivities->GetActivity(i);
        if (a->Deleted()) {
            fActivities->Delete(i);
        } else {
            a->SetdbID(0);
            a->SetModifiedState(msUnchanged);
        }
    }
    fActiveRemoteActivities.Clear();
    if (THourvaneEvents* events = ListedEvents()) {
        events->NotifyProject(fSerial);
        events->NotifyActivities(fSerial);
    }
    return true;
}

bool THourvaneProject::DeleteFromCloud()
{
    if (fdbID == 0 || !fHourvane || !fHourvane->CloudConnectionAllowed())
        return false;
    const int32_t id = fdbID;
    // The local project gives up its cloud id only after the cloud confirms. On failure it stays
    // linked, so the deletion can be tried again.
    if (CallHourvaneCloud([&](THourvaneCloud& c) { return c.DeleteProject(id); }) != 0)
        return false;
    MakeOffline();
    return true;
}

// Takes over settings, attributes, icons, name, category and image path. Activities, tasks,
// description, colour and cloud id stay those of this project.
void THourvaneProject::Assign(const THourvaneProject& source)
{
    fCloudSettings.Assign(source.fCloudSettings);
    fAttributes = source.fAttributes;
    fFlags.reset();
    fImage = source.fImage;
    if (source.fImageSmall)
        fImageSmall = source.fImageSmall;
    fName = source.fName;
    fCategory = source.fCategory;
    // Last: it tells the listeners, who must find every value in place.
    SetImageName(source.fImageName);
}

// Fills in price and type, and sometimes the task name, from the project's tasks and then its
// newest suitable activity. If task "Design" costs 80 and its latest activity had 95, the result
// is 95 with the task's type; with obtainTaskPrice it is 80. When neither source yields anything
// it returns false and leaves the activity untouched.
bool THourvaneProject::FindPrice(const QString& taskName, THourvaneActivity* activity,
                                 bool allowFixPrice, bool obtainTaskPrice)
{
    // With read-only prices, or none at all, earlier activities must not set the price, so the
    // search through them is turned off.
    if (fCloudSettings.PriceUsage() == puReadonly || fCloudSettings.PriceOption() == poNone)
        obtainTaskPrice = true;
    double price = activity->Price();
    THourvaneTaskType type = activity->TaskType();
    QString name = taskName;
    QString lookupName = taskName;
    bool found = false;

    const THourvaneTaskList& tasks = Tasks();
    const THourvaneTask* task = lookupName.isEmpty() ? nullptr : tasks.GetByName(lookupName);
    // An empty or unknown name falls back to the default task. That counts as found too, so an
    // earlier activity can still change the price but not the type when a name is looked up.
    if (!task)
        task = tasks.DefaultTask();
    if (task) {
        price = task->Price();
        type = task->TaskType();
        found = true;
    }
    const bool taskFound = found;

    const bool startDefaultTask = fHourvane && fHourvane->StartDefaultTask();
    // Putting the default task's name into lookupName makes the loop below search for that task's
    // latest activity instead of simply the newest one.
    if (startDefaultTask && lookupName.isEmpty()) {
        if (const THourvaneTask* def = tasks.DefaultTask()) {
            price = def->Price();
            type = def->TaskType();
            name = def->Name();
            lookupName = name;
        }
    }

    if (!obtainTaskPrice) {
        for (int i = fActivities->Count() - 1; i >= 0; --i) {
            const THourvaneActivity* a = fActivities->GetActivity(i);
            // The activity being priced may already be in the list, as in StartTimer, and must not
            // serve as its own example.
            if (a == activity || a->Deleted())
                continue;
            // Without a name the newest activity supplies name, type and price together.
            // Fixed-price and budget ones are passed over unless the caller allows them.
            if (lookupName.isEmpty()) {
                if (!allowFixPrice && (a->TaskType() == ttFixPrice || a->TaskType() == ttBudget))
                    continue;
                name = a->TaskName();
                type = a->TaskType();
                price = a->Price();
                found = true;
                break;
            }
            if (a->TaskName() == lookupName) {
                price = a->Price();
                if (!taskFound)
                    type = a->TaskType();
                found = true;
                break;
            }
        }
    }

    if (!found)
        return false;
    activity->SetPrice(price);
    activity->SetTaskType(type);
    // With a name given and no default-task start, the task name is left to the caller.
    if (lookupName.isEmpty() || startDefaultTask)
        activity->SetTaskName(name);
    return true;
}

void THourvaneProject::ActivityModified()
{
    fIsModified = true;
    fLastUpdate = 0;
    // An error already recorded is kept; the pending state is entered only from zero.
    if (fLastError == 0) {
        fLastError = 1;
        fLastSyncInfo = QStringLiteral("Changes are pending...");
    }
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyActivities(fSerial);
}

// --- Timer road ---

bool THourvaneProject::IsActiveProject() const
{
    return fHourvane && fHourvane->ActiveProject() == this;
}

bool THourvaneProject::GetActive() const
{
    return IsActiveProject();
}

// Needs a root: both callers return early without one.
void THourvaneProject::StartTimer(double startTime)
{
    // Fetched before Add, so the new activity cannot be its own model.
    THourvaneActivity* last = fActivities->LastActive();
    THourvaneActivity* activity = fActivities->Add(true);
    activity->SetStartTime(startTime);
    if (last) {
        activity->SetTaskName(last->TaskName());
        activity->SetDescription(last->Description());
    } else {
        const THourvaneTaskList& tasks = Tasks();
        if (tasks.Count() > 0)
            activity->SetTaskName(tasks.Items(0)->Name());
        // The first activity of a project has no description until the user gives one: a
        // placeholder stored here would reach reports, invoices and the cloud as if typed.
    }
    // The empty name lets FindPrice choose the task as well, so the task name set above can be
    // replaced.
    FindPrice(QString(), activity, false, false);
    activity->SetModified();
    // Comes last, so the activity has its task, price and modified mark before it becomes the
    // running one.
    fHourvane->SetActiveActivity(activity);
}

void THourvaneProject::SetActive(bool value)
{
    if (!fHourvane)
        return;
    // A start adds an activity, marks it and raises the change twice: heard once each.
    TEventBatch batch(fHourvane->Events());
    if (value) {
        // A read-only member of a cloud project cannot book time. Only that stored role: an
        // unknown one, read-only everywhere else, still may.
        if (GetCloud() && fCloudOptions == coReadOnly)
            return;
        StartTimer(Now());
        fHourvane->RaiseChange();
        return;
    }
    if (IsActiveProject()) {
        // The pointer is taken before the timer is cleared, because afterwards the root no longer
        // gives it.
        THourvaneActivity* activity = fHourvane->ActiveActivity();
        fHourvane->SetActiveActivity(nullptr);
        // Durations are in days, so 86400 turns them into seconds. With a minimum of 60, a run of
        // 59.9995 seconds counts as 60.0005 and stays, while one of 59.5 is deleted.
        if (activity->Duration() * 86400.0 + MinimumDurationMarginSeconds <
            fHourvane->MinimumDuration()) {
            Log(QStringLiteral("Activity does not meet minimum time, discarded"));
            activity->Delete();
        }
    }
    fHourvane->RaiseChange();
}

// Starts or stops at a moment handed in instead of now. A stop while another project is running
// alters no activity but still raises the change.
void THourvaneProject::SetActivePast(bool value, double changeTime)
{
    if (!fHourvane)
        return;
    TEventBatch batch(fHourvane->Events());
    if (value) {
        StartTimer(changeTime);
    } else if (IsActiveProject()) {
        fHourvane->StopActiveActivityAt(changeTime);
    }
    fHourvane->RaiseChange();
}

// Runs the edit, the modified mark and the change notice as one batch. It does nothing unless this
// project is the running one, so the setters built on it may be called at any time.
void THourvaneProject::EditRunningActivity(const std::function<void(THourvaneActivity&)>& edit)
{
    if (!IsActiveProject())
        return;
    TEventBatch batch(fHourvane->Events());
    THourvaneActivity* activity = fHourvane->ActiveActivity();
    edit(*activity);
    activity->SetModified();
    fHourvane->RaiseChange();
}

void THourvaneProject::SetTask(const QString& value)
{
    EditRunningActivity([&](THourvaneActivity& a) { a.SetTaskName(value); });
}

QString THourvaneProject::GetTask() const
{
    return IsActiveProject() ? fHourvane->ActiveActivity()->TaskName() : QString();
}

void THourvaneProject::SetText(const QString& value)
{
    EditRunningActivity([&](THourvaneActivity& a) { a.SetDescription(value); });
}

QString THourvaneProject::GetText() const
{
    return IsActiveProject() ? fHourvane->ActiveActivity()->Description() : QString();
}

void THourvaneProject::UpdateTaskAndPrice(const QString& newTask)
{
    EditRunningActivity([&](THourvaneActivity& a) {
        a.SetTaskName(newTask);
        // Done inside the same edit, so the new task and its price reach listeners together.
        FindPrice(newTask, &a, false, false);
    });
}

// --- Drawing interface ---

QString THourvaneProject::GetTotalTimeStr(THVanLayout layout) const
{
    const THourvanePeriodType periodType = fHourvane ? fHourvane->ReportPeriod() : ptpNone;
    const int32_t period = PeriodKey(periodType, Now());
    // The open activities of standard and fixed-price tasks with the durations they show: what
    // the project page's header counts, so the two agree over the same period.
    double time = 0, money = 0;
    for (const THourvaneActivity* a : *fActivities) {
        if (a->Deleted() || a->StatusType() != ptsOpen ||
            (a->TaskType() != ttStandard && a->TaskType() != ttFixPrice))
            continue;
        // Both keys are made for the same period type, so equal keys mean the activity falls in
        // the current period. With ptpNone there is no limit.
        if (periodType != ptpNone && a->Period(periodType) != period)
            continue;
        // Read once, so that time and money rest on the same figure even while the activity is
        // running.
        const double duration = a->Duration();
        time += duration;
        // The duration is in days and the rate is applied to hours: 0.0625 days are 1.5 hours.
        money += a->EuroForHours(duration * 24.0);
    }
    switch (layout) {
    case ptlCompact:
        return DurationClockText(time, false);
    case ptlNone: {
        // The project list: the period it counts is named when it is not all time.
        QString text = DurationText(time, false, true);
        if (const QString words = CurrentPeriodWords(periodType); !words.isEmpty())
            text += QLatin1Char(' ') + words;
        if (fHourvane && fHourvane->ShowProjectPrices())
            text += QStringLiteral(" (%1)").arg(fHourvane->UserMoneyText(money));
        return text;
    }
    default:
        return DurationText(time, false, true);
    }
}

bool THourvaneProject::GetRemoteActive() const
{
    const double weekAgo = Now() - 7.0;
    // Searches from the newest back and gives up at the first start over a week old, so it relies
    // on the list being roughly in order of start. The state is tested before the age, so a remote
    // activity that old still counts when it is the one reached.
    for (int i = fActivities->Count() - 1; i >= 0; --i) {
        const THourvaneActivity* a = fActivities->GetActivity(i);
        if (a->ActiveState() == asRemote)
            return true;
        if (a->StartTime() < weekAgo)
            return false;
    }
    return false;
}

void THourvaneProject::SetArchived(bool value)
{
    // The base class gets the value even when the flag here already has it.
    TProjectData::SetArchived(value);
    if (fArchived == value)
        return;
    fArchived = value;
    // The list groups archived projects apart.
    if (THourvaneEvents* events = ListedEvents()) {
        TEventBatch batch(*events);
        events->NotifyProject(fSerial);
        events->NotifyProjects();
    }
}

// Parses the description on first use and keeps the result. The project owns the list, and setting
// a new description or attributes, or Assign, frees it, so do not hold the pointer across those.
TProjectFlagList* THourvaneProject::GetFlags()
{
    if (!fFlags)
        fFlags = std::make_unique<TProjectFlagList>(ParseProjectFlags(fDescription));
    return fFlags.get();
}

QString THourvaneProject::GetAttrText() const
{
    QString text = fAttributes;
    return text.replace(QLatin1Char(';'), QStringLiteral(", "));
}

const QImage* THourvaneProject::GetImage(bool large) const
{
    return large ? Image() : ImageSmall();
}

// Appends to what the caller's list already has, and names the shared tasks when the project has
// none of its own.
bool THourvaneProject::GetTaskList(QStringList& tasks) const
{
    for (const auto& task : Tasks())
        tasks.append(task->Name());
    return true;
}

// --- The entries of every project list ---

template <class TEntry> bool THourvaneProjectEntries<TEntry>::SortEntries(THourvaneSortMode mode)
{
    switch (mode) {
    case smName:
        // The prefix "this->" is needed because fItems comes from a base that depends on the
        // template argument.
        std::sort(this->fItems.begin(), this->fItems.end(), [](const TEntry& a, const TEntry& b) {
            return NaturalLess(EntryPointer(a)->Name(), EntryPointer(b)->Name());
        });
        return true;
    case smTime:
        std::sort(this->fItems.begin(), this->fItems.end(), [](const TEntry& a, const TEntry& b) {
            // The greater time goes first, so the project worked on last heads the list.
            return EntryPointer(a)->LastUpdate() > EntryPointer(b)->LastUpdate();
        });
        return true;
    default:
        // Tells the caller that the order is untouched, so SortBy neither renumbers nor notifies.
        return false;
    }
}

// The template's body is in a source file, so each entry type used elsewhere must be instantiated
// here; a list with another type would fail to link.
template class THourvaneProjectEntries<THourvaneProject*>;
template class THourvaneProjectEntries<std::unique_ptr<THourvaneProject>>;

// --- THourvaneProjectList ---

namespace {

constexpr TColor Palette[THourvaneProjectList::PaletteSize] = {
    0x000008DB, 0x00AB15D6, 0x00E723BB, 0x00C21D6C, 0x00F34F22, 0x00CDB41F,
    0x006AE86B, 0x000CEFEA, 0x002B89FA, 0x00D615AB, 0x00BB23E7, 0x006C1DC2,
    0x00224FF3, 0x001FB4CD, 0x006BE86A, 0x00EAEF0C, 0x00FA892B,
};

} // namespace

THourvaneProjectList::THourvaneProjectList(THourvane* hourvane) : fHourvane(hourvane)
{
}

THourvaneProjectList::~THourvaneProjectList()
{
    // The lookup goes first, so it never holds a pointer to a project already destroyed. The
    // projects then go from last to first, each detached while it still exists.
    fBySerial.clear();
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
        Detach(it->get());
        it->reset();
    }
    fItems.clear();
}

void THourvaneProjectList::SortBy(THourvaneSortMode mode)
{
    if (!SortEntries(mode))
        return;
    Renumber();
    if (fHourvane)
        fHourvane->Events().NotifyProjects();
}

TColor THourvaneProjectList::PaletteColor(int index)
{
    // The second modulo brings negative indexes into range: -1 gives the last colour, where a
    // plain remainder would read before the array.
    return Palette[((index % PaletteSize) + PaletteSize) % PaletteSize];
}

THourvaneProject* THourvaneProjectList::Add()
{
    auto project = std::make_unique<THourvaneProject>(fHourvane);
    // Set before the project joins the list, so this change is not announced and listeners first
    // hear of the project when it is complete. The colour follows from the count before adding, so
    // the first project gets the first one.
    project->SetColorField(NextProjectColor());
    THourvaneProject* added = project.get();
    fItems.push_back(std::move(project));
    fBySerial.insert(added->Serial(), added);
    added->SetIndex(Count() - 1);
    if (fHourvane)
        fHourvane->Events().NotifyProjects();
    return added;
}

TColor THourvaneProjectList::NextProjectColor() const
{
    return PaletteColor(Count());
}

// Makes the root let go of what belongs to the project: invoices, the running activity and the
// parked one. It must run while the project still exists. A root being destroyed is left alone.
void THourvaneProjectList::Detach(THourvaneProject* project) noexcept
{
    if (!fHourvane || fHourvane->Destroying())
        return;
    fHourvane->ProjectLeavingInvoices(project);
    const THourvaneActivity* running = fHourvane->ActiveActivity();
    if (running && running->Project() == project)
        fHourvane->ActivityLeaving(running);
    const THourvaneActivity* parked = fHourvane->SleepActivity();
    if (parked && parked->Project() == project)
        fHourvane->ActivityLeaving(parked);
}

bool THourvaneProjectList::RemoveOne(THourvaneProject* project)
{
    const int i = IndexOf(project);
    if (i < 0)
        return false;
    if (fHourvane)
        fHourvane->DA().RemoveProject(project);
    // The invoices keep the project's name when they let go of it (with the invoice list).
    Detach(project);
    fBySerial.remove(project->Serial());
    // Ownership moves to a local, so the project is destroyed on return, when neither the list nor
    // the lookup refers to it. The caller still has to renumber and notify.
    std::unique_ptr<THourvaneProject> gone = std::move(fItems[static_cast<size_t>(i)]);
    fItems.erase(fItems.begin() + i);
    return true;
}

void THourvaneProjectList::Removed(const THourvaneActivity* runningBefore,
                                   const THourvaneActivity* parkedBefore)
{
    if (!fHourvane || fHourvane->Destroying())
        return;
    THourvaneEvents& events = fHourvane->Events();
    events.NotifyProjects();
    // The earlier pointers are only compared, never followed, since their activities may have been
    // destroyed with the project. A difference means the removal changed the timer.
    if (fHourvane->ActiveActivity() != runningBefore || fHourvane->SleepActivity() != parkedBefore)
        events.NotifyTimerState();
}

void THourvaneProjectList::RemoveProject(THourvaneProject* project, bool updateGUI)
{
    const THourvaneActivity* running = fHourvane ? fHourvane->ActiveActivity() : nullptr;
    const THourvaneActivity* parked = fHourvane ? fHourvane->SleepActivity() : nullptr;
    if (!RemoveOne(project))
        return;
    Renumber();
    if (updateGUI && fHourvane)
        fHourvane->DA().ReAlign();
    Removed(running, parked);
}

void THourvaneProjectList::RemoveProjects(const std::vector<THourvaneProject*>& list)
{
    const THourvaneActivity* running = fHourvane ? fHourvane->ActiveActivity() : nullptr;
    const THourvaneActivity* parked = fHourvane ? fHourvane->SleepActivity() : nullptr;
    bool any = false;
    for (THourvaneProject* project : list)
        any = RemoveOne(project) || any;
    Renumber();
    if (fHourvane)
        fHourvane->DA().ReAlign();
    if (any)
        Removed(running, parked);
}

void THourvaneProjectList::Clear()
{
    const THourvaneActivity* running = fHourvane ? fHourvane->ActiveActivity() : nullptr;
    const THourvaneActivity* parked = fHourvane ? fHourvane->SleepActivity() : nullptr;
    const bool any = !fItems.empty();
    // Taking projects from the end keeps the index numbers of the remaining ones right, so no
    // Renumber is needed.
    while (!fItems.empty()) {
        THourvaneProject* project = fItems.back().get();
        if (fHourvane && !fHourvane->Destroying())
            fHourvane->DA().RemoveProject(project);
        Detach(project);
        fBySerial.remove(project->Serial());
        std::unique_ptr<THourvaneProject> gone = std::move(fItems.back());
        fItems.pop_back();
    }
    if (any)
        Removed(running, parked);
}

THourvaneProject* THourvaneProjectList::GetByID(int32_t dbID) const
{
    // Zero is shared by all local projects, so it identifies none of them.
    if (dbID == 0)
        return nullptr;
    for (THourvaneProject* p : *this)
        if (p->dbID() == dbID)
            return p;
    return nullptr;
}

THourvaneProject* THourvaneProjectList::GetByName(const QString& name) const
{
    for (THourvaneProject* p : *this)
        if (p->Name() == name)
            return p;
    return nullptr;
}

// Collects the attributes of the cloud and of all projects, sorted, with upper and lower case
// treated as equal. The global ones go in first and emplace keeps an existing entry, so global
// "VIP" and a project's "vip" give one entry, "VIP", marked global.
void THourvaneProjectList::GetAllAttributes(std::vector<THourvaneAttribute>& list) const
{
    struct TLessIgnoringCase
    {
        bool operator()(const QString& a, const QString& b) const
        {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, bool, TLessIgnoringCase> sorted;
    const QString global = CloudGlobalAttributes().trimmed();
    for (const QString& part : global.split(QLatin1Char(';')))
        if (!part.isEmpty())
            sorted.emplace(part, true);
    for (const THourvaneProject* p : *this) {
        if (p->Attributes().isEmpty())
            continue;
        for (const QString& part : p->Attributes().split(QLatin1Char(';')))
            if (!part.isEmpty())
                sorted.emplace(part, false);
    }
    list.clear();
    for (const auto& [text, isGlobal] : sorted)
        list.push_back({text, isGlobal});
}

void THourvaneProjectList::Move(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || fromIndex >= Count())
        throw ListIndexError(fromIndex);
    if (toIndex < 0 || toIndex >= Count())
        throw ListIndexError(toIndex);
    if (fromIndex == toIndex)
        return;
    const auto first = fItems.begin();
    // Rotating moves one project and shifts those between by one place. In A B C D, moving 0 to 2
    // gives B C A D, and moving 3 to 1 gives A D B C.
    if (fromIndex < toIndex)
        std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
    Renumber();
    if (fHourvane)
        fHourvane->Events().NotifyProjects();
}

// Restores the rule that a project's index is its place in the list. Call it after anything that
// reorders projects or removes one from the middle.
void THourvaneProjectList::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->SetIndex(i);
}
