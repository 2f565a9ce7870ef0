#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// The texts of shared dialogs by number, so that a language file ("lang_XX.ini", lines
// number=text) can replace them. The program installs its own table at start-up
// (SetLanguageStrings); language files are read only when a text is asked for before that.

// A form that can put its texts into the language in force.
class ITranslatableForm
{
public:
    virtual ~ITranslatableForm() = default;
    virtual void TranslateForm() = 0;
};

// The module's state. One instance serves the process (Languages()); tests make their own.
// Every operation may be called from any thread.
class TLanguages
{
public:
    static constexpr int32_t MaxLanguageStringId = 100000;

    // The text for the number; empty when never set or outside 0..MaxLanguageStringId. When no
    // table is installed yet, first LoadLanguage("REGISTRY", "EN", true).
    QString GetLanguageString(int32_t id);
    // Installs a copy of the lines as the language in force and enters them into the table.
    void SetLanguageStrings(const QStringList& lines);
    // Enters the fallback language's texts and then those of code over them. code may be empty
    // (the user's language), "REGISTRY" (the choice stored in "\Software\MervoWorks"
    // "Language"), or end in "*" (a file in the user's language folder). A missing language
    // file falls back to the fallback language; a missing fallback file leaves its texts
    // empty. True when a language file was loaded.
    bool LoadLanguage(const QString& code, const QString& fallback, bool notify);
    // Enters every line number=text (number 0..MaxLanguageStringId) into the table.
    void ParseLanguageStrings(const QStringList& lines);

    // The available languages, "name=code" per file beside the program and
    // "name (user)=code*" per file in the user's language folder; " (Beta)" marks files of
    // other languages than EN and NL that carry no valid signature.
    void BuildLanguageList();
    QStringList LanguageList();

    // The language in force ("" when none was loaded).
    QString CurrentLanguage() const;
    // Writes the language in force to "\Software\MervoWorks" "Language", but only when a
    // language chosen in this run was loaded: an empty code, or the fallback standing in for a
    // missing file, must not replace a choice that another program of the maker stored.
    void SaveLanguageChoice();

    void RegisterTranslatableForm(ITranslatableForm* form);
    void UnregisterTranslatableForm(ITranslatableForm* form);
    // Tells every registered form, in registration order, to translate itself.
    void NotifyTranslatableForms();

private:
    void ParseLocked(const QStringList& lines);
    void BuildLanguageListLocked();

    mutable std::mutex fMutex;
    QHash<int32_t, QString> fTable;
    // The lines of the language in force; none until a table is installed.
    std::optional<QStringList> fLoaded;
    QStringList fFallbackList;
    bool fFallbackRead = false;
    std::optional<QStringList> fLanguageList;
    QString fCurrentCode;
    QString fFallbackCode;
    bool fChoiceLoaded = false;
    std::vector<ITranslatableForm*> fForms;
};

// The process's language strings.
TLanguages& Languages();

inline QString GetLanguageString(int32_t id)
{
    return Languages().GetLanguageString(id);
}
inline void SetLanguageStrings(const QStringList& lines)
{
    Languages().SetLanguageStrings(lines);
}
inline bool LoadLanguage(const QString& code, const QString& fallback, bool notify)
{
    return Languages().LoadLanguage(code, fallback, notify);
}
inline void SaveLanguageChoice()
{
    Languages().SaveLanguageChoice();
}
// The module's end: remembers the language in force.
inline void FinalizeLanguages()
{
    Languages().SaveLanguageChoice();
}

// For a code ending in "*", "lang_<code>.ini" (without the "*") in the user's language folder;
// else that file beside the program. An existing file whose name differs only in case is
// found too, since the codes are upper case and the files may not be.
QString GetLanguageFileName(const QString& code);
// The user's language folder: for an installed program, the "DataFolder" of
// "\Software\<program name>" when it names an existing folder, else the program name in the
// user's application-data folder; for a program run from elsewhere, "Config" beside it.
QString GetUserDataFolder();
// The user's language as two upper-case letters ("EN" for the C locale).
QString GetLanguageExtForUser();

// The signature a language file carries in its Signature line, over its other lines.
QString LanguageFileSignature(const QStringList& linesWithoutSignature);
// Reads a language file's lines (UTF-8 or UTF-16 with a byte-order mark, UTF-8, or else the
// 8-bit code page); false when it cannot be read or is implausibly large.
bool ReadLanguageFile(const QString& fileName, QStringList& lines);
