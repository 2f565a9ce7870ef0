// hv_demo_data: writes a data file for `make demo` where a given, not installed, Hourvane
// program will look for it: one big project with N activities in every state the activity
// table draws (running, budget, fixed price, the three warnings, closed, invoiced), cloud
// projects of each role, clients, tasks with rates and VAT, statuses and invoices. The same
// N and the same --now give the same file.
//
//   hv_demo_data --program <hourvane path> --count <N> [--now <date-time serial>]

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Date-time serials count days, so a minute is 1/1440: 90 * Minute is 0.0625, an hour and a half.
constexpr double Minute = 1.0 / 1440.0;
constexpr int MaxCount = 10'000'000;

// splitmix64: the same numbers on every machine and library, unlike the standard
// distributions.
class TDemoRandom
{
public:
    explicit TDemoRandom(uint64_t seed) : fState(seed) {}
    uint64_t Next()
    {
        // The state only moves on by a constant; the mixing works on the copy z. The arithmetic
        // relies on unsigned 64-bit wraparound, which the language defines.
        uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive, as 0 would divide by zero. Each call uses up one
    // number of the sequence, so an added or removed call changes everything drawn after it.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

private:
    uint64_t fState;
};

// The table's length is the bound of the draw in Book, so adding or removing a phrase changes the
// descriptions for the same --count.
const char* const Phrases[] = {
    "Landing page layout",   "Checkout flow fixes",
    "Weekly planning",       "Code review",
    "Customer call",         "Search results paging",
    "Accessibility pass",    "Release notes",
    "Performance profiling", "Bug triage",
    "Newsletter template",   "Database migration",
    "Image pipeline",        "Login with single sign-on",
    "Translation updates",   "Analytics dashboard",
};
const char* const Users[] = {"anna@example.com", "ben@example.com", "chris@example.com"};

// The number is a QString because it is built from the current year; the other texts point to
// literals.
struct TInvoiceSeed
{
    QString Number;
    const char* Client;
    const char* Description;
    double Date;
    THourvaneInvoiceStatus Status;
};

struct TTaskSeed
{
    const char* Name;
    double Price;
    double VAT;
    THourvaneTaskType Type;
};
// The order matters: FillBigProject draws from the first four rows only, and gives "Retainer" and
// "Audit" by name to chosen indexes.
const TTaskSeed Tasks[] = {
    {"Development", 85.0, 0.21, ttStandard}, {"Design", 75.0, 0.21, ttStandard},
    {"Meetings", 60.0, 0.21, ttStandard},    {"Support", 55.0, 0.09, ttStandard},
    {"Audit", 1200.0, 0.21, ttFixPrice},     {"Retainer", 90.0, 0.21, ttBudget},
};

// Fills an empty root with the demo in one call of Build. The steps share the random sequence and
// the invoice numbers held in the fields, so their order is part of the result.
class TDemoBuilder
{
public:
    // The generator's seed here is provisional; Build replaces it once the count is known.
    TDemoBuilder(THourvane& root, double now) : fRoot(root), fNow(now), fRandom(0) {}

    void Build(int count)
    {
        // The seed depends on the count alone, 79207 for a count of 10, so equal counts draw equal
        // numbers. The multiplication runs in 64 bits and cannot overflow for the counts main
        // accepts.
        fRandom = TDemoRandom(static_cast<uint64_t>(count) * 7919u + 17u);
        // A constant hash and an ID counter put back to zero give every run the same start; Book
        // then takes its IDs from GenerateID.
        fRoot.SetUserHash(0x0DE30DA7u);
        fRoot.SetLastID(0);
        // The running activity goes on when the program starts, without a question.
        fRoot.SetIdleReminderTimeOut(0);
        // Tasks and statuses come first because Book looks up prices and status types in them.
        // Invoices come before the big project, whose activities are stamped with their numbers.
        AddTasksAndStatuses();
        AddClients();
        AddInvoices();

        THourvaneProject* big = AddProject("Website relaunch", "000001");
        FillBigProject(*big, count);

        THourvaneProject* app = AddProject("Mobile app", "000002");
        // Must run before the project is filled: the activities' database IDs are derived from the
        // project's.
        MakeCloud(*app, 101, coOwner);
        FillSmallProject(*app, 240, true);

        THourvaneProject* desk = AddProject("Support desk (read only)", "000003");
        MakeCloud(*desk, 102, coReadOnly);
        FillSmallProject(*desk, 80, true);

        THourvaneProject* personal = AddProject("Agency timesheet (personal)", "000002");
        MakeCloud(*personal, 103, coPersonal);
        // The settings are edited in a local variable and handed back; without SetCloudSettings
        // the price option would never reach the project.
        THourvaneCloudSettings hidden = personal->CloudSettings();
        hidden.SetPriceOption(poNone);
        personal->SetCloudSettings(hidden);
        FillSmallProject(*personal, 60, false);

        THourvaneProject* partner = AddProject("Partner portal", "000003");
        MakeCloud(*partner, 104, coReadWrite);
        THourvaneCloudSettings fixed = partner->CloudSettings();
        fixed.SetPriceUsage(puReadonly);
        partner->SetCloudSettings(fixed);
        FillSmallProject(*partner, 120, true);

        THourvaneProject* internal = AddProject("Internal", QString());
        // Both tasks are added before the fill, which picks its task names from project.Tasks().
        internal->ProjectTasks().Add(QStringLiteral("Training"))->SetPrice(0);
        internal->ProjectTasks().Add(QStringLiteral("Administration"))->SetPrice(0);
        FillSmallProject(*internal, 50, false);

        THourvaneProject* old = AddProject("Old intranet", "000001");
        FillSmallProject(*old, 30, false);
        old->SetArchived(true);
        // Runs last, when the projects hold all their activities; the invoices would otherwise
        // gather incomplete lines.
        FinishInvoices();
    }

private:
    void AddTasksAndStatuses()
    {
        THourvaneTaskList& tasks = fRoot.Tasks();
        // Deletes from the front until nothing is left, so tasks the root starts out with do not
        // mix with the seeds.
        while (tasks.Count() > 0)
            tasks.Delete(tasks.GetTask(0)->Name());
        for (const TTaskSeed& seed : Tasks) {
            THourvaneTask* task = tasks.Add(QLatin1String(seed.Name));
            task->SetPrice(seed.Price);
            task->SetVAT(seed.VAT);
            task->SetTaskType(seed.Type);
        }
        tasks.GetTask(0)->SetIsDefault(true);
        // Only these two are added. The fills also use "Open" and "Closed" by name and count on
        // the root having them.
        fRoot.Statuses().Add(QStringLiteral("In review"))->SetStatusType(ptsOpen);
        fRoot.Statuses().Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);
    }

    void AddClients()
    {
        struct TClientSeed
        {
            const char *Name, *Contact, *Address, *Postal, *City, *Email, *Phone, *Tax;
        };
        const TClientSeed seeds[] = {
            {"Northwind Traders", "Hanna Berg", "Havenstraat 14", "3011 AB", "Rotterdam",
             "accounts@northwind.example", "+31 10 555 0142", "NL001234567B01"},
            {"Blue Harbour Studio", "Tom Okafor", "12 Quay Street", "LS1 4DT", "Leeds",
             "tom@blueharbour.example", "+44 113 496 0021", "GB123456789"},
            {"Kestrel Logistics", "Mia Laurent", "8 rue de la Charit\u00e9", "69002", "Lyon",
             "factures@kestrel.example", "+33 4 72 00 00 18", "FR40123456789"},
            {"Ostrava Precision Engineering and Tooling Cooperative",
             "Jana Dvo\u0159\u00e1kov\u00e1", "Pr\u016fmyslov\u00e1 1001/7", "702 00", "Ostrava",
             "ucetni@ostrava-pet.example", "+420 596 000 111", "CZ12345678"},
        };
        for (const TClientSeed& seed : seeds) {
            THourvaneClient* client = fRoot.Clients().AddNew();
            // The seeds are UTF-8 and some hold accented letters; read as Latin-1, each of those
            // would turn into two characters.
            client->SetName(QString::fromUtf8(seed.Name));
            client->SetContact(QString::fromUtf8(seed.Contact));
            client->SetAddress(QString::fromUtf8(seed.Address));
            client->SetPostal(QString::fromUtf8(seed.Postal));
            client->SetCity(QString::fromUtf8(seed.City));
            client->SetEmail(QString::fromUtf8(seed.Email));
            client->SetTelephone1(QString::fromUtf8(seed.Phone));
            client->SetTaxNumber(QString::fromUtf8(seed.Tax));
        }
    }

    void AddInvoices()
    {
        THourvaneInvoiceList& invoices = fRoot.Invoices();
        invoices.SetUse(true);
        invoices.SetCompany(QStringLiteral("Lindqvist Web & Data"));
        invoices.SetRepresentative(QStringLiteral("Erik Lindqvist"));
        invoices.SetAddress1(QStringLiteral("Kanaalweg 3"));
        invoices.SetAddress2(QStringLiteral("3526 KL Utrecht"));
        invoices.SetTaxID(QStringLiteral("NL859512345B01"));
        invoices.SetPhone(QStringLiteral("+31 30 555 0190"));
        invoices.SetDefaultDuePeriod(30);
        invoices.SetPaymentInformation(QStringLiteral(
            "IBAN NL91 ABNA 0417 1643 00, within 30 days, quoting the invoice number"));
        // The year comes from the builder's time, not the computer's date, so the invoice numbers
        // follow --now: in 2025 the first three begin with 2024 and the last two with 2025.
        int year = 0, month = 0, day = 0;
        DecodeDate(fNow, year, month, day);
        const double today = DateOf(fNow);
        // One invoice of each state, oldest first: each bills the activities of one task
        // in one age window of the big project (see FillBigProject).
        const TInvoiceSeed seeds[] = {
            {QStringLiteral("%1-00001").arg(year - 1), "000001", "Development, first half",
             today - 300, isPaid},
            {QStringLiteral("%1-00002").arg(year - 1), "000002", "Meetings and planning",
             today - 150, isApproved},
            {QStringLiteral("%1-00003").arg(year - 1), "000003", "Support, third quarter",
             today - 110, isRejected},
            {QStringLiteral("%1-00001").arg(year), "000004", "Design, overdue", today - 75,
             isSubmitted},
            {QStringLiteral("%1-00002").arg(year), "000001", "Development, last weeks", today,
             isDraft},
        };
        for (const TInvoiceSeed& seed : seeds) {
            THourvaneInvoice* invoice = invoices.AddNew(seed.Number);
            invoice->SetClientNumber(QLatin1String(seed.Client));
            invoice->SetDescription(QLatin1String(seed.Description));
            invoice->SetDate(seed.Date);
            // Only the UID is remembered, and FinishInvoices looks the invoice up again. The
            // wanted status waits here too, because it is set after the lines are computed.
            fInvoices.push_back({invoice->UID(), seed.Status, seed.Date});
        }
        // These indexes tie each field to a row of seeds. Reordering the rows without changing
        // them would put activities on the wrong invoice.
        fPaidNumber = seeds[0].Number;
        fApprovedNumber = seeds[1].Number;
        fRejectedNumber = seeds[2].Number;
        fSubmittedNumber = seeds[3].Number;
        fDraftNumber = seeds[4].Number;
    }

    // Once every activity is there: each invoice takes its copies and lines; the final ones
    // are then recorded as the invoices page records them, so they show as stored.
    void FinishInvoices()
    {
        THourvaneInvoiceList& invoices = fRoot.Invoices();
        for (const TMadeInvoice& made : fInvoices) {
            THourvaneInvoice* invoice = InvoiceByUID(made.UID);
            if (invoice == nullptr)
                continue;
            invoices.UpdateInvoiceItems(invoice);
            invoice->ComputeInvoiceEntries(true);
            invoice->UpdateActivityPrices();
            // Drafts and submitted invoices skip this step; approved, paid and rejected ones take
            // it.
            if (made.Status != isDraft && made.Status != isSubmitted)
                invoice->UpdatePersistentClient();
            invoice->SetStatus(made.Status);
            // Closes the invoice three weeks after its own date: the paid one, dated 300 days ago,
            // gets a final date 279 days ago.
            if (made.Status == isApproved || made.Status == isPaid || made.Status == isRejected)
                invoice->SetFinalDate(made.Date + 21);
        }
    }

    // A plain search through the list, which is short here; null when no invoice has the UID, and
    // the caller then skips the entry.
    THourvaneInvoice* InvoiceByUID(int64_t uid) const
    {
        const THourvaneInvoiceList& invoices = fRoot.Invoices();
        for (int i = 0; i < invoices.Count(); ++i)
            if (invoices.GetInvoice(i)->UID() == uid)
                return invoices.GetInvoice(i);
        return nullptr;
    }

    THourvaneProject* AddProject(const char* name, const QString& client)
    {
        THourvaneProject* project = fRoot.Projects().Add();
        project->SetUniqueName(QLatin1String(name));
        project->SetClientNumber(client);
        return project;
    }

    // Only sets fields, so the project looks synchronized without any connection. Build passes a
    // different dbID for each project, which keeps the activity IDs made from it apart.
    void MakeCloud(THourvaneProject& project, int32_t dbID, THourvaneCloudRole role)
    {
        project.SetdbID(dbID);
        project.SetCloudOptions(role);
        project.SetLastError(0);
        project.SetLastSyncInfo(QStringLiteral("Synchronized"));
    }

    // Adds one activity, with the task's price and the status type looked up from the names. Every
    // activity of the demo is made here; callers change special cases afterwards.
    THourvaneActivity* Book(THourvaneProject& project, double start, double minutes,
                            const QString& task, const QString& status)
    {
        THourvaneActivity* a = project.Activities().Add(false);
        a->SetID(fRoot.GenerateID());
        a->SetStartTime(start);
        a->SetEndTime(start + minutes * Minute);
        a->SetTaskName(task);
        // The task name must be set by now, since the price is looked up under the name the
        // activity holds.
        a->SetPrice(project.Tasks().GetPrice(a->TaskName()));
        a->SetStatusFields(status, fRoot.Statuses().GetStatusType(status));
        // The suffix runs from 1000 to 9999, so repeated phrases can mostly be told apart in the
        // table.
        a->SetDescription(QLatin1String(Phrases[fRandom.Below(std::size(Phrases))]) +
                          QStringLiteral(" #%1").arg(1000 + fRandom.Below(9000)));
        return a;
    }

    // Working days back from yesterday, a handful of back-to-back activities each, the oldest
    // closed or billed; the newest one running since 25 minutes ago.
    void FillBigProject(THourvaneProject& project, int count)
    {
        struct TSlot
        {
            double Start;
            double Minutes;
        };
        std::vector<TSlot> slots;
        slots.reserve(static_cast<size_t>(count));
        // One activity is left for the running one booked at the end, so the project gets exactly
        // count. With a count of 1 the loops below do nothing.
        const int history = count - 1;
        for (double day = DateOf(fNow) - 1; static_cast<int>(slots.size()) < history; day -= 1) {
            // Days count from Monday as 1, so 6 and 7 are the weekend and stay empty.
            const int weekday = DayOfWeekMonday1(day);
            if (weekday >= 6)
                continue;
            std::vector<TSlot> today;
            // The day begins between 8:00 and 9:29.
            double at = day + (8 * 60 + fRandom.Below(90)) * Minute;
            // Six to ten activities a day.
            const int perDay = 6 + fRandom.Below(5);
            for (int i = 0; i < perDay; ++i) {
                // Lengths run from 15 to 120 minutes.
                const double minutes = 15 + fRandom.Below(106);
                today.push_back({at, minutes});
                // The next activity follows after a gap of 0, 5, 10 or 15 minutes.
                at += (minutes + fRandom.Below(4) * 5) * Minute;
            }
            // Each day is stored last activity first, so slots runs from newest to oldest
            // throughout. If the count is reached within a day, that day's earliest activities are
            // the ones dropped: with a count of 4, the latest three of the last working day
            // remain.
            for (auto it = today.rbegin();
                 it != today.rend() && static_cast<int>(slots.size()) < history; ++it)
                slots.push_back(*it);
        }
        const TEventBatch batch(fRoot.Events());
        // Walks the slots backwards to book the oldest first; index 0 is therefore the oldest
        // activity.
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
            const int index = static_cast<int>(it - slots.rbegin());
            const double age = fNow - it->Start;
            // Draws a task even when the lines below replace it, so the special indexes do not
            // shift the random sequence.
            QString task = QLatin1String(Tasks[fRandom.Below(4)].Name);
            // Indexes 7, 48, 89 and so on become "Retainer"; 13, 110, 207 and so on become
            // "Audit". An index that fits both is a "Retainer".
            if (index % 41 == 7)
                task = QStringLiteral("Retainer");
            else if (index % 97 == 13)
                task = QStringLiteral("Audit");
            QString status = QStringLiteral("Open");
            // After a year all but every 53rd index are billed or closed. The exceptions go on to
            // the later tests: at 400 days index 53 stays "Open", while 212, divisible by 4, is
            // closed.
            if (age > 365 && index % 53 != 0)
                status = index % 3 == 0 ? QStringLiteral("Billed") : QStringLiteral("Closed");
            else if (age > 180 && index % 4 == 0)
                status = QStringLiteral("Closed");
            else if (index % 9 == 0)
                status = QStringLiteral("In review");
            THourvaneActivity* a = Book(project, it->Start, it->Minutes, task, status);
            // Age counts days back from now, and the windows match the seeds in AddInvoices. A
            // short history leaves some invoices without activities: a count of 100 reaches back
            // 17 working days at most, so only the draft gets any.
            if (task == QLatin1String("Development")) {
                if (age > 200 && age < 400)
                    a->SetInvoiceNumber(fPaidNumber);
                else if (age > 3 && age < 40)
                    a->SetInvoiceNumber(fDraftNumber);
            } else if (task == QLatin1String("Meetings") && age > 160 && age < 200) {
                a->SetInvoiceNumber(fApprovedNumber);
            } else if (task == QLatin1String("Support") && age > 120 && age < 150) {
                a->SetInvoiceNumber(fRejectedNumber);
            } else if (task == QLatin1String("Design") && age > 80 && age < 110) {
                a->SetInvoiceNumber(fSubmittedNumber);
            }
        }
        // The warnings: an open entry from long ago, whatever the count, and, near the end
        // where the table opens, one over a day long and one that ends before its start.
        const int n = project.Activities().Count();
        // n is one less than the count, as the running activity is not booked yet. The warnings
        // therefore need a count of at least 4, and the test keeps n - 3 from going below zero.
        if (n >= 3) {
            THourvaneActivity* forgotten = project.Activities().GetActivity(0);
            // Takes the earlier of the activity's own start and 10:00 on the day 800 days back, so
            // a small count still gets a very old entry.
            const double start = qMin(forgotten->StartTime(), DateOf(fNow) - 800 + 10.0 / 24);
            forgotten->SetStartTime(start);
            forgotten->SetEndTime(start + 50 * Minute);
            forgotten->SetStatusFields(QStringLiteral("Open"), ptsOpen);
            // The loop above may have put this activity on an invoice; it must be unbilled to pass
            // as forgotten.
            forgotten->SetInvoiceNumber(QString());
            forgotten->SetDescription(QStringLiteral("Forgotten entry, never closed"));
            THourvaneActivity* overlong = project.Activities().GetActivity(n - 3);
            overlong->SetTaskName(QStringLiteral("Development"));
            overlong->SetStatusFields(QStringLiteral("Open"), ptsOpen);
            overlong->SetDescription(
                QStringLiteral("Server move over the weekend (timer left on)"));
            // 26 hours, two more than a day. The end is set from the start the activity already
            // has.
            overlong->SetEndTime(overlong->StartTime() + 26.0 / 24.0);
            THourvaneActivity* backwards = project.Activities().GetActivity(n - 2);
            backwards->SetStatusFields(QStringLiteral("Open"), ptsOpen);
            backwards->SetDescription(QStringLiteral("Typed end before the start"));
            // Puts the end 45 minutes before the start, on purpose.
            backwards->SetEndTime(backwards->StartTime() - 45 * Minute);
        }
        // Booked with no length and then given the current time as its end, which makes 25
        // minutes. It comes after n was taken, so the indexes above do not count it.
        THourvaneActivity* running = Book(project, fNow - 25 * Minute, 0,
                                          QStringLiteral("Development"), QStringLiteral("Open"));
        running->SetDescription(QStringLiteral("Demo: this activity is running"));
        running->SetEndTime(fNow);
        fRoot.SetActiveActivity(running);
    }

    // Fills a project with regular activities, weekends included. With withUsers they also get a
    // user name and a database ID, as entries of a shared project.
    void FillSmallProject(THourvaneProject& project, int count, bool withUsers)
    {
        const TEventBatch batch(fRoot.Events());
        const THourvaneTaskList& tasks = project.Tasks();
        // Three a day, ending yesterday.
        const double first = DateOf(fNow) - (count + 2) / 3;
        for (int i = 0; i < count; ++i) {
            // The integer division i / 3 gives the day; the three starts are 9:00, 11:30 and
            // 14:00.
            const double at = first + i / 3 + (9 * 60 + (i % 3) * 150) * Minute;
            // 30 to 139 minutes, less than the 150 between two starts, so activities of a day do
            // not overlap.
            const double minutes = 30 + fRandom.Below(110);
            // Picks among the first four tasks, or fewer if the list is shorter. The project needs
            // at least one task, as Below(0) would divide by zero.
            const QString task = tasks.GetTask(fRandom.Below(qMin(tasks.Count(), 4)))->Name();
            // In the older half the first activity of each day is closed: 40 of 240.
            const QString status =
                i < count / 2 && i % 3 == 0 ? QStringLiteral("Closed") : QStringLiteral("Open");
            THourvaneActivity* a = Book(project, at, minutes, task, status);
            if (withUsers) {
                a->SetUserName(QLatin1String(Users[i % std::size(Users)]));
                // Leaves each project a block of 100000 IDs: project 101 numbers its activities
                // from 10100001.
                a->SetdbID(project.dbID() * 100000 + i + 1);
            }
        }
    }

    THourvane& fRoot;
    double fNow;
    TDemoRandom fRandom;
    // What FinishInvoices needs to complete an invoice once the activities exist.
    struct TMadeInvoice
    {
        int64_t UID;
        THourvaneInvoiceStatus Status;
        double Date;
    };
    std::vector<TMadeInvoice> fInvoices;
    // Set by AddInvoices and read by FillBigProject; until then they are empty and would leave
    // activities unbilled.
    QString fPaidNumber;
    QString fApprovedNumber;
    QString fRejectedNumber;
    QString fSubmittedNumber;
    QString fDraftNumber;
};

// Reports to stderr and gives the exit code, so main can return its result directly. Standard
// output stays free for the file name.
int Fail(const QString& text)
{
    QTextStream(stderr) << "hv_demo_data: " << text << '\n';
    return 2;
}

} // namespace

// Checks the arguments, finds the data file of the given program, builds the demo in memory and
// saves it. Every check comes before the model is created, so a refused call leaves nothing to
// clean up.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString program;
    int count = 0;
    double now = 0;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Every option takes a value, the argument after it. For the last argument this is empty,
        // and the test below reports the missing value.
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (arg == QLatin1String("--program"))
            program = value;
        else if (arg == QLatin1String("--count"))
            count = value.toInt(&ok);
        else if (arg == QLatin1String("--now"))
            now = value.toDouble(&ok);
        else
            return Fail(QStringLiteral("unknown argument \"%1\"; usage: hv_demo_data --program "
                                       "<hourvane> --count <N> [--now <serial>]")
                            .arg(arg));
        if (!ok || value.isEmpty())
            return Fail(QStringLiteral("%1 needs a value").arg(arg));
        // Steps over the value just read, so that it is not taken for an option.
        ++i;
    }
    if (program.isEmpty())
        return Fail(QStringLiteral("--program names the Hourvane the data is for"));
    // A missing --count leaves 0 and is refused here too.
    if (count < 1 || count > MaxCount)
        return Fail(QStringLiteral("--count must lie between 1 and %1").arg(MaxCount));

    // Where that program keeps its data. An installed one would read the user's own data
    // folder: never written here.
    SetExecutablePath(QFileInfo(program).absoluteFilePath());
    if (IsInstalledExecutable())
        return Fail(QStringLiteral("%1 counts as installed; its data folder is the user's own")
                        .arg(program));
    // Without --now the clock holds the time of the start. It is put in place before the model is
    // created and stays to the end of main, so the whole demo is built around one moment.
    TFakeClock clock(now != 0 ? now : Now());
    const TScopedClock scope(clock);
    QString fileName;
    try {
        // An exception from the folder lookup becomes an ordinary error message and exit code.
        fileName = THourvane::GetProjectFileName();
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    // An existing file is never overwritten; a second run needs the first file removed.
    if (QFileInfo::exists(fileName))
        return Fail(
            QStringLiteral("%1 exists already; the demo writes only fresh folders").arg(fileName));

    THourvane& root = *GetHourvane();
    TDemoBuilder(root, clock.Now()).Build(count);
    QString error;
    // The result and the error text are kept in locals, because the model is destroyed before they
    // are reported, whether the save worked or not.
    const bool saved = SaveHourvaneData(
        root, fileName, GetBinaryFileMode(false),
        [](TTreeFilerNode& document) {
            // Written by this very version: the first start makes no install backup.
            document.WriteString(QStringLiteral("HVANVersion"), QStringLiteral("%1.%2.%3.%4")
                                                                    .arg(HV_VERSION_MAJOR)
                                                                    .arg(HV_VERSION_MINOR)
                                                                    .arg(HV_VERSION_PATCH)
                                                                    .arg(HV_VERSION_TWEAK));
            // No tour and no tray popup over the demo's first look.
            document.WriteBool(QStringLiteral("PopupVisible"), false);
            document.WriteBool(QStringLiteral("HelpEnabled"), false);
        },
        &error);
    DestroyHourvane();
    if (!saved)
        return Fail(error);
    // The path is the only thing written to standard output, so a calling script can capture it.
    QTextStream(stdout) << fileName << '\n';
    return 0;
}
