#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class QWindow;

// A sorted map from names to integers; the main window keeps its column widths by column name
// in it. Names compare without regard to case and occur at most once.
class TStringIntList
{
public:
    TStringIntList() = default;
    static TStringIntList CreateSorted() { return {}; }

    int Count() const { return static_cast<int>(fItems.size()); }
    void Clear() { fItems.clear(); }
    // The name at a position; EListError outside 0..Count()-1.
    const QString& Names(int index) const;

    // The position of a name, or -1.
    int IndexOf(const QString& name) const;
    // Adds the name at its sorted place; a name already present is left as it is. The position
    // of the name.
    int Add(const QString& name, int32_t value);

    // The value of the name, or defaultValue when it is absent.
    int32_t TryGetValue(const QString& name, int32_t defaultValue) const;
    // The value of the name, or -1 when it is absent.
    int32_t GetByName(const QString& name) const { return TryGetValue(name, -1); }
    // Adds the name when absent, else overwrites its value (the stored spelling stays).
    void SetByName(const QString& name, int32_t value);
    // EListError outside 0..Count()-1.
    int32_t GetByIndex(int index) const;
    void SetByIndex(int index, int32_t value);

private:
    // The first position whose name is not below name.
    size_t LowerBound(const QString& name) const;
    void CheckIndex(int index) const;

    std::vector<std::pair<QString, int32_t>> fItems;
};

// Attribute flags of ListFolderFiles: plain files are always listed; these add entries that
// a listing leaves out otherwise.
enum : int
{
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// Appends the entries of folder whose names match mask (wildcards "*" and "?" only, every
// other character literal, without regard to case) to list, sorted by name: the bare names, or
// with fullPaths the folder, exactly one "/" and the name. With clearList the list is emptied
// first. False when nothing matched or the folder does not exist. "." and ".." are never
// listed.
bool ListFolderFiles(const QString& folder, const QString& mask, int attributes, QStringList& list,
                     bool clearList, bool fullPaths);

// Restores a minimised window, shows it and asks the window system to raise and activate it.
// The window manager has the last word: with focus-stealing prevention it may only mark the
// window as wanting attention, and activation arrives later as an event. The result is true
// when the window is the active window, or else when it is now shown and not minimised, which
// is as far as a program can tell that it is in front.
bool ForceForegroundWindow(QWindow* window);
