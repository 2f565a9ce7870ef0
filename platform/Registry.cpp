/*
 * Maps backslash key paths to INI files and reads or writes single values in them. The constructor
 * splits a path once; an unusable path leaves the organisation empty, which the value operations
 * test before they touch a file. Integers and booleans are parsed from the text ReadString
 * returns, and writes go through Commit so that a failure is seen. The root folder is looked up on
 * each call, so an existing key follows a later SetRegistryRoot.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <mutex>

namespace {

std::mutex gRootMutex;
// Guarded by gRootMutex; empty means that no override is set.
QString gRootOverride;

// A QSettings on the key's file, positioned in the key's group. Fallbacks are off: a missing
// value of "\Software\Mervo\Hourvane" must not be answered from "\Software\Mervo".
std::unique_ptr<QSettings> OpenSettings(const QString& fileName, const QString& group)
{
    auto settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    if (!group.isEmpty())
        settings->beginGroup(group);
    return settings;
}

// QSettings delays its writes, so sync() forces them out now and status() can still report a
// failure to the caller.
bool Commit(QSettings& settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

// Each early return leaves fOrganisation empty, which is what makes IsValid() false.
TRegistry::TRegistry(const QString& keyPath) : fKeyPath(keyPath)
{
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // A part that QSettings would read as a path or a group separator cannot be mapped.
    for (const QString& part : parts) {
        if (part.contains(QLatin1Char('/')) || part == QLatin1String(".") ||
            part == QLatin1String(".."))
            return;
    }
    if (parts.size() < 2 || parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive))
        return;
    fOrganisation = parts.at(1);
    if (parts.size() > 2)
        fApplication = parts.at(2);
    // "\Software\Mervo\Hourvane\View\Grid" gives the group "View/Grid" in Mervo/Hourvane.conf.
    if (parts.size() > 3)
        fGroup = parts.mid(3).join(QLatin1Char('/'));
}

QString TRegistry::FileName() const
{
    if (!IsValid())
        return {};
    const QString root = RegistryRoot();
    if (fApplication.isEmpty())
        return root + QLatin1Char('/') + fOrganisation + QLatin1String(".conf");
    return root + QLatin1Char('/') + fOrganisation + QLatin1Char('/') + fApplication +
           QLatin1String(".conf");
}

bool TRegistry::ValueExists(const QString& name) const
{
    if (!IsValid() || name.isEmpty())
        return false;
    return OpenSettings(FileName(), fGroup)->contains(name);
}

std::optional<QString> TRegistry::ReadString(const QString& name) const
{
    if (!IsValid() || name.isEmpty())
        return std::nullopt;
    auto settings = OpenSettings(FileName(), fGroup);
    if (!settings->contains(name))
        return std::nullopt;
    const QVariant value = settings->value(name);
    // A list (a text with a comma in the file) is read back as the text it was.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

// The whole trimmed text must be a decimal number that fits an int: " 42 " gives 42, "12abc" gives
// nothing.
std::optional<int32_t> TRegistry::ReadInteger(const QString& name) const
{
    const std::optional<QString> text = ReadString(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> TRegistry::ReadBool(const QString& name) const
{
    const std::optional<QString> text = ReadString(name);
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (!t.compare(QLatin1String("true"), Qt::CaseInsensitive))
        return true;
    if (!t.compare(QLatin1String("false"), Qt::CaseInsensitive))
        return false;
    // Numbers other than 0 and 1 count too: "2" reads as true, while "yes" gives nothing.
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0;
}

bool TRegistry::WriteString(const QString& name, const QString& value) const
{
    if (!IsValid() || name.isEmpty())
        return false;
    auto settings = OpenSettings(FileName(), fGroup);
    settings->setValue(name, value);
    return Commit(*settings);
}

bool TRegistry::WriteInteger(const QString& name, int32_t value) const
{
    if (!IsValid() || name.isEmpty())
        return false;
    auto settings = OpenSettings(FileName(), fGroup);
    settings->setValue(name, static_cast<int>(value));
    return Commit(*settings);
}

bool TRegistry::WriteBool(const QString& name, bool value) const
{
    return WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString& name) const
{
    if (!IsValid() || name.isEmpty())
        return false;
    auto settings = OpenSettings(FileName(), fGroup);
    // An absent value already meets the promise, so nothing is written.
    if (!settings->contains(name))
        return true;
    settings->remove(name);
    return Commit(*settings);
}

QString RegistryRoot()
{
    {
        // The inner block releases the lock before the standard folder is looked up.
        std::lock_guard lock(gRootMutex);
        if (!gRootOverride.isEmpty())
            return gRootOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void SetRegistryRoot(const QString& folder)
{
    std::lock_guard lock(gRootMutex);
    // cleanPath drops a trailing slash, so FileName() can append its own: "/tmp/cfg/" becomes
    // "/tmp/cfg".
    gRootOverride = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

// Returns the bare override, not RegistryRoot(): a scope opened without an override must restore
// "none" rather than pin the default folder.
QString TScopedRegistryRoot::RegistryRootOverride()
{
    std::lock_guard lock(gRootMutex);
    return gRootOverride;
}
