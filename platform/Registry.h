#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The per-user values the programs of the maker share ("\Software\Mervo", "\Software\MervoWorks",
// "\Software\Mervo\Hourvane", ...), kept in QSettings files under the same key paths.
//
// A key path "\Software\<Organisation>[\<Application>[\<Group>...]]" (the leading "\" is
// optional, "Software" is compared without regard to case) lives in the file QSettings gives
// that organisation and application:
//   "\Software\Mervo"           -> <root>/Mervo.conf
//   "\Software\MervoWorks"      -> <root>/MervoWorks.conf
//   "\Software\Mervo\Hourvane"  -> <root>/Mervo/Hourvane.conf
// with any further parts as groups inside that file. <root> is the user's configuration folder
// (~/.config), so other programs reading QSettings("Mervo", "Hourvane") see the same values.
// Unlike plain QSettings, a key never falls back to the values of its organisation's file:
// each key holds only its own values, as a registry key does.
//
// Every operation opens the file afresh, so values written by another process are seen and
// any thread may use a key. Errors never raise: reads give nothing, writes give false.
class TRegistry
{
public:
    explicit TRegistry(const QString& keyPath);

    // Whether the key path has the form above.
    bool IsValid() const { return !fOrganisation.isEmpty(); }
    const QString& KeyPath() const { return fKeyPath; }
    // The settings file of the key (empty for an invalid path).
    QString FileName() const;

    bool ValueExists(const QString& name) const;
    // The value as text; nothing when absent.
    std::optional<QString> ReadString(const QString& name) const;
    // Nothing when absent or not an integer.
    std::optional<int32_t> ReadInteger(const QString& name) const;
    // Stored as an integer 0/1; "true" and "false" are read too. Nothing when neither.
    std::optional<bool> ReadBool(const QString& name) const;

    // Creates the key (its file and folders) when missing. False when the value could not be
    // written.
    bool WriteString(const QString& name, const QString& value) const;
    bool WriteInteger(const QString& name, int32_t value) const;
    bool WriteBool(const QString& name, bool value) const;
    // True when the value is gone afterwards.
    bool DeleteValue(const QString& name) const;

private:
    QString fKeyPath;
    QString fOrganisation;
    QString fApplication;
    QString fGroup;
};

// The folder that holds the settings files; the user's configuration folder unless a test set
// another. Tests point it at a temporary folder so they never touch the user's real settings.
QString RegistryRoot();
// An empty folder restores the user's configuration folder.
void SetRegistryRoot(const QString& folder);

// Points the registry at a folder for the life of a scope.
class TScopedRegistryRoot
{
public:
    explicit TScopedRegistryRoot(const QString& folder) : fPrevious(RegistryRootOverride())
    {
        SetRegistryRoot(folder);
    }
    ~TScopedRegistryRoot() { SetRegistryRoot(fPrevious); }
    TScopedRegistryRoot(const TScopedRegistryRoot&) = delete;
    TScopedRegistryRoot& operator=(const TScopedRegistryRoot&) = delete;

    // The folder a test set, or empty.
    static QString RegistryRootOverride();

private:
    QString fPrevious;
};
