/*
 * Reads and writes icon libraries as 16-bit NE files whose resource table lists icon groups and
 * their images. Loading first checks the signatures in the file's head, then parses the tables,
 * rebuilds each icon from its group and image resources, and replaces the library's list only when
 * all of that succeeded. Saving builds the whole file in memory, putting placeholder records in
 * the table and patching them once the data positions are known. Both directions share one
 * numbering scheme: a resource number is stored with its top bit set, and offsets and lengths are
 * counted in units of 2^shift bytes. Faults inside the reader become a false result with an error
 * text, while the writer throws.
 */
#include "controls/IconLibrary.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The signatures are the two letters as a little-endian word: "MZ" is the bytes 4D 5A and so reads
// as 0x5A4D.
constexpr uint16_t MZSignature = 0x5A4D;
constexpr uint16_t PESignature = 0x4550;
constexpr uint16_t NESignature = 0x454E;
// Keeps shifted values small: 0xFFFF << 15 is just under 2 GiB, so the sum of an offset and a
// length cannot overflow qint64.
constexpr uint16_t MaxAlignShift = 15;
// Resource numbers start at 1 and share their 16 bits with the 0x8000 flag, which leaves 1 to
// 32767.
constexpr int MaxIcons = 32767;
// An icon library of the program's kind is a few megabytes; a file far past that is not one.
constexpr qint64 MaxLibraryFileSize = 256LL * 1024 * 1024;

// The one ordering of the list. Insertion and lookup both search by it, so a change here must
// serve both; "Disk" and "disk" count as the same name.
int CompareNames(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

enum class TLibraryKind
{
    Neither,
    Module32,
    Icl16
};

// Follows the word at offset 60 to the second signature. Only the bytes passed in are examined, so
// with a 4096-byte head a header starting after byte 4094 gives Neither.
TLibraryKind KindOfFile(const QByteArray& head)
{
    if (head.size() < 64 || ReadLE16(head.constData()) != MZSignature)
        return TLibraryKind::Neither;
    const uint16_t offset = ReadLE16(head.constData() + 60);
    if (qint64(offset) + 2 > head.size())
        return TLibraryKind::Neither;
    const uint16_t signature = ReadLE16(head.constData() + offset);
    if (signature == PESignature)
        return TLibraryKind::Module32;
    if (signature == NESignature)
        return TLibraryKind::Icl16;
    return TLibraryKind::Neither;
}

// Appends one 12-byte record in the field order of TNameRec. Its size never changes afterwards, so
// the caller can remember where it starts and overwrite the first two words later.
void AppendNameRec(QByteArray& out, uint16_t id)
{
    AppendLE16(out, 0x00FF); // offset, filled in later
    AppendLE16(out, 0xFF00); // length, filled in later
    AppendLE16(out, 0x1C30);
    // The top bit marks a numeric id rather than a name: id 1 is stored as 0x8001, the form
    // GetResourceIndex looks for.
    AppendLE16(out, static_cast<uint16_t>(id | 0x8000));
    AppendLE16(out, 0);
    AppendLE16(out, 0);
}

} // namespace

// --- TIconList ---

void TIconList::AddIcon(QString iconName, std::unique_ptr<TAdvancedIcon> icon)
{
    if (!icon)
        return;
    if (iconName.isEmpty())
        iconName = QStringLiteral("Icon %1").arg(Count() + 1);
    // The binary search yields both the possible duplicate and the insertion point, so inserting
    // there keeps the list sorted without another pass.
    const auto at = std::lower_bound(
        fItems.begin(), fItems.end(), iconName,
        [](const auto& item, const QString& name) { return CompareNames(item.first, name) < 0; });
    if (at != fItems.end() && CompareNames(at->first, iconName) == 0)
        return;
    fItems.insert(at, {iconName, std::move(icon)});
}

int TIconList::IndexOf(const QString& name) const
{
    const auto at = std::lower_bound(
        fItems.begin(), fItems.end(), name,
        [](const auto& item, const QString& n) { return CompareNames(item.first, n) < 0; });
    // lower_bound gives the first name not less than the wanted one, which may be a different
    // name, so equality still has to be tested.
    if (at == fItems.end() || CompareNames(at->first, name) != 0)
        return -1;
    return static_cast<int>(at - fItems.begin());
}

// --- TIconLibrary ---

bool TIconLibrary::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    file.close();
    switch (KindOfFile(head)) {
    case TLibraryKind::Neither:
    case TLibraryKind::Module32:
        return false;
    case TLibraryKind::Icl16:
        break;
    }
    T16BitReader reader(fileName);
    if (!reader.Execute())
        return false;
    // Members change only from here on, after the reader has succeeded. The previous icons end up
    // in the local list and are freed on return.
    fFilename = fileName;
    TIconList icons = reader.TakeIcons();
    fIcons.Swap(icons);
    return true;
}

bool TIconLibrary::LoadSelf()
{
    return false;
}

void TIconLibrary::SaveToFile(const QString& fileName) const
{
    if (fIcons.Count() == 0)
        throw EICLReadError(QStringLiteral("Unable to write Iconlibrary with no icons"));
    if (fIcons.Count() > MaxIcons)
        throw EICLReadError(QStringLiteral("Iconlibraries with more than 32767 are not possible"));
    T16BitWriter(*this).SaveToFile(fileName);
}

// --- T16BitReader ---

T16BitReader::T16BitReader(const QString& fileName)
    : fFileName(fileName), fICLName(QFileInfo(fileName).completeBaseName())
{
}

// The bounds check for reads from the file data: it throws instead of returning a pointer whose
// range leaves the file. The pointer refers into fData and is valid only until that is changed or
// cleared.
const char* T16BitReader::At(qint64 offset, qint64 length) const
{
    if (offset < 0 || length < 0 || offset + length > fData.size())
        throw EICLReadError(QStringLiteral("Unexpected end of file"));
    return fData.constData() + offset;
}

// Fills the two record tables, the shift and the names from fData, which must be loaded before.
// The resource bytes themselves are left for ReadResource.
void T16BitReader::ReadHeader()
{
    if (ReadLE16(At(0, 2)) != MZSignature)
        throw EICLReadError(QStringLiteral("Not a valid ICL File"));
    fWin16Offset = ReadLE16(At(60, 2));
    if (fWin16Offset < 60)
        throw EICLReadError(QStringLiteral("Invalid Windows 16 Offset"));
    if (ReadLE16(At(fWin16Offset, 2)) != NESignature)
        throw EICLReadError(QStringLiteral("Invalid Windows 16 Header"));
    // The table offsets in the NE header count from that header, not from the start of the file,
    // hence the addition of fWin16Offset below.
    const uint16_t resourceTable = ReadLE16(At(fWin16Offset + 36, 2));
    if (resourceTable == 0)
        throw EICLReadError(QStringLiteral("No Resources in file"));
    fResourceTableStart = qint64(resourceTable) + fWin16Offset;
    const uint16_t namesTable = ReadLE16(At(fWin16Offset + 38, 2));
    if (namesTable == 0)
        throw EICLReadError(QStringLiteral("Names Table not found"));
    fNamesTableStart = qint64(namesTable) + fWin16Offset;

    qint64 position = fResourceTableStart;
    fAlignShift = ReadLE16(At(position, 2));
    position += 2;
    if (fAlignShift > MaxAlignShift)
        throw EICLReadError(QStringLiteral("Invalid alignment shift"));
    bool haveIcons = false;
    bool haveGroups = false;
    for (;;) {
        const uint16_t type = ReadLE16(At(position, 2));
        position += 2;
        if (type == 0)
            break;
        const uint16_t count = ReadLE16(At(position, 2));
        // Steps over the count and the four bytes after it, to the first record.
        position += 6;
        // Checks the whole block at once, so the copying loop below needs no checks of its own and
        // a false count fails before the table grows.
        const char* records = At(position, qint64(count) * 12);
        position += qint64(count) * 12;
        std::vector<TNameRec>* table = nullptr;
        // With the top bit set the type is a number: 3 is an icon image, 14 an icon group. Blocks
        // of other types are passed over, as position already stands behind their records.
        if ((type & 0x8000) && (type & 0xFF) == 3) {
            table = &fIconsRes;
            haveIcons = true;
        } else if ((type & 0x8000) && (type & 0xFF) == 14) {
            table = &fGroupIconsRes;
            haveGroups = true;
        }
        if (!table)
            continue;
        // If a type occurs twice, the later block replaces the earlier one.
        table->clear();
        for (int i = 0; i < count; ++i) {
            const char* r = records + i * 12;
            table->push_back({ReadLE16(r), ReadLE16(r + 2), ReadLE16(r + 4), ReadLE16(r + 6),
                              ReadLE16(r + 8), ReadLE16(r + 10)});
        }
    }
    if (!haveIcons || !haveGroups)
        throw EICLReadError(QStringLiteral("ResourceTable has an Error"));

    // The resident names follow the type list: "ICL" first, then one name per group.
    for (;;) {
        // Each name is a length byte followed by that many characters, and a zero length ends the
        // list. The unsigned cast keeps lengths from 128 to 255 from turning negative.
        const auto length = static_cast<unsigned char>(*At(position, 1));
        position += 1;
        if (length == 0)
            break;
        const QString name = FromCp1252(QByteArrayView(At(position, length), length));
        position += length;
        if (fNames.empty() && name == QLatin1String("ICL"))
            continue;
        fNames.push_back(name);
    }
}

// Turns the number used in a group entry into a position in the table; the two need not agree,
// since records may stand in any order.
int T16BitReader::GetResourceIndex(uint16_t id, bool groupIcon) const
{
    const std::vector<TNameRec>& table = groupIcon ? fGroupIconsRes : fIconsRes;
    const uint16_t wanted = static_cast<uint16_t>(id | 0x8000);
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].rnID == wanted)
            return static_cast<int>(i);
    }
    throw EICLReadError(QStringLiteral("Icon Resource Not Found"));
}

QByteArray T16BitReader::ReadResource(int index, bool groupIcon, QString& resName) const
{
    const std::vector<TNameRec>& table = groupIcon ? fGroupIconsRes : fIconsRes;
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        throw EICLReadError(QStringLiteral("Icon Resource Not Found"));
    resName = QStringLiteral("%1 %2").arg(fICLName).arg(index + 1, 3, 10, QLatin1Char('0'));
    const TNameRec& rec = table[static_cast<size_t>(index)];
    // Offsets count from the start of the file: with a shift of 4, rnOffset 10 means byte 160.
    // Widening to qint64 first keeps the high bits.
    const qint64 offset = qint64(rec.rnOffset) << fAlignShift;
    const qint64 length = qint64(rec.rnLength) << fAlignShift;
    // Copies the bytes, so the result outlives the clearing of fData. The length still includes
    // the alignment padding.
    return QByteArray(At(offset, length), length);
}

// Joins a group with its images. A group without a valid header gives an icon with no images, but
// a missing or short image throws and so ends the whole load.
std::unique_ptr<TICL16Icon> T16BitReader::LoadICL16Icon(int index) const
{
    auto icon = std::make_unique<TICL16Icon>();
    QString resName;
    const QByteArray group = ReadResource(index, true, resName);
    icon->SetResName(resName);
    int count = 0;
    if (group.size() < 6 || !CheckIconHeader(group.constData(), count))
        return icon;
    // A group entry takes 14 bytes: the 12 of TIconResInfo and a 16-bit image number in place of a
    // file offset.
    if (6 + qint64(count) * 14 > group.size())
        throw EICLReadError(QStringLiteral("Unexpected end of file"));
    for (int i = 0; i < count; ++i) {
        const char* entry = group.constData() + 6 + i * 14;
        const TIconResInfo info = TIconResInfo::Read(entry);
        const int imageIndex = GetResourceIndex(ReadLE16(entry + 12), false);
        QString imageName;
        QByteArray data = ReadResource(imageIndex, false, imageName);
        // The resource is padded to the alignment; the image is BytesInRes of it.
        if (info.BytesInRes > static_cast<quint64>(data.size()))
            throw EICLReadError(QStringLiteral("Unexpected end of file"));
        // With a shift of 4, an image of 1128 bytes occupies 1136; cutting it back leaves just the
        // image.
        data.truncate(static_cast<qsizetype>(info.BytesInRes));
        icon->Images().push_back(std::make_unique<TICL16IconImage>(info, std::move(data)));
    }
    return icon;
}

bool T16BitReader::Execute()
{
    try {
        QFile file(fFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EICLReadError(QStringLiteral("Cannot open %1").arg(fFileName));
        if (file.size() > MaxLibraryFileSize)
            throw EICLReadError(QStringLiteral("File too large for an icon library"));
        fData = file.readAll();
        ReadHeader();
        // Names belong to groups by position only, so they are used only when the counts agree.
        // Otherwise each icon gets its numbered resource name.
        const bool named = fNames.size() == fGroupIconsRes.size();
        TIconList icons;
        for (size_t i = 0; i < fGroupIconsRes.size(); ++i) {
            std::unique_ptr<TICL16Icon> icon = LoadICL16Icon(static_cast<int>(i));
            // A copy, because ResName refers into the icon that the next line gives away.
            const QString name = named ? fNames[i] : icon->ResName();
            icons.AddIcon(name, std::move(icon));
        }
        // Icons are gathered in a local list and handed over only when complete, so a failure
        // halfway leaves no partial result.
        fIcons.Swap(icons);
        fData.clear();
        return true;
    } catch (const Exception& error) {
        fErrorText = error.Message();
    } catch (const std::bad_alloc&) {
        fErrorText = QStringLiteral("Out of memory");
    }
    fIcons.Clear();
    fData.clear();
    return false;
}

// --- T16BitWriter ---

QByteArray T16BitWriter::Build() const
{
    const TIconList& icons = fIconLib.Icons();
    if (icons.Count() == 0)
        throw EICLReadError(QStringLiteral("Unable to write Iconlibrary with no icons"));
    if (icons.Count() > MaxIcons)
        throw EICLReadError(QStringLiteral("Iconlibraries with more than 32767 are not possible"));
    qint64 imageTotal = 0;
    std::vector<QByteArray> names;
    for (int i = 0; i < icons.Count(); ++i) {
        imageTotal += static_cast<qint64>(icons.GetIcon(i)->Images().size());
        // The length byte counts encoded bytes, so the limit is tested after the conversion to the
        // code page.
        QByteArray name = ToCp1252(icons.Name(i));
        if (name.size() > 255)
            throw EICLReadError(QStringLiteral("The icon name \"%1\" is longer than 255 characters")
                                    .arg(icons.Name(i)));
        names.push_back(std::move(name));
    }
    // Image numbers are 15 bits wide, like icon numbers.
    if (imageTotal > MaxIcons)
        throw EICLReadError(QStringLiteral("Iconlibraries with more than 32767 are not possible"));

    // Fixed positions: the word at 60 points to 128, where "NE" stands, and the resource table
    // lies 0x40 beyond it, at 192. Adding or removing a byte here shifts the fields the reader
    // expects at fixed distances.
    QByteArray out;
    out.append("MZ");
    out.append(QByteArray(58, '\0'));
    AppendLE16(out, 0x0080);
    out.append(QByteArray(64, '\0'));
    out.append("IM");
    out.append("NE");
    out.append(QByteArray(32, '\0'));
    AppendLE16(out, 0x0040); // segment table
    AppendLE16(out, 0x0040); // resource table: at 192
    AppendLE16(out, 0);      // resident names, filled in below
    out.append(QByteArray(14, '\0'));
    AppendLE16(out, 0x0002); // Windows
    out.append(QByteArray(7, '\0'));
    out.append('\x03');
    // The shift opens the resource table, but its value is known only after the data has been laid
    // out, so its place is kept.
    const qsizetype shiftOffset = out.size();
    AppendLE16(out, 0);
    AppendLE16(out, 0x800E);
    AppendLE16(out, static_cast<uint16_t>(icons.Count()));
    AppendLE32(out, 0);
    // Start of each group record, in list order, for patching once its data is placed.
    std::vector<qsizetype> groupRecords;
    for (int i = 0; i < icons.Count(); ++i) {
        groupRecords.push_back(out.size());
        AppendNameRec(out, static_cast<uint16_t>(i + 1));
    }
    AppendLE16(out, 0x8003);
    AppendLE16(out, static_cast<uint16_t>(imageTotal));
    AppendLE32(out, 0);
    // Images are numbered from 1 across all icons together. The record, group entry and data loops
    // must visit them in the same order, or entries would point to the wrong pictures.
    std::vector<qsizetype> imageRecords;
    for (qint64 i = 0; i < imageTotal; ++i) {
        imageRecords.push_back(out.size());
        AppendNameRec(out, static_cast<uint16_t>(i + 1));
    }
    AppendLE16(out, 0);
    PutLE16(out, 166, static_cast<uint16_t>(out.size() - 128));
    out.append('\x03');
    out.append("ICL");
    for (const QByteArray& name : names) {
        out.append(static_cast<char>(name.size()));
        out.append(name);
    }
    out.append('\0');

    // The smallest shift that lets 16 bits reach the end of the data; raised when padding
    // pushes an offset or a length past 16 bits.
    qint64 need = out.size();
    // Adds the sizes without padding: 6 bytes for each group header, and 14 plus the data for each
    // image. For a need of 1,000,000 bytes a shift of 3 reaches only 524,280, so the search starts
    // at 4, which reaches 1,048,560.
    for (int i = 0; i < icons.Count(); ++i) {
        need += 6;
        for (const auto& image : icons.GetIcon(i)->Images())
            need += image->IconData().size() + 14;
    }
    uint16_t shift = 0;
    while ((qint64(0xFFFF) << shift) < need)
        ++shift;
    const qsizetype namesEnd = out.size();
    // Each pass drops the data of the previous one and lays it out again with a larger unit. The
    // records keep their places and are simply overwritten.
    for (;; ++shift) {
        if (shift > MaxAlignShift)
            throw EICLReadError(QStringLiteral("The icons are too large for an icon library"));
        out.truncate(namesEnd);
        const qint64 unit = qint64(1) << shift;
        bool fits = true;
        // Aligns the absolute file position, because record offsets count units from the start of
        // the file.
        const auto pad = [&] {
            const qint64 rest = out.size() % unit;
            if (rest != 0)
                out.append(QByteArray(static_cast<qsizetype>(unit - rest), '\0'));
        };
        // Must run after pad, so that start and end are both multiples of the unit and the shifts
        // lose nothing. With a shift of 4, a 20-byte group at 1040 is padded to 1072 and recorded
        // as offset 65, length 2.
        const auto record = [&](qsizetype at, qint64 start) {
            const qint64 offset = start >> shift;
            const qint64 length = (out.size() - start) >> shift;
            // The values written below are then cut off, but the pass is repeated with a larger
            // shift, which replaces them.
            if (offset > 0xFFFF || length > 0xFFFF)
                fits = false;
            PutLE16(out, at, static_cast<uint16_t>(offset));
            PutLE16(out, at + 2, static_cast<uint16_t>(length));
        };
        pad();
        uint16_t imageNumber = 1;
        for (int i = 0; i < icons.Count(); ++i) {
            const qint64 start = out.size();
            const TIconImageList& images = icons.GetIcon(i)->Images();
            AppendLE16(out, 0);
            AppendLE16(out, 1);
            AppendLE16(out, static_cast<uint16_t>(images.size()));
            for (const auto& image : images) {
                TIconResInfo info = image->Info();
                // Takes the size from the data actually held, since the reader cuts the padded
                // resource to this number.
                info.BytesInRes = static_cast<uint32_t>(image->IconData().size());
                info.Write(out);
                // Stored without the top bit; GetResourceIndex adds it when looking up the record.
                AppendLE16(out, imageNumber++);
            }
            pad();
            record(groupRecords[static_cast<size_t>(i)], start);
        }
        size_t imageIndex = 0;
        for (int i = 0; i < icons.Count(); ++i) {
            for (const auto& image : icons.GetIcon(i)->Images()) {
                const qint64 start = out.size();
                out.append(image->IconData());
                pad();
                record(imageRecords[imageIndex++], start);
            }
        }
        if (fits)
            break;
    }
    PutLE16(out, shiftOffset, shift);
    out.append(QByteArray(2, '\0'));
    fAlignShift = shift;
    return out;
}

void T16BitWriter::SaveToFile(const QString& fileName) const
{
    // The file is built completely first, so a library that cannot be stored throws before the
    // target is touched.
    const QByteArray bytes = Build();
    QString error;
    if (!WriteFileAtomic(fileName, bytes, TFileMode::fmNormal, &error))
        throw EICLReadError(error);
}
