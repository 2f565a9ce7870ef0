#pragma once

#include "controls/IconImage.h"
#include "platform/Exceptions.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

// Errors of the icon library reader and writer.
class EICLReadError : public Exception
{
public:
    using Exception::Exception;
};

// An icon read from an icon library file, with the name its resource would have.
class TICL16Icon : public TAdvancedIcon
{
public:
    const QString& ResName() const { return fResName; }
    void SetResName(const QString& value) { fResName = value; }

private:
    QString fResName;
};

// An image of an icon library: its directory entry as the group gives it, its data as read.
class TICL16IconImage : public TIconImage
{
public:
    TICL16IconImage(const TIconResInfo& info, QByteArray data)
    {
        fInfo = info;
        fIconData = std::move(data);
    }
};

// Named icons, kept sorted without regard to case; names are unique. Owns its icons.
class TIconList
{
public:
    // Nothing for a null icon; an empty name becomes "Icon <count + 1>"; a name already
    // present is not added again (the icon is dropped).
    void AddIcon(QString iconName, std::unique_ptr<TAdvancedIcon> icon);
    int Count() const { return static_cast<int>(fItems.size()); }
    const QString& Name(int index) const { return fItems[static_cast<size_t>(index)].first; }
    TAdvancedIcon* GetIcon(int index) const
    {
        return fItems[static_cast<size_t>(index)].second.get();
    }
    // The position of a name, or -1.
    int IndexOf(const QString& name) const;
    void Clear() { fItems.clear(); }
    void Swap(TIconList& other) { fItems.swap(other.fItems); }

private:
    std::vector<std::pair<QString, std::unique_ptr<TAdvancedIcon>>> fItems;
};

// A named collection of multi-image icons read from and written to icon library files: a
// 16-bit executable image ("NE") that holds nothing but icon groups.
class TIconLibrary
{
public:
    TIconLibrary() = default;
    virtual ~TIconLibrary() = default;
    TIconLibrary(const TIconLibrary&) = delete;
    TIconLibrary& operator=(const TIconLibrary&) = delete;

    const QString& Filename() const { return fFilename; }
    TIconList& Icons() { return fIcons; }
    const TIconList& Icons() const { return fIcons; }

    // Reads an icon library file. True when its icons replaced the list; on any fault the list
    // stays as it was. A 32- or 64-bit module ("PE") holds its icons as resources this
    // platform cannot enumerate: such a file is not read.
    bool LoadFromFile(const QString& fileName);
    // The program's own icon resources: the program file here carries none.
    bool LoadSelf();
    // Raises EICLReadError for an empty list, too many icons or images, a name too long for
    // its length byte, or a file that cannot be written.
    void SaveToFile(const QString& fileName) const;

private:
    QString fFilename;
    TIconList fIcons;
};

// The resource record of the 16-bit resource table; offset and length in units of
// 2^shift bytes.
struct TNameRec
{
    uint16_t rnOffset = 0;
    uint16_t rnLength = 0;
    uint16_t rnFlags = 0;
    uint16_t rnID = 0;
    uint16_t rnHandle = 0;
    uint16_t rnUsage = 0;
};

// Reads the icon groups of an icon library file; every count, size and offset is checked
// against the file before anything is allocated.
class T16BitReader
{
public:
    explicit T16BitReader(const QString& fileName);
    // False when anything fails; the reason is in ErrorText().
    bool Execute();
    // Takes the names and icons read.
    TIconList TakeIcons() { return std::move(fIcons); }
    const QString& ErrorText() const { return fErrorText; }
    int IconCount() const { return static_cast<int>(fGroupIconsRes.size()); }

    // Position of the record numbered id in the image or group table; raises "Icon Resource
    // Not Found" when there is none.
    int GetResourceIndex(uint16_t id, bool groupIcon) const;
    // The bytes of a resource; resName becomes "<file name> 001" and so on.
    QByteArray ReadResource(int index, bool groupIcon, QString& resName) const;

private:
    void ReadHeader();
    const char* At(qint64 offset, qint64 length) const;
    std::unique_ptr<TICL16Icon> LoadICL16Icon(int index) const;

    QString fFileName;
    QString fICLName;
    QByteArray fData;
    uint16_t fAlignShift = 0;
    uint16_t fWin16Offset = 0;
    qint64 fResourceTableStart = 0;
    qint64 fNamesTableStart = 0;
    std::vector<TNameRec> fIconsRes;
    std::vector<TNameRec> fGroupIconsRes;
    std::vector<QString> fNames;
    TIconList fIcons;
    QString fErrorText;
};

// Writes an icon library in the 16-bit executable form.
class T16BitWriter
{
public:
    explicit T16BitWriter(const TIconLibrary& iconLib) : fIconLib(iconLib) {}
    // The whole file; raises EICLReadError when the library cannot be stored.
    QByteArray Build() const;
    void SaveToFile(const QString& fileName) const;
    // The alignment shift of the last Build.
    uint16_t AlignShift() const { return fAlignShift; }

private:
    const TIconLibrary& fIconLib;
    mutable uint16_t fAlignShift = 0;
};
