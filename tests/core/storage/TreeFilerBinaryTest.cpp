#include "core/storage/TreeFiler.h"

#include "core/storage/TreeFilerDeflate.h"

#include "PipeSource.h"
#include "TestSupport.h"
#include "TreeFilerDump.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <random>
#include <sched.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <zlib.h>

using hvtest::DumpTree;

namespace {

using hvtest::Q;

// Raw record content, compressed separately: damaged files are built from it.
class TPayload
{
public:
    TPayload& Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            fBytes.append(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    TPayload& Str(std::u16string_view s)
    {
        Int(static_cast<int32_t>(s.size()));
        for (char16_t c : s) {
            fBytes.append(static_cast<char>(c & 0xFF));
            fBytes.append(static_cast<char>(c >> 8));
        }
        return *this;
    }
    // A node record up to its child count.
    TPayload& Node(std::u16string_view name, std::initializer_list<std::u16string_view> slots,
                   int32_t children)
    {
        Str(u"<>").Str(name).Str(u"");
        Int(static_cast<int32_t>(slots.size()));
        for (auto s : slots)
            Str(s);
        return Int(children);
    }
    const QByteArray& Bytes() const { return fBytes; }

private:
    QByteArray fBytes;
};

QByteArray Compress(const QByteArray& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(raw.constData()),
                        static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray Inflate(const QByteArray& compressed)
{
    z_stream z = {};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = static_cast<uInt>(compressed.size());
    QByteArray out;
    char chunk[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, static_cast<qsizetype>(sizeof(chunk) - z.avail_out));
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

QByteArray SaveBytes(const TTreeFilerNode& node)
{
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(node.SaveToBinaryBytes(bytes, &error)) << error.toStdString();
    return bytes;
}

// A target that already holds something, to show that failed loads leave it alone.
void FillTarget(TTreeFilerNode& target)
{
    target.SetName(Q("Target"));
    target.SetComment(Q("comment"));
    target.SetStoredItems({Q("t0"), Q("t1")}, {true, true});
    target.Attributes() << Q("k=v");
    target.Node(Q("existing"))->SetAsInteger(1);
}

void ExpectRejected(const QByteArray& bytes, const char* why, const QString& reason = QString())
{
    TTreeFilerNode target;
    FillTarget(target);
    const QString before = DumpTree(target);
    QString error;
    EXPECT_FALSE(target.LoadFromBinaryBytes(bytes, &error)) << why;
    EXPECT_EQ(DumpTree(target), before) << why;
    EXPECT_FALSE(error.isEmpty()) << why;
    if (!reason.isEmpty()) {
        EXPECT_EQ(error, reason) << why;
    }
}

// A tree with something of everything the binary form carries.
void BuildSample(TTreeFilerNode& root)
{
    root.Node(Q("Width"))->SetAsInteger(1024);
    root.Node(Q("Debug"))->SetAsBoolean(false);
    TTreeFilerNode* p = root.Node(Q("Projects"))->AddUnChecked(Q("Project"), 0);
    p->WriteString(Q("Name"), Q("Caf\u00E9 & <Co> \"quoted\""));
    p->WriteString(Q("Description"), Q("line 1\r\nline 2\rline 3\nline 4\r\n\r\n  indented"));
    p->WriteString(Q("Blanks"), Q("  both ends\t"));
    p->WriteString(Q("Wide"), Q("\u65E5\u672C \u0100 \U0001F600"));
    p->WriteString(Q("Empty"), QString());
    p->WriteDouble(Q("Price"), 0.1);
    p->WriteDouble(Q("Big"), 1E20);
    p->WriteDouble(Q("Small"), -1E-5);
    p->WriteInt64(Q("Id"), INT64_MIN);
    p->WriteString(Q("Hex"), Q("$FFFFFFFFFFFFFFFF"));
    p->WriteStrings(Q("Three"), {Q("a"), QString(), Q("c")});
    p->AddUnChecked(Q("name with blanks % and \u0101"))->SetAsString(Q("x"));
    p->AddUnChecked(QString())->AddUnChecked(Q("NODE"));
    p->Node(Q("Attr"))->Attributes() << Q("Name=Attr") << Q("EmptyLine=1") << QString();
    p->Node(Q("Stored"))->SetAsString(Q("\u00FF"));
}

} // namespace

TEST(TreeFilerBinary, ExampleDecompressesToTheDocumentedBytes)
{
    TTreeFilerNode root;
    root.Node(Q("A"))->SetAsString(Q("1"));
    const QByteArray file = SaveBytes(root);
    ASSERT_GE(file.size(), 2);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x78); // deflate, 32 KB window
    EXPECT_EQ(static_cast<unsigned char>(file[1]), 0x5E); // a level from 2 to 5
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "3C003E00"
                                                    "00000000"
                                                    "00000000"
                                                    "00000000"
                                                    "01000000"
                                                    "02000000"
                                                    "3C003E00"
                                                    "01000000"
                                                    "4100"
                                                    "00000000"
                                                    "01000000"
                                                    "01000000"
                                                    "3100"
                                                    "00000000");
    EXPECT_EQ(Inflate(file).toHex(), expected.toHex());

    TTreeFilerNode empty;
    EXPECT_EQ(Inflate(SaveBytes(empty)).toHex(),
              QByteArray::fromHex("020000003C003E00000000000000000000000000"
                                  "00000000")
                  .toHex());
}

TEST(TreeFilerBinary, RoundTripKeepsEverythingButComments)
{
    TTreeFilerNode root;
    BuildSample(root);
    const QByteArray raw = Inflate(SaveBytes(root));
    // Slot texts go out as read: the stored line break is written as CR LF.
    const QString breakText = Q("line 1\r\nline 2\r\nline 3\r\nline 4");
    EXPECT_TRUE(raw.contains(
        QByteArray(reinterpret_cast<const char*>(breakText.utf16()), breakText.size() * 2)));

    TTreeFilerNode back;
    QString error;
    ASSERT_TRUE(back.LoadFromBinaryBytes(SaveBytes(root), &error)) << error.toStdString();
    EXPECT_EQ(DumpTree(back), DumpTree(root));
    TTreeFilerNode* p = back.Node(Q("Projects"))->Nodes(Q("Project"), 0);
    EXPECT_EQ(p->ReadString(Q("Description"), QString()),
              Q("line 1\r\nline 2\r\nline 3\r\nline 4\r\n\r\n  indented"));
    EXPECT_EQ(p->ReadDouble(Q("Price"), 0), 0.1);
    EXPECT_EQ(p->ReadInt64(Q("Hex"), 0), -1);
    EXPECT_EQ(p->Node(Q("Stored"))->AsString(), Q("\r\n"));

    root.SetComment(Q("top"));
    root.Node(Q("Width"))->SetComment(Q("dropped"));
    TTreeFilerNode noComments;
    ASSERT_TRUE(noComments.LoadFromBinaryBytes(SaveBytes(root)));
    EXPECT_EQ(noComments.Comment(), QString());
    EXPECT_EQ(noComments.Node(Q("Width"))->Comment(), QString());
}

TEST(TreeFilerBinary, LoadMergesIntoTheTarget)
{
    TTreeFilerNode source;
    source.SetName(Q("Loaded"));
    source.Attributes() << Q("new=1");
    source.SetAsString(Q("s0"));
    source.Node(Q("child"))->SetAsString(Q("c"));

    TTreeFilerNode target;
    FillTarget(target);
    target.SetAsStringItem(2, Q("t2"));
    target.SetStoreDefaults(true);
    ASSERT_TRUE(target.LoadFromBinaryBytes(SaveBytes(source)));
    EXPECT_EQ(DumpTree(target), Q("[Loaded] #comment @new=1 =s0 =t1 =t2 !\n"
                                  " [existing] =1\n"
                                  " [child] =c !\n"));
    EXPECT_EQ(target.FindNode(Q("child"))->Parent(), &target);
}

TEST(TreeFilerBinary, StreamsAndFiles)
{
    TTreeFilerNode root;
    BuildSample(root);
    const QByteArray bytes = SaveBytes(root);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("prefix");
    ASSERT_TRUE(root.SaveToBinary(buffer));
    EXPECT_EQ(buffer.data(), QByteArray("prefix") + bytes);

    // A load reads from position 0 whatever the position.
    QBuffer stored;
    stored.setData(bytes);
    stored.open(QIODevice::ReadOnly);
    stored.seek(7);
    TTreeFilerNode fromStream;
    ASSERT_TRUE(fromStream.LoadFromBinary(stored));
    EXPECT_EQ(DumpTree(fromStream), DumpTree(root));

    QTemporaryDir dir;
    const QString name = dir.filePath(Q("HourvaneData.bin"));
    ASSERT_TRUE(root.SaveToBinary(name));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TTreeFilerNode fromFile;
    ASSERT_TRUE(fromFile.LoadFromBinary(name));
    EXPECT_EQ(DumpTree(fromFile), DumpTree(root));

    TTreeFilerNode missing;
    EXPECT_FALSE(missing.LoadFromBinary(dir.filePath(Q("none.bin"))));
    EXPECT_FALSE(root.SaveToBinary(dir.filePath(Q("no/such/folder.bin"))));
}

// The binary form has no set flags: an unset slot, as an XML file can hold, is saved as an
// empty text instead of failing the save.
TEST(TreeFilerBinary, UnsetSlotSavesAsAnEmptyText)
{
    TTreeFilerNode fromXML;
    ASSERT_TRUE(fromXML.LoadFromXMLBytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                         "<Settings>\r\n"
                                         "  <Key>\r\n    <VALUE/>\r\n    <VALUE>b</VALUE>\r\n"
                                         "    <VALUE/>\r\n  </Key>\r\n"
                                         "</Settings>\r\n",
                                         false));
    TTreeFilerNode* key = fromXML.Node(Q("Key"));
    ASSERT_EQ(key->ValueCount(), 3);
    ASSERT_FALSE(key->ItemExists(0));

    QByteArray bytes;
    QString error;
    ASSERT_TRUE(fromXML.SaveToBinaryBytes(bytes, &error)) << error.toStdString();
    EXPECT_TRUE(Inflate(bytes).contains(TPayload().Node(u"Key", {u"", u"b", u""}, 0).Bytes()));
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromBinaryBytes(bytes, &error)) << error.toStdString();
    EXPECT_EQ(DumpTree(back), Q("[Settings]\n [Key] = =b =\n"));
    EXPECT_EQ(back.Node(Q("Key"))->ReadString(QString(), Q("none"), 0), QString());
    EXPECT_EQ(back.Node(Q("Key"))->ReadString(QString(), Q("none"), 1), Q("b"));

    QTemporaryDir dir;
    const QString name = dir.filePath(Q("data.bin"));
    ASSERT_TRUE(fromXML.SaveToBinary(name, &error)) << error.toStdString();
    TTreeFilerNode fromFile;
    ASSERT_TRUE(fromFile.LoadFromBinary(name, &error)) << error.toStdString();
    EXPECT_EQ(DumpTree(fromFile), DumpTree(back));
}

TEST(TreeFilerBinary, DamagedInputIsRejectedAndChangesNothing)
{
    TTreeFilerNode root;
    BuildSample(root);
    const QByteArray good = SaveBytes(root);

    for (qsizetype cut = 0; cut < good.size(); ++cut)
        ExpectRejected(good.left(cut), "truncated");
    // A flip is caught by the checks of the zlib stream, or it hit a bit that decoding never
    // looks at (padding after the last block, the code length of an unused symbol) and the
    // tree is the same.
    const QString original = DumpTree(root);
    int accepted = 0;
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            TTreeFilerNode target;
            FillTarget(target);
            const QString before = DumpTree(target);
            if (target.LoadFromBinaryBytes(flipped)) {
                TTreeFilerNode fresh;
                ASSERT_TRUE(fresh.LoadFromBinaryBytes(flipped));
                EXPECT_EQ(DumpTree(fresh), original) << "byte " << i << " bit " << bit;
                ++accepted;
            } else {
                EXPECT_EQ(DumpTree(target), before) << "byte " << i << " bit " << bit;
            }
        }
    }
    EXPECT_LT(accepted, good.size() / 10);
    ExpectRejected(QByteArray("<?xml version=\"1.0\"?>"), "not zlib");
    ExpectRejected(QByteArray(), "empty");
}

// The zlib wrapper of the stream: its header and the Adler-32 check after the last block are
// refused and accepted as zlib refuses and accepts them, with the same reasons.
TEST(TreeFilerBinary, ZlibHeaderAndCheckAreReadAsZlibReadsThem)
{
    TTreeFilerNode root;
    BuildSample(root);
    const QByteArray good = SaveBytes(root);
    const QString damaged = Q("Damaged compressed data");
    const QString unexpectedEnd = Q("Unexpected end of compressed data");
    auto withHeader = [&](unsigned cmf, unsigned flg) {
        flg = (flg & ~0x1Fu) | (31 - (cmf * 256 + (flg & ~0x1Fu)) % 31) % 31;
        QByteArray bytes = good;
        bytes[0] = static_cast<char>(cmf);
        bytes[1] = static_cast<char>(flg);
        return bytes;
    };
    QByteArray badCheckBits = good;
    badCheckBits[1] = static_cast<char>(badCheckBits[1] ^ 1);
    ExpectRejected(badCheckBits, "header check", damaged);
    ExpectRejected(withHeader(0x77, 0), "method", damaged);
    ExpectRejected(withHeader(0x88, 0), "window over 32 KB", damaged);
    ExpectRejected(withHeader(0x78, 0x20), "preset dictionary", damaged);
    ExpectRejected(withHeader(0x78, 0x20).left(5), "preset dictionary cut short", unexpectedEnd);
    ExpectRejected(good.left(1), "one byte", unexpectedEnd);
    for (int cut = 1; cut <= 4; ++cut)
        ExpectRejected(good.left(good.size() - cut), "check cut short", unexpectedEnd);
    for (int at = 1; at <= 4; ++at) {
        QByteArray bytes = good;
        bytes[bytes.size() - at] = static_cast<char>(bytes[bytes.size() - at] ^ 0x10);
        ExpectRejected(bytes, "check", damaged);
    }

    // A smaller window named in the header, another level, and bytes after the stream.
    QByteArray content = QByteArray(8 * 1024 * 1024, Qt::Uninitialized);
    uLongf length = static_cast<uLongf>(content.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(content.data()), &length,
                         reinterpret_cast<const Bytef*>(good.constData()),
                         static_cast<uLong>(good.size())),
              Z_OK);
    content.resize(static_cast<qsizetype>(length));
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 9, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray small(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(content.size()))),
                     Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(content.data());
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(small.data());
    z.avail_out = static_cast<uInt>(small.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    small.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    ASSERT_EQ(static_cast<unsigned char>(small[0]) >> 4, 1);
    for (const QByteArray& bytes : {small, QByteArray(good + QByteArray("trailing"))}) {
        TTreeFilerNode back;
        QString error;
        ASSERT_TRUE(back.LoadFromBinaryBytes(bytes, &error)) << error.toStdString();
        EXPECT_EQ(DumpTree(back), DumpTree(root));
    }
}

TEST(TreeFilerBinary, HostileRecordsAreRejectedBeforeTheyAllocate)
{
    const QString noHeader = Q("Error no header");
    const struct
    {
        const char* why;
        QByteArray raw;
        QString reason;
    } cases[] = {
        {"wrong marker", TPayload().Str(u"<!").Str(u"").Str(u"").Int(0).Int(0).Bytes(), noHeader},
        {"marker too long", TPayload().Str(u"<>>").Str(u"").Str(u"").Int(0).Int(0).Bytes(),
         noHeader},
        {"no marker", TPayload().Int(-1).Bytes(), noHeader},
        {"child without marker", TPayload().Node(u"", {}, 1).Str(u"").Bytes(), noHeader},
        {"huge child count", TPayload().Node(u"", {}, INT32_MAX).Bytes(), QString()},
        {"huge slot count",
         TPayload().Str(u"<>").Str(u"").Str(u"").Int(INT32_MAX).Str(u"x").Bytes(), QString()},
        {"huge name", TPayload().Str(u"<>").Int(INT32_MAX).Str(u"abc").Bytes(), QString()},
        {"huge attributes", TPayload().Str(u"<>").Str(u"").Int(0x40000000).Bytes(), QString()},
        {"name with CR", TPayload().Node(u"a\rb", {}, 0).Bytes(),
         Q("Name contains invalid charactes")},
        {"name with NUL", TPayload().Node(std::u16string_view(u"a\0b", 3), {}, 0).Bytes(),
         Q("Name contains invalid charactes")},
        {"data after the tree", TPayload().Node(u"", {}, 0).Int(0).Bytes(), QString()},
        {"too few children", TPayload().Node(u"", {}, 2).Node(u"a", {}, 0).Bytes(), QString()},
    };
    for (const auto& c : cases)
        ExpectRejected(Compress(c.raw), c.why, c.reason);

    // Negative counts and lengths read as none, as the form defines them.
    TPayload negative;
    negative.Str(u"<>").Int(-5).Int(-1).Int(-3).Int(-7);
    TTreeFilerNode node;
    ASSERT_TRUE(node.LoadFromBinaryBytes(Compress(negative.Bytes())));
    EXPECT_EQ(DumpTree(node), Q("[]\n"));
}

TEST(TreeFilerBinary, NestingIsLimited)
{
    auto chain = [](int depth) {
        TPayload p;
        for (int i = 0; i < depth; ++i)
            p.Node(u"n", {}, 1);
        p.Node(u"leaf", {u"v"}, 0);
        return Compress(p.Bytes());
    };
    ExpectRejected(chain(100000), "100,000 deep");
    ExpectRejected(chain(TreeFilerMaxDepth + 1), "one too deep");

    TTreeFilerNode node;
    ASSERT_TRUE(node.LoadFromBinaryBytes(chain(TreeFilerMaxDepth)));
    const TTreeFilerNode* leaf = &node;
    int depth = 0;
    while (leaf->NodeCount() > 0) {
        leaf = leaf->NodeByIndex(0);
        ++depth;
    }
    EXPECT_EQ(depth, TreeFilerMaxDepth);
    EXPECT_EQ(leaf->Name(), Q("leaf"));
}

TEST(TreeFilerBinary, LongStringsAndManyChildrenLoad)
{
    TTreeFilerNode root;
    QString big;
    for (int i = 0; i < 100000; ++i)
        big += QString::number(i % 10) + (i % 1000 == 999 ? u"\r\n" : u"");
    root.Node(Q("Big"))->SetAsString(big);
    root.Node(Q("BigWide"))->SetAsString(big + Q("\u0100"));
    TTreeFilerNode* list = root.Node(Q("List"));
    for (int i = 0; i < 66000; ++i)
        list->AddUnChecked(Q("Item"), i)->SetAsInteger(i);
    // Past a few megabytes the writer moves its content to bigger blocks by copying.
    const QString huge = big.repeated(30);
    root.Node(Q("Huge"))->SetAsString(huge);
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromBinaryBytes(SaveBytes(root)));
    EXPECT_EQ(back.Node(Q("Huge"))->AsString(), huge);
    EXPECT_EQ(back.Node(Q("Big"))->AsString(), big);
    EXPECT_EQ(back.Node(Q("BigWide"))->AsString(), big + Q("\u0100"));
    ASSERT_EQ(back.Node(Q("List"))->NodeCount(), 66000);
    EXPECT_EQ(back.Node(Q("List"))->Nodes(Q("Item"), 65999)->AsInteger(), 65999);
}

// A tree of several megabytes is compressed in pieces side by side. The result must still be
// the one zlib stream earlier versions read whole (plain inflate, the check verified), the
// same bytes on every save however the pieces were scheduled, and at most 15 % larger than
// the content compressed in one go at the default level, as earlier versions wrote it.
TEST(TreeFilerBinary, BigTreesAreOneStreamThatPlainInflateReads)
{
    TTreeFilerNode root;
    std::mt19937 random(7);
    TTreeFilerNode* list = root.Node(Q("Activities"));
    for (int i = 0; i < 40000; ++i) {
        TTreeFilerNode* item = list->AddUnChecked(Q("Activity"), i);
        item->WriteInteger(Q("ID"), static_cast<int>(random()));
        item->WriteString(Q("Description"),
                          Q("call %1 about \u00E9tude %2").arg(random() % 1000).arg(i));
        item->WriteDouble(Q("StartTime"), 45000 + i * 0.37);
    }
    // One value longer than a piece, so a string runs across pieces.
    root.Node(Q("Long"))->SetAsString(QString(700000, QLatin1Char('x')) + Q("\u0100end"));

    const QByteArray bytes = SaveBytes(root);
    ASSERT_GE(bytes.size(), 6);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x5E);
    const QByteArray content = Inflate(bytes);
    ASSERT_GT(content.size(), 3 * 1024 * 1024) << "the tree must span several pieces";
    EXPECT_LE(bytes.size(), Compress(content).size() * 115 / 100);
    EXPECT_EQ(SaveBytes(root), bytes);

    TTreeFilerNode back;
    QString error;
    ASSERT_TRUE(back.LoadFromBinaryBytes(bytes, &error)) << error.toStdString();
    EXPECT_EQ(DumpTree(back), DumpTree(root));
}

// A save inflates what its encoder made back before anything is written. A byte of one piece's
// compressed data changed (as a fault of the encoder would change it), in a small tree's one
// piece or in the first, a middle or the last piece of a big one: the save fails, says which
// piece did not read back, and the file and the caller's bytes stay as they were.
TEST(TreeFilerBinary, OutputThatDoesNotReadBackFailsTheSave)
{
    TTreeFilerNode small;
    BuildSample(small);
    TTreeFilerNode big;
    TTreeFilerNode* list = big.Node(Q("Activities"));
    for (int i = 0; i < 40000; ++i)
        list->AddUnChecked(Q("Activity"), i)
            ->WriteString(Q("Description"), Q("item %1 of many").arg(i * 7919));
    const qsizetype bigContent = Inflate(SaveBytes(big)).size();
    ASSERT_GT(bigContent, 3 * qsizetype(TPieceDeflater::PieceBytes));
    const size_t lastPiece = static_cast<size_t>(bigContent) / TPieceDeflater::PieceBytes;

    const struct
    {
        const char* why;
        const TTreeFilerNode& tree;
        size_t piece;
    } cases[] = {{"small tree", small, 0},
                 {"first piece", big, 0},
                 {"middle piece", big, 2},
                 {"last piece", big, lastPiece}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(Q("HourvaneData.bin"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray old = SaveBytes(small);
        ASSERT_TRUE(small.SaveToBinary(fileName));
        const TTreeFilerBinaryFault fault{c.piece};
        QString error;
        EXPECT_FALSE(c.tree.SaveToBinary(fileName, &error, &fault));
        EXPECT_TRUE(error.startsWith(Q("The compressed data does not read back as the content")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(Q("(piece %1: ").arg(c.piece))) << error.toStdString();
        EXPECT_EQ(hvtest::ReadFileBytes(fileName), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{Q("HourvaneData.bin")});

        QByteArray bytes("kept");
        EXPECT_FALSE(c.tree.SaveToBinaryBytes(bytes, &error, nullptr, &fault));
        EXPECT_EQ(bytes, QByteArray("kept"));
        // The same tree without the fault saves and reads back whole.
        TTreeFilerNode back;
        ASSERT_TRUE(c.tree.SaveToBinary(fileName, &error)) << error.toStdString();
        ASSERT_TRUE(back.LoadFromBinary(fileName, &error)) << error.toStdString();
        EXPECT_EQ(DumpTree(back), DumpTree(c.tree));
    }
}

// Whatever the size, a saved file is one standard zlib stream: zlib's one-call uncompress and
// libdeflate read it to the same content as a streaming inflate, its check included.
TEST(TreeFilerBinary, SavesInflateWithZlibAndLibdeflateAlike)
{
    TTreeFilerNode empty;
    TTreeFilerNode sample;
    BuildSample(sample);
    TTreeFilerNode big;
    TTreeFilerNode* list = big.Node(Q("Activities"));
    for (int i = 0; i < 30000; ++i)
        list->AddUnChecked(Q("Activity"), i)
            ->WriteString(Q("Description"), Q("item %1 of many").arg(i * 7919));
    const struct
    {
        const char* why;
        const TTreeFilerNode& tree;
    } cases[] = {{"empty", empty}, {"sample", sample}, {"several pieces", big}};
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    ASSERT_NE(decompressor, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray bytes = SaveBytes(c.tree);
        const QByteArray content = Inflate(bytes);
        ASSERT_FALSE(content.isEmpty());

        QByteArray zlibOut(content.size() + 16, Qt::Uninitialized);
        uLongf zlibSize = static_cast<uLongf>(zlibOut.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(zlibOut.data()), &zlibSize,
                             reinterpret_cast<const Bytef*>(bytes.constData()),
                             static_cast<uLong>(bytes.size())),
                  Z_OK);
        zlibOut.resize(static_cast<qsizetype>(zlibSize));
        EXPECT_EQ(zlibOut, content);

        QByteArray libdeflateOut(content.size(), Qt::Uninitialized);
        size_t libdeflateSize = 0;
        ASSERT_EQ(
            libdeflate_zlib_decompress(decompressor, bytes.constData(),
                                       static_cast<size_t>(bytes.size()), libdeflateOut.data(),
                                       static_cast<size_t>(libdeflateOut.size()), &libdeflateSize),
            LIBDEFLATE_SUCCESS);
        EXPECT_EQ(libdeflateSize, static_cast<size_t>(content.size()));
        EXPECT_EQ(libdeflateOut, content);
    }
    libdeflate_free_decompressor(decompressor);
}

// The deflate workers follow the CPUs the process may run on, not the machine's: a save of
// several pieces in a child limited by taskset to one CPU compresses on one thread, in one
// limited to two on at most two.
TEST(TreeFilerBinary, DeflateWorkersFollowTheProcessAffinity)
{
    if (qEnvironmentVariableIsSet("HV_DEFLATE_CHILD")) {
        // The child: a save of several pieces, then what compressed it.
        TTreeFilerNode big;
        TTreeFilerNode* list = big.Node(Q("Activities"));
        for (int i = 0; i < 40000; ++i)
            list->AddUnChecked(Q("Activity"), i)
                ->WriteString(Q("Description"), Q("item %1 of many").arg(i * 7919));
        const QByteArray bytes = SaveBytes(big);
        ASSERT_GT(Inflate(bytes).size(), 4 * 1024 * 1024);
        std::printf("workers=%u compressed=%u\n", DeflateWorkerCount(), DeflateThreadsUsed());
        return;
    }
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    const QString self = QFileInfo(Q("/proc/self/exe")).canonicalFilePath();
    for (size_t count = 1; count <= cpus.size(); ++count) {
        QStringList list;
        for (size_t i = 0; i < count; ++i)
            list << QString::number(cpus[i]);
        SCOPED_TRACE(list.join(QLatin1Char(',')).toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(Q("HV_DEFLATE_CHILD"), Q("1"));
        child.setProcessEnvironment(environment);
        child.start(Q("taskset"),
                    {Q("-c"), list.join(QLatin1Char(',')), self,
                     Q("--gtest_filter=TreeFilerBinary.DeflateWorkersFollowTheProcessAffinity")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        const QRegularExpressionMatch figures =
            QRegularExpression(Q("workers=(\\d+) compressed=(\\d+)")).match(output);
        ASSERT_TRUE(figures.hasMatch()) << output.toStdString();
        EXPECT_EQ(figures.captured(1).toUInt(), count);
        EXPECT_GE(figures.captured(2).toUInt(), 1u);
        EXPECT_LE(figures.captured(2).toUInt(), count);
    }
}

// A small file is inflated in one call, a larger one streamed from memory or from the file:
// every road gives the same tree, and the same refusal for the same damage. The check after
// the last block is read past the inflate's read-ahead: cut short by each of its bytes, with
// each byte damaged, or followed by other bytes, the streamed file is judged as zlib judges it.
TEST(TreeFilerBinary, WholeAndStreamedLoadsAgree)
{
    TTreeFilerNode big;
    std::mt19937_64 random(11);
    TTreeFilerNode* list = big.Node(Q("Activities"));
    for (int i = 0; i < 60000; ++i) {
        TTreeFilerNode* item = list->AddUnChecked(Q("Activity"), i);
        item->WriteString(Q("ID"), QString::number(random(), 36));
        item->WriteString(Q("Key"), QString::number(random(), 16));
    }
    TTreeFilerNode small;
    BuildSample(small);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TTreeFilerNode* tree : {&small, &big}) {
        const QByteArray bytes = SaveBytes(*tree);
        SCOPED_TRACE(bytes.size());
        if (tree == &big) {
            ASSERT_GT(bytes.size(), 1 << 20) << "the big tree must stream";
        }
        const QString expected = DumpTree(*tree);
        const QString unexpectedEnd = Q("Unexpected end of compressed data");
        const QString damaged = Q("Damaged compressed data");
        auto flipped = [&](qsizetype fromEnd) {
            QByteArray input = bytes;
            input[input.size() - fromEnd] = static_cast<char>(input[input.size() - fromEnd] ^ 0x01);
            return input;
        };
        const struct
        {
            const char* why;
            QByteArray input;
            QString error; // empty: loads
        } variants[] = {
            {"whole", bytes, QString()},
            {"other bytes after it", bytes + QByteArray("\x00\x01trailing", 10), QString()},
            {"check short by 1", bytes.left(bytes.size() - 1), unexpectedEnd},
            {"check short by 2", bytes.left(bytes.size() - 2), unexpectedEnd},
            {"check short by 3", bytes.left(bytes.size() - 3), unexpectedEnd},
            {"no check", bytes.left(bytes.size() - 4), unexpectedEnd},
            {"check byte 1 damaged", flipped(4), damaged},
            {"check byte 2 damaged", flipped(3), damaged},
            {"check byte 3 damaged", flipped(2), damaged},
            {"check byte 4 damaged", flipped(1), damaged},
            {"half", bytes.left(bytes.size() / 2), unexpectedEnd},
            {"three bytes", bytes.left(3), unexpectedEnd},
        };
        for (const auto& v : variants) {
            SCOPED_TRACE(v.why);
            const QString name = dir.filePath(Q("cut.bin"));
            hvtest::WriteFileBytes(name, v.input);
            TTreeFilerNode fromBytes;
            QString bytesError;
            const bool bytesLoaded = fromBytes.LoadFromBinaryBytes(v.input, &bytesError);
            EXPECT_EQ(bytesLoaded, v.error.isEmpty()) << bytesError.toStdString();
            EXPECT_EQ(bytesError, v.error);
            TTreeFilerNode fromFile;
            QString fileError;
            EXPECT_EQ(fromFile.LoadFromBinary(name, &fileError), bytesLoaded);
            EXPECT_EQ(fileError, bytesError);
            if (bytesLoaded) {
                EXPECT_EQ(DumpTree(fromBytes), expected);
                EXPECT_EQ(DumpTree(fromFile), expected);
            }
        }
    }
}

// A length that would take the content past the largest a load accepts is refused when it is
// read, before its bytes are waited for, whether the file is inflated whole or streamed (a
// tail of zeros that inflates beyond the one call's buffer makes it stream).
TEST(TreeFilerBinary, ALengthPastTheLargestContentIsRefusedAtOnce)
{
    const QString tooLarge = Q("The decompressed data is too large");
    const QByteArray declared = TPayload().Str(u"<>").Int(0x30000000).Str(u"abc").Bytes();
    ExpectRejected(Compress(declared), "one call", tooLarge);
    ExpectRejected(Compress(declared + QByteArray(8 << 20, '\0')), "streamed", tooLarge);
    const QByteArray slot = TPayload().Str(u"<>").Str(u"").Str(u"").Int(1).Int(0x7FFFFFFF).Bytes();
    ExpectRejected(Compress(slot), "slot", tooLarge);
}

// Content past the largest a load accepts is refused whole, however plausible its records:
// here a list whose items (handed to a sink, so that nothing of them is kept) run past it.
TEST(TreeFilerBinary, ContentPastTheLargestIsRefusedWhole)
{
    class TSink final : public TTreeFilerItemSink
    {
    public:
        bool ClaimsChildren(const TTreeFilerNode& node) override { return node.Name() == "List"; }
        void TakeItem(const TTreeFilerNode&, const TTreeFilerKeys&) override { ++Items; }
        int64_t Items = 0;
    };
    const std::u16string text(30000, u'x');
    TPayload items;
    for (int i = 0; i < 64; ++i)
        items.Node(u"Item", {text}, 0);
    const QByteArray head = TPayload().Node(u"", {}, 1).Node(u"List", {}, INT32_MAX).Bytes();
    const int64_t repeats = TreeFilerMaxBinarySize / items.Bytes().size() + 2;

    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    QByteArray compressed;
    std::vector<unsigned char> out(1 << 20);
    auto feed = [&](const QByteArray& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              static_cast<qsizetype>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int64_t i = 0; i < repeats; ++i)
        feed(items.Bytes(), i + 1 == repeats ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&z);
    ASSERT_GT(compressed.size(), 1 << 20) << "it must stream";

    TTreeFilerNode target;
    FillTarget(target);
    const QString before = DumpTree(target);
    TSink sink;
    QString error;
    EXPECT_FALSE(target.LoadFromBinaryBytes(compressed, &error, &sink));
    EXPECT_EQ(error, Q("The decompressed data is too large"));
    EXPECT_EQ(DumpTree(target), before);
    // Refused at the bound, not before: the items up to it were read.
    EXPECT_GE(sink.Items, TreeFilerMaxBinarySize / (items.Bytes().size() / 64) - 2);
}

// The items a sink takes from a load carry the keys their nodes would: whether the file is
// inflated whole or streamed from memory or from a device, and where an item's records run
// across many refills of the streaming buffer, fill half of it, or hold a value too long to
// read in place.
TEST(TreeFilerBinary, ItemsTakenBySinkHaveTheKeysOfTheirNodes)
{
    using TItem = std::vector<std::tuple<QString, bool, QString>>;
    const auto itemOf = [](const TTreeFilerKeys& keys) {
        TItem item;
        for (int k = 0; k < keys.Count(); ++k)
            item.emplace_back(keys.Name(k).toString(), keys.HasValue(k), keys.Value(k).toString());
        return item;
    };
    class TSink final : public TTreeFilerItemSink
    {
    public:
        explicit TSink(std::function<TItem(const TTreeFilerKeys&)> take) : fTake(std::move(take)) {}
        bool ClaimsChildren(const TTreeFilerNode& node) override { return node.Name() == "List"; }
        void TakeItem(const TTreeFilerNode&, const TTreeFilerKeys& keys) override
        {
            Items.push_back(fTake(keys));
        }
        std::vector<TItem> Items;

    private:
        std::function<TItem(const TTreeFilerKeys&)> fTake;
    };
    // Text that hardly compresses, so that the file is large enough to stream.
    std::mt19937 random(11);
    const auto noise = [&](int length) {
        QString text(length, Qt::Uninitialized);
        for (QChar& c : text)
            c = QChar(static_cast<char16_t>(random() % 3 == 0 ? 0x100 + random() % 0x2000
                                                              : 0x20 + random() % 0x5F));
        return text;
    };
    const auto build = [&](TTreeFilerNode& root, int items) {
        root.WriteString(Q("Before"), Q("x"));
        TTreeFilerNode* list = root.Node(Q("List"));
        for (int i = 0; i < items; ++i) {
            TTreeFilerNode* item = list->AddUnChecked(Q("Item"), i);
            item->WriteInteger(Q("N"), i);
            item->WriteString(Q("Text"), noise(i % 700));
            item->WriteString(Q("Breaks"), Q("a\r\nb\nc\u00FF") + QChar(0) + Q("d"));
            item->AddUnChecked(Q("NoValue"))->AddUnChecked(Q("Below"))->SetAsString(Q("b"));
            if (i == 40) {
                // Half the streaming buffer and more.
                for (int k = 0; k < 12; ++k)
                    item->WriteString(Q("Wide%1").arg(k), noise(20000));
            }
            if (i == 41)
                item->WriteString(Q("Long"), noise(100000));
        }
        root.WriteString(Q("After"), Q("y"));
    };
    for (const int items : {60, 6000}) {
        SCOPED_TRACE(items);
        TTreeFilerNode tree;
        build(tree, items);
        const QByteArray bytes = SaveBytes(tree);
        if (items > 1000) {
            ASSERT_GT(bytes.size(), 1 << 20) << "it must stream";
        }
        std::vector<TItem> expected;
        TTreeFilerNode* list = tree.FindNode(Q("List"));
        for (int i = 0; i < list->NodeCount(); ++i) {
            TTreeFilerKeys keys;
            keys.Assign(*list->NodeByIndex(i));
            expected.push_back(itemOf(keys));
        }
        for (const bool device : {false, true}) {
            SCOPED_TRACE(device);
            TSink sink(itemOf);
            TTreeFilerNode loaded;
            QString error;
            if (device) {
                QBuffer buffer;
                buffer.setData(bytes);
                ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
                ASSERT_TRUE(loaded.LoadFromBinary(buffer, &error, &sink)) << error.toStdString();
            } else {
                ASSERT_TRUE(loaded.LoadFromBinaryBytes(bytes, &error, &sink))
                    << error.toStdString();
            }
            ASSERT_EQ(sink.Items.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(sink.Items[i], expected[i]) << "item " << i;
        }
    }
}

// A key's name and value are checked a vector at a time, a short one (four to seven units) as
// its first and last four: a CR, LF or NUL at any place of a name of any short length is
// refused, and a value with one there, or with the stored line break, is still converted.
TEST(TreeFilerBinary, ShortKeysAreCheckedAtEveryPlace)
{
    class TSink final : public TTreeFilerItemSink
    {
    public:
        bool ClaimsChildren(const TTreeFilerNode& node) override { return node.Name() == "List"; }
        void TakeItem(const TTreeFilerNode&, const TTreeFilerKeys& keys) override
        {
            for (int k = 0; k < keys.Count(); ++k)
                Keys.emplace_back(keys.Name(k).toString(), keys.Value(k).toString());
        }
        std::vector<std::pair<QString, QString>> Keys;
    };
    const auto load = [](std::u16string_view name, std::u16string_view value, TSink& sink,
                         QString& error) {
        TPayload raw;
        raw.Node(u"", {}, 1).Node(u"List", {}, 1).Node(u"Item", {}, 1).Node(name, {value}, 0);
        TTreeFilerNode loaded;
        return loaded.LoadFromBinaryBytes(Compress(raw.Bytes()), &error, &sink);
    };
    for (const char16_t special : {u'\r', u'\n', u'\0', u'\u00FF'}) {
        for (size_t length = 1; length <= 9; ++length) {
            for (size_t at = 0; at < length; ++at) {
                SCOPED_TRACE(testing::Message() << "unit " << int(special) << ", length " << length
                                                << ", place " << at);
                std::u16string text(length, u'k');
                text[at] = special;
                QString expected = QString::fromStdU16String(text);
                expected.replace(QChar(special), special == 0 ? QString() : QStringLiteral("\r\n"));

                TSink named;
                QString error;
                const bool loaded = load(text, u"v", named, error);
                if (special == u'\u00FF') {
                    ASSERT_TRUE(loaded) << error.toStdString();
                    ASSERT_EQ(named.Keys.size(), 1u);
                    EXPECT_EQ(named.Keys[0].first, QString::fromStdU16String(text));
                } else {
                    EXPECT_FALSE(loaded);
                    EXPECT_EQ(error, Q("Name contains invalid charactes"));
                }

                TSink valued;
                ASSERT_TRUE(load(u"Key", text, valued, error)) << error.toStdString();
                ASSERT_EQ(valued.Keys.size(), 1u);
                EXPECT_EQ(valued.Keys[0].second, expected);
            }
        }
    }
}

// Items read from a streaming buffer, each of their records placed at every even distance
// from the buffer's end in turn: none is read past what the buffer holds.
TEST(TreeFilerBinary, ItemRecordsAtTheEndOfTheStreamingBufferReadWithinIt)
{
    class TSink final : public TTreeFilerItemSink
    {
    public:
        bool ClaimsChildren(const TTreeFilerNode& node) override { return node.Name() == "List"; }
        void TakeItem(const TTreeFilerNode&, const TTreeFilerKeys& keys) override
        {
            ++Items;
            Last =
                keys.Count() == 2 ? keys.Value(0).toString() + keys.Value(1).toString() : QString();
        }
        int Items = 0;
        QString Last;
    };
    // An item is 122 bytes: the list shifted by 2 bytes at a time passes each of its fields
    // over the end of the first buffer.
    for (int pad = 0; pad < 62; ++pad) {
        SCOPED_TRACE(pad);
        TTreeFilerNode tree;
        tree.WriteString(Q("Pad"), QString(pad, QLatin1Char('p')));
        TTreeFilerNode* list = tree.Node(Q("List"));
        for (int i = 0; i < 3000; ++i) {
            TTreeFilerNode* item = list->AddUnChecked(Q("Item"), 1000 + i);
            item->WriteInteger(Q("N"), 100000 + i);
            item->WriteString(Q("T"), Q("abc"));
        }
        hvtest::TPipeSource pipe(SaveBytes(tree));
        TSink sink;
        TTreeFilerNode loaded;
        QString error;
        ASSERT_TRUE(loaded.LoadFromBinary(pipe, &error, &sink)) << error.toStdString();
        EXPECT_EQ(sink.Items, 3000);
        EXPECT_EQ(sink.Last, Q("102999abc"));
    }
}

// A root with a key, a list holding one key of its own and Rows rows written by WriteRow, and a
// key after the list: the rows of a save from a source go where the tree's own would.
template <class TWriteRow>
void WriteListBetweenKeys(TTreeFilerNode& root, int rows, const TWriteRow& writeRow)
{
    root.WriteString(Q("Before"), Q("x"));
    TTreeFilerNode& list = *root.AddUnChecked(Q("List"));
    list.WriteInteger(Q("Own"), 1);
    root.WriteString(Q("After"), Q("y"));
    for (int i = 0; i < rows; ++i)
        writeRow(*list.AddUnChecked(Q("Row"), i), i);
}

// Children a source hands the save one at a time, after a node's own, give the bytes of a
// tree that holds them, whether the source makes each anew or writes over the one before
// (which then must lose the keys the next one lacks), in one piece or across many. A source
// that makes no child fails the save with a reason.
TEST(TreeFilerBinary, ChildrenFromASourceSaveAsATreeHoldingThem)
{
    // Row i: a number, a text with a line break, every third one more key and a child of its
    // own, every fifth one two value slots.
    const auto writeRow = [](TTreeFilerNode& row, int i) {
        row.WriteInteger(Q("N"), i);
        row.WriteString(Q("Text"), Q("row %1\r\nnext \u00E9").arg(i));
        if (i % 3 == 0)
            row.Node(Q("Sub"))->WriteString(Q("Deep"), Q("d%1").arg(i));
        if (i % 5 == 0) {
            row.Node(Q("Pair"))->SetAsStringItem(0, Q("a"));
            row.Node(Q("Pair"))->SetAsStringItem(1, Q("b%1").arg(i));
        }
    };
    class TRows final : public TTreeFilerChildSource
    {
    public:
        TRows(const TTreeFilerNode* list, int count, bool keeps, bool missing,
              std::function<void(TTreeFilerNode&, int)> write)
            : fList(list), fCount(count), fKeeps(keeps), fMissing(missing), fWrite(std::move(write))
        {
        }
        int LateChildCount(const TTreeFilerNode& node) override
        {
            return &node == fList ? fCount : 0;
        }
        void LateChild(const TTreeFilerNode&, int index, TTreeFilerNode& holder) override
        {
            if (fMissing && index == fCount / 2) {
                holder.RemoveChilds();
                return;
            }
            if (fKeeps && holder.NodeCount() == 1) {
                TTreeFilerNode& row = *holder.GetNodeByIndex(0);
                row.SetName(Q("Row[%1]").arg(index));
                row.RemoveChilds();
                fWrite(row, index);
                return;
            }
            fWrite(*holder.AddUnChecked(Q("Row"), index), index);
        }
        bool KeepsChildren() const override { return fKeeps; }

    private:
        const TTreeFilerNode* fList;
        int fCount;
        bool fKeeps;
        bool fMissing;
        std::function<void(TTreeFilerNode&, int)> fWrite;
    };
    struct TCase
    {
        const char* Name;
        int Rows;
        bool Keeps;
        bool Missing;
    };
    const TCase cases[] = {
        {"few, made anew", 7, false, false},
        {"few, written over", 7, true, false},
        {"many pieces, written over", 30000, true, false},
        {"one", 1, true, false},
        {"none", 0, false, false},
        {"one missing", 7, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode held;
        TTreeFilerNode streamed;
        WriteListBetweenKeys(held, c.Rows, writeRow);
        WriteListBetweenKeys(streamed, 0, writeRow);
        TRows rows(streamed.FindNode(Q("List")), c.Rows, c.Keeps, c.Missing, writeRow);
        QByteArray bytes = "untouched";
        QString error;
        const bool saved = streamed.SaveToBinaryBytes(bytes, &error, &rows);
        if (c.Missing) {
            EXPECT_FALSE(saved);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(bytes, "untouched");
            continue;
        }
        ASSERT_TRUE(saved) << error.toStdString();
        EXPECT_EQ(bytes, SaveBytes(held));
    }
}

// A source that writes its children's records itself gives the bytes of a tree holding them as
// nodes written through the typed writers: every kind of value and text (line breaks of each
// kind, the stored line break's own character, NULs, text beyond Latin-1, long texts), nested
// records, in one piece or across many. Records fewer or more than announced, or a name no node
// may have, fail the save with a reason.
TEST(TreeFilerBinary, RecordsASourceWritesSaveAsTheNodesTheyStandFor)
{
    const QString texts[] = {
        QString(),
        Q("row\r\nnext \u00E9"),
        Q("a\rb\nc\n\rd"),
        Q("\u00FF stays one \u00FF"),
        Q("nul") + QChar(0) + Q("inside"),
        Q("\u65E5\u672C \u0100 \U0001F600 \u00FF"),
    };
    // Longer than the writer takes in one go, once.
    const QString longText =
        QString(20000, QLatin1Char('x')) + Q("\r\n") + QString(30000, QChar(0x00E9));
    const double doubles[] = {0, -0.5, 0.1, 1E20, -1E-5, 45000.123456789};
    const auto textOf = [&](int i) -> QString {
        return (i == 4 ? longText : texts[i % std::size(texts)]) + QString::number(i);
    };
    const auto writeRow = [&](TTreeFilerNode& row, int i) {
        row.WriteInteger(Q("N"), i % 2 ? i : -i);
        row.WriteString(Q("Text"), textOf(i));
        row.WriteString(Q("Id"), Q("$%1\u00FF").arg(i));
        row.WriteDouble(Q("D"), doubles[i % std::size(doubles)] * (i + 1));
        row.WriteBool(Q("B"), i % 2 == 0);
        if (i % 3 == 0)
            row.Node(Q("Sub"))->WriteString(Q("Deep"), Q("d%1").arg(i));
    };
    struct TCase
    {
        const char* Name;
        int Rows;
        // Records are left out (-1), one more written (1), or a name is bad (2) at the middle.
        int Damage;
    };
    class TRecords final : public TTreeFilerChildSource
    {
    public:
        TRecords(const TTreeFilerNode* list, const TCase& c, std::function<QString(int)> text)
            : fList(list), fCase(c), fText(std::move(text))
        {
        }
        int LateChildCount(const TTreeFilerNode& node) override
        {
            return &node == fList ? fCase.Rows : 0;
        }
        void LateChild(const TTreeFilerNode&, int, TTreeFilerNode&) override
        {
            ADD_FAILURE() << "a source that writes records is not asked for nodes";
        }
        bool WritesRecords() const override { return true; }
        void WriteLateChild(const TTreeFilerNode&, int i, TTreeFilerRecordWriter& out) override
        {
            const bool damaged = i == fCase.Rows / 2;
            if (damaged && fCase.Damage == -1)
                return;
            const bool sub = i % 3 == 0;
            out.Node(Q("Row"), i, sub ? 6 : 5);
            const double doubles[] = {0, -0.5, 0.1, 1E20, -1E-5, 45000.123456789};
            out.Integer(Q("N"), i % 2 ? i : -i);
            out.String(Q("Text"), fText(i));
            char id[32];
            const int length = std::snprintf(id, sizeof(id), "$%d\xFF", i);
            out.String(Q("Id"), QLatin1StringView(id, length));
            out.Double(damaged && fCase.Damage == 2 ? Q("D\n") : Q("D"),
                       doubles[i % std::size(doubles)] * (i + 1));
            out.Bool(Q("B"), i % 2 == 0);
            if (sub) {
                out.Node(Q("Sub"), 1);
                out.String(Q("Deep"), Q("d%1").arg(i));
            }
            if (damaged && fCase.Damage == 1)
                out.Bool(Q("Extra"), true);
        }

    private:
        const TTreeFilerNode* fList;
        TCase fCase;
        std::function<QString(int)> fText;
    };
    const TCase cases[] = {
        {"few", 9, 0},           {"many pieces", 20000, 0}, {"none", 0, 0},
        {"one left out", 7, -1}, {"one too many", 7, 1},    {"a bad name", 7, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode held;
        TTreeFilerNode streamed;
        WriteListBetweenKeys(held, c.Rows, writeRow);
        WriteListBetweenKeys(streamed, 0, writeRow);
        TRecords records(streamed.FindNode(Q("List")), c, textOf);
        QByteArray bytes = "untouched";
        QString error;
        const bool saved = streamed.SaveToBinaryBytes(bytes, &error, &records);
        if (c.Damage != 0) {
            EXPECT_FALSE(saved);
            EXPECT_FALSE(error.isEmpty());
            if (c.Damage == 2) {
                EXPECT_EQ(error, Q("Name contains invalid charactes"));
            }
            EXPECT_EQ(bytes, "untouched");
            continue;
        }
        ASSERT_TRUE(saved) << error.toStdString();
        const QByteArray expected = SaveBytes(held);
        const QByteArray content = Inflate(expected);
        if (c.Rows > 1000) {
            ASSERT_GT(content.size(), 3 * 1024 * 1024) << "the tree must span several pieces";
        }
        EXPECT_EQ(Inflate(bytes), content);
        // Pieces are cut at the same places whatever the writes: the same file.
        EXPECT_EQ(bytes, expected);
    }
}

// Loaded nodes share memory blocks; each must still live and die on its own.
TEST(TreeFilerBinary, LoadedNodesOutliveTheirTreeAndMixWithOthers)
{
    TTreeFilerNode source;
    TTreeFilerNode* list = source.Node(Q("List"));
    for (int i = 0; i < 3000; ++i)
        list->AddUnChecked(Q("Item"), i)->SetAsInteger(i);
    const QByteArray bytes = SaveBytes(source);

    auto loaded = std::make_unique<TTreeFilerNode>();
    ASSERT_TRUE(loaded->LoadFromBinaryBytes(bytes));
    TTreeFilerNode* items = loaded->Node(Q("List"));
    std::unique_ptr<TTreeFilerNode> kept = items->Nodes(Q("Item"), 1500)->Extract();
    std::unique_ptr<TTreeFilerNode> last = items->Nodes(Q("Item"), 2999)->Extract();

    // Replace and copy between loaded and ordinary nodes.
    TTreeFilerNode plain;
    TTreeFilerNode* slot = plain.Node(Q("slot"));
    TTreeFilerNode* donor = items->Nodes(Q("Item"), 7);
    slot->Replace(donor);
    TTreeFilerNode* other = plain.Node(Q("other"));
    items->Nodes(Q("Item"), 8)->Replace(other);
    items->Nodes(Q("Item"), 9)->AssignTo(*items->Nodes(Q("Item"), 10));
    plain.AdoptChild(std::move(last));
    loaded.reset();

    EXPECT_EQ(kept->AsInteger(), 1500);
    EXPECT_EQ(plain.FindNode(Q("Item[7]"))->AsInteger(), 7);
    EXPECT_EQ(plain.FindNode(Q("Item[2999]"))->AsInteger(), 2999);
    std::thread([&] { kept.reset(); }).join();
    plain.RemoveChilds();
}

// A process saving over and over is killed at random moments: the file on disk must always
// load, as one of the two trees it alternates between. The saver reports each completed save,
// so the kills fall after a chosen number of saves whatever the machine's load, and both trees
// are met in every run.
TEST(TreeFilerBinary, KilledSaverLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir(hvtest::MemoryBackedTempTemplate(Q("hv-tree")));
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(Q("HourvaneData.bin"));
    auto build = [](TTreeFilerNode& t, int items, const QString& tag) {
        TTreeFilerNode* list = t.Node(Q("Activities"));
        for (int i = 0; i < items; ++i) {
            TTreeFilerNode* item = list->AddUnChecked(Q("Activity"), i);
            item->WriteString(Q("Tag"), tag);
            item->WriteInteger(Q("Index"), i);
            item->WriteString(Q("Description"), Q("Some text that makes the file larger ") +
                                                    QString::number(i * 7919));
        }
    };
    TTreeFilerNode a;
    TTreeFilerNode b;
    build(a, 20, Q("A"));
    build(b, 200, Q("B"));
    const QString dumpA = DumpTree(a);
    const QString dumpB = DumpTree(b);

    std::mt19937 rng(2024);
    int sawA = 0;
    int sawB = 0;
    for (int trial = 0; trial < 100; ++trial) {
        ASSERT_TRUE(a.SaveToBinary(name));
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child saves B and A in turn, one byte on the pipe after each completed save,
            // until it is killed; it never returns.
            ::close(reports[0]);
            const char done = 1;
            for (unsigned i = 0;; ++i)
                if (!(i % 2 == 0 ? b : a).SaveToBinary(name) || ::write(reports[1], &done, 1) != 1)
                    ::_exit(1);
        }
        ::close(reports[1]);
        // Save k is of B when k is odd: the file holds B or A after k saves, then a random
        // delay lets the kill land anywhere in the saves that follow.
        const unsigned wanted = 1 + rng() % 4;
        unsigned completed = 0;
        char byte = 0;
        while (completed < wanted && ::read(reports[0], &byte, 1) == 1)
            ++completed;
        ASSERT_EQ(completed, wanted) << "the saver stopped on its own";
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed on its own";
        while (::read(reports[0], &byte, 1) == 1)
            ++completed;
        ::close(reports[0]);

        TTreeFilerNode loaded;
        QString error;
        ASSERT_TRUE(loaded.LoadFromBinary(name, &error))
            << "trial " << trial << ": " << error.toStdString();
        const QString dump = DumpTree(loaded);
        ASSERT_TRUE(dump == dumpA || dump == dumpB) << "trial " << trial;
        sawA += dump == dumpA;
        sawB += dump == dumpB;
    }
    // The kills landed at different points of the save cycle.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}
