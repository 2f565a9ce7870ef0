/*
 * Changes the folder the program works from, with or without copying the data files there.
 * ExecuteRelocation shows the dialog, runs the caller's save and then PerformRelocation, which
 * copies if asked and writes the new folder to the settings afterwards, so a failed or cancelled
 * copy leaves the setting alone. CopyDataFolder runs on a worker thread with helpers of its own,
 * while RunCopy polls the shared progress object from an event loop. Files are first written under
 * .part names, and none takes its final name until every part is whole.
 */
#include "app/dialogs/HourvaneRelocateFormUnit.h"

#include "app/datafile/MainFormDataFile.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/services/MervoDPI.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <thread>
#include <vector>

namespace {

const QString SettingsName = QStringLiteral("settings.xml");
const QString CopyFailed = QStringLiteral("Could not copy data to new location");
// Files copied at once.
constexpr qsizetype CopyThreads = 3;

} // namespace

QStringList DataFolderFiles(const QString& from)
{
    // Lists only the files directly in the folder, not those in subfolders. The name order matters
    // later: it decides which failure is reported and which names the replace question shows.
    QStringList names = QDir(from).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(SettingsName);
    return names;
}

QStringList FolderCopyClashes(const QStringList& names, const QString& to)
{
    QStringList clashes;
    const QDir dir(to);
    for (const QString& name : names)
        if (QFileInfo::exists(dir.filePath(name)))
            clashes << name;
    return clashes;
}

// Gives a folder one spelling, so that two can be compared with ==. Blank input gives an empty
// string.
QString CanonicalFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return QString();
    const QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    if (info.exists())
        return info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so for a folder still to be made
    // the parent is resolved and the last name added: with /a/link pointing to /b, /a/link/new
    // becomes /b/new. If the parent is missing too, the absolute path is returned unresolved.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return info.absoluteFilePath();
    return QDir(parent).filePath(info.fileName());
}

TFolderCopyResult CopyDataFolder(const QString& from, const QString& to, const QStringList& names,
                                 TDataFileOps& ops, TFolderCopyProgress& progress, QString* error)
{
    progress.Total = static_cast<int>(names.size());
    progress.Done = 0;
    const QDir target(to);
    // Remembered before mkpath, since afterwards the folder exists either way and undo must not
    // remove one that was there before.
    const bool made = !target.exists();
    // The paths undo has to delete: first the parts that were started, then, one by one, the final
    // names that take their place.
    QStringList written;
    auto undo = [&](TFolderCopyResult result, const QString& reason) {
        for (const QString& file : written)
            ops.Remove(file);
        // rmdir takes only an empty folder, so the files must go first. It removes just the last
        // folder of the path, which is all that mkpath adds when the target has passed Problem.
        if (made)
            QDir().rmdir(to);
        if (error)
            *error = reason;
        return result;
    };
    if (made && !QDir().mkpath(to))
        return undo(TFolderCopyResult::fcFailed,
                    QStringLiteral("The folder %1 cannot be made").arg(to));
    QStringList parts;
    for (const QString& name : names)
        parts << target.filePath(name + QStringLiteral(".part"));
    // A few files at once: one file's flush to the disk and the hashing of another overlap,
    // where one after the other each waits for the last. The first file to fail (in the
    // list's order) gives the reason; no file is started after a failure or Cancel.
    std::vector<QString> reasons(static_cast<size_t>(names.size()));
    // char rather than bool: vector<bool> packs several flags into one byte, and threads setting
    // neighbouring flags would race.
    std::vector<char> failed(static_cast<size_t>(names.size()), 0);
    std::vector<char> started(static_cast<size_t>(names.size()), 0);
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (;;) {
            if (stop || progress.Cancel)
                return;
            // The atomic counter gives each index to one thread, so reasons[at], failed[at] and
            // started[at] have a single writer and need no lock; they are read after the joins.
            const qsizetype i = next++;
            if (i >= names.size())
                return;
            const auto at = static_cast<size_t>(i);
            // Set before the copy begins, so that a part left half written by a failure or Cancel
            // is deleted too.
            started[at] = 1;
            bool copied = false;
            // An exception leaving a thread's function would end the program, so it is turned into
            // a failed copy. One that is not a std::exception sets no reason; if none is there,
            // the general text below is used.
            try {
                copied = ops.CopyFileVerified(QDir(from).filePath(names[i]), parts[i],
                                              &progress.Cancel, &reasons[at]);
            } catch (const std::exception& e) {
                reasons[at] = QString::fromUtf8(e.what());
            } catch (...) {
            }
            if (!copied) {
                failed[at] = 1;
                stop = true;
                return;
            }
            ++progress.Done;
        }
    };
    // The calling thread copies too, so it needs one helper fewer: five files give two helpers,
    // one file gives none, and no files give -1, with which the loop starts nothing.
    const auto helpers = std::min<qsizetype>(names.size(), CopyThreads) - 1;
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (started[static_cast<size_t>(i)])
            written << parts[i];
    // Tested before the failures, because a copy broken off by Cancel may also have been marked
    // failed and should count as cancelled. From here on Cancel is no longer read.
    if (progress.Cancel)
        return undo(TFolderCopyResult::fcCancelled, QString());
    for (qsizetype i = 0; i < names.size(); ++i)
        if (failed[static_cast<size_t>(i)]) {
            const QString& reason = reasons[static_cast<size_t>(i)];
            return undo(TFolderCopyResult::fcFailed,
                        reason.isEmpty() ? QStringLiteral("%1 did not copy whole").arg(names[i])
                                         : reason);
        }
    // Every part is whole: now they take their names.
    for (const QString& name : names) {
        const QString part = target.filePath(name + QStringLiteral(".part"));
        const QString final = target.filePath(name);
        if (!ops.Rename(part, final))
            return undo(TFolderCopyResult::fcFailed,
                        QStringLiteral("%1 cannot be renamed").arg(part));
        // Keeps the list in step with the disk: with files a and b, once a is renamed it holds
        // b.part and a, so if renaming b fails both are removed.
        written.removeAll(part);
        written << final;
    }
    // The renames are changes to the folder itself, so the folder is flushed after the last of
    // them.
    ops.SyncFolder(to);
    // A folder the copy made is only found after a power cut once its parent's entry is on
    // the disk too.
    if (made)
        ops.SyncFolder(QFileInfo(QDir::cleanPath(to)).absolutePath());
    return TFolderCopyResult::fcCopied;
}

// --- The dialog ---

TRelocateFrom::TRelocateFrom(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RelocateFrom"));
    setWindowTitle(QStringLiteral("Relocate Hourvane data files..."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ScaleSizeToDPI(12), ScaleSizeToDPI(12), ScaleSizeToDPI(12),
                               ScaleSizeToDPI(10));
    auto note = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setContentsMargins(ScaleSizeToDPI(22), 0, 0, ScaleSizeToDPI(6));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x68));
        label->setPalette(palette);
        return label;
    };
    // A change of the text, whether typed, browsed or set by Default, goes through the handler
    // passed as changed, which picks the row's radio button and validates.
    auto folderRow = [this, layout](QLineEdit*& edit, const char* name,
                                    void (TRelocateFrom::*changed)()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(ScaleSizeToDPI(22), 0, 0, 0);
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(ScaleSizeToDPI(320));
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setFixedWidth(ScaleSizeToDPI(32));
        auto* def = new QPushButton(QStringLiteral("Default"), this);
        QLineEdit* target = edit;
        connect(browse, &QPushButton::clicked, this, [this, target] {
            const QString folder =
                QFileDialog::getExistingDirectory(this, QString(), target->text());
            if (!folder.isEmpty())
                target->setText(folder);
        });
        connect(def, &QPushButton::clicked, this,
                [target] { target->setText(GetDefaultDataFolder()); });
        connect(edit, &QLineEdit::textChanged, this, changed);
        row->addWidget(edit, 1);
        row->addWidget(browse);
        row->addWidget(def);
        layout->addLayout(row);
    };
    rbKeep = new QRadioButton(QStringLiteral("Keep current location."), this);
    rbKeep->setObjectName(QStringLiteral("rbKeep"));
    rbKeep->setChecked(true);
    layout->addWidget(rbKeep);
    rbCopy = new QRadioButton(QStringLiteral("Copy data to following location and work from there"),
                              this);
    rbCopy->setObjectName(QStringLiteral("rbCopy"));
    layout->addWidget(rbCopy);
    folderRow(deCopyNewLocation, "deCopyNewLocation", &TRelocateFrom::CopyEditChanged);
    layout->addWidget(note(QStringLiteral("The data and backups will be copied to the new location "
                                          "and Hourvane will work from this new location.")));
    rbUse = new QRadioButton(QStringLiteral("Change the working folder to:"), this);
    rbUse->setObjectName(QStringLiteral("rbUse"));
    layout->addWidget(rbUse);
    folderRow(deUseNewLocation, "deUseNewLocation", &TRelocateFrom::UseEditChanged);
    layout->addWidget(
        note(QStringLiteral("Hourvane will work from this new location. The data and backups will "
                            "not be copied from the current to the new location.  When the new "
                            "location is empty the project list will become empty.")));
    // setChecked does not send clicked, so the edit handlers, which check a button from code, call
    // Validate themselves.
    for (QRadioButton* radio : {rbKeep, rbCopy, rbUse})
        connect(radio, &QRadioButton::clicked, this, &TRelocateFrom::Validate);
    // A disabled OK alone leaves the user guessing what is wrong with the folder typed.
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    lblProblem->setTextFormat(Qt::PlainText);
    lblProblem->setForegroundRole(QPalette::PlaceholderText);
    lblProblem->hide();
    layout->addWidget(lblProblem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The wrapped notes need their height at the dialog's width: never smaller than that.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void TRelocateFrom::SetCurrentLocation(const QString& value)
{
    fCurrentLocation = value;
    // Without the flag the two setText calls would run the edit handlers and leave rbUse checked
    // before the user has chosen anything.
    fUpdating = true;
    deCopyNewLocation->setText(value);
    deUseNewLocation->setText(value);
    fUpdating = false;
}

TRelocateFrom::TMode TRelocateFrom::Mode() const
{
    if (rbCopy->isChecked())
        return TMode::rmCopy;
    if (rbUse->isChecked())
        return TMode::rmUse;
    return TMode::rmKeep;
}

QString TRelocateFrom::Target() const
{
    return Mode() == TMode::rmUse ? deUseNewLocation->text() : deCopyNewLocation->text();
}

bool TRelocateFrom::OkEnabled() const
{
    return btnOK->isEnabled();
}

void TRelocateFrom::CopyEditChanged()
{
    if (fUpdating)
        return;
    rbCopy->setChecked(true);
    Validate();
}

void TRelocateFrom::UseEditChanged()
{
    if (fUpdating)
        return;
    rbUse->setChecked(true);
    Validate();
}

void TRelocateFrom::Validate()
{
    const QString problem = Problem();
    // Problem is empty for rmKeep as well, so the mode needs its own test: keeping the folder
    // leaves OK disabled with no message shown.
    btnOK->setEnabled(Mode() != TMode::rmKeep && problem.isEmpty());
    lblProblem->setText(problem);
    lblProblem->setVisible(!problem.isEmpty());
}

QString TRelocateFrom::Problem() const
{
    // Folders compare as the file system resolves them: "x/", "a/../x" or a link to the data
    // folder are the data folder, and copying files onto themselves would empty them.
    const TMode mode = Mode();
    if (mode == TMode::rmKeep)
        return QString();
    const QString typed = Target().trimmed();
    const QString target = CanonicalFolder(typed);
    if (target.isEmpty())
        return QStringLiteral("Enter a folder.");
    if (target == CanonicalFolder(fCurrentLocation))
        return QStringLiteral("This is the current data folder.");
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return QStringLiteral("\"%1\" is a file, not a folder.")
            .arg(QDir::toNativeSeparators(typed));
    // A copy may make the last folder, so only its parent must exist: for /x/y/z, /x/y has to be
    // there. Changing the folder without a copy makes nothing, so there the folder itself must
    // exist.
    if (mode == TMode::rmCopy) {
        const QString parent = info.absolutePath();
        if (!QFileInfo(parent).isDir())
            return QStringLiteral("The folder \"%1\" does not exist: only the last folder of the "
                                  "path is made.")
                .arg(QDir::toNativeSeparators(parent));
    } else if (!info.exists()) {
        return QStringLiteral("The folder \"%1\" does not exist.")
            .arg(QDir::toNativeSeparators(typed));
    }
    return QString();
}

bool TRelocateFrom::Execute()
{
    return exec() == QDialog::Accepted;
}

bool TRelocateFrom::RunCopy(const QString& target)
{
    const QStringList names = DataFolderFiles(fCurrentLocation);
    const QStringList clashes = FolderCopyClashes(names, target);
    if (!clashes.isEmpty()) {
        // ConfirmReplace, when set, answers in place of the message box. The box's default button
        // is Cancel, so replacing takes a deliberate choice.
        const bool replace =
            ConfirmReplace
                ? ConfirmReplace(clashes)
                : TMessageBox::Question(
                      this,
                      QStringLiteral("The folder \"%1\" already holds %2 of the files to copy "
                                     "(%3). Replace them?")
                          .arg(target)
                          .arg(clashes.size())
                          .arg(clashes.mid(0, 3).join(QStringLiteral(", "))),
                      TMessageBox::Yes | TMessageBox::Cancel,
                      TMessageBox::Cancel) == TMessageBox::Yes;
        if (!replace)
            return false;
    }
    auto ops = Ops ? Ops : std::make_shared<TDataFileOps>();
    auto progress = std::make_shared<TFolderCopyProgress>();
    // result and reason are plain values without a lock: the worker writes them and this thread
    // reads them only after join.
    auto result = std::make_shared<TFolderCopyResult>(TFolderCopyResult::fcFailed);
    auto reason = std::make_shared<QString>();
    const QString from = fCurrentLocation;
    // A range of 0 to 0 would turn the bar into a busy indicator, so with no files the maximum is
    // 1.
    QProgressDialog dialog(QStringLiteral("Copying the data files..."), QStringLiteral("Cancel"), 0,
                           std::max<qsizetype>(1, names.size()), this);
    dialog.setWindowTitle(QStringLiteral("Copy Hourvane Files"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    // The worker holds what it uses; the main thread waits in an event loop of its own until
    // the worker says it finished, never in processEvents.
    std::thread worker([=] {
        try {
            *result = CopyDataFolder(from, target, names, *ops, *progress, reason.get());
        } catch (const std::exception& e) {
            *reason = QString::fromUtf8(e.what());
            *result = TFolderCopyResult::fcFailed;
        } catch (...) {
            *result = TFolderCopyResult::fcFailed;
        }
        // Reached on every path, since both handlers fall through to it; if it stayed unset, the
        // poll would never quit the loop.
        progress->Finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        dialog.setValue(progress->Done);
        // Cancel is only a request: the loop runs on until the worker has removed what it wrote
        // and set Finished, so the target is not left while files are still being deleted.
        if (dialog.wasCanceled())
            progress->Cancel = true;
        if (progress->Finished)
            loop.quit();
    });
    poll.start();
    loop.exec();
    worker.join();
    dialog.reset();
    if (*result != TFolderCopyResult::fcCopied) {
        TMessageBox::Error(this, reason->isEmpty() ? CopyFailed
                                                   : CopyFailed + QStringLiteral("\n") + *reason);
        return false;
    }
    return true;
}

bool TRelocateFrom::PerformRelocation()
{
    const TMode mode = Mode();
    if (mode == TMode::rmKeep)
        return false;
    // A relative path is made absolute now, so the stored setting does not depend on the working
    // directory of a later start.
    const QString target = QDir::cleanPath(QDir(Target()).absolutePath());
    // Checked before anything is copied: a settings.xml that cannot be read would be
    // replaced by one holding only the folder, and the storage form and cloud site with it.
    if (!SettingsFileReadable()) {
        TMessageBox::Error(this, QStringLiteral("The settings file \"%1\" cannot be read; the data "
                                                "folder was not changed.")
                                     .arg(SettingsFileName()));
        return false;
    }
    if (mode == TMode::rmCopy && !RunCopy(target))
        return false;
    if (!SetDataFolderSetting(target)) {
        TMessageBox::Error(this,
                           QStringLiteral("The settings file \"%1\" could not be written; the "
                                          "data folder was not changed.")
                               .arg(SettingsFileName()));
        return false;
    }
    ResetFolderCache();
    return true;
}

bool ExecuteRelocation(QWidget* parent, const std::function<bool()>& save,
                       std::shared_ptr<TDataFileOps> ops)
{
    TRelocateFrom dialog(parent);
    dialog.Ops = std::move(ops);
    dialog.SetCurrentLocation(GetDataFolder());
    if (!dialog.Execute())
        return false;
    // Runs after OK and before the copy, so what it writes to the data folder is copied along.
    // False stops here with the setting unchanged; an empty function is skipped.
    if (save && !save())
        return false;
    // exec has closed the dialog, but the object lives on and PerformRelocation reads the choice
    // from its fields.
    return dialog.PerformRelocation();
}
