// Saves onto a device that fails part way, and onto a file that cannot grow past a few bytes:
// no such save may report success, and a file keeps its old content with nothing left beside.

#include "core/storage/TreeFiler.h"
#include "core/storage/TreeFilerXML.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

// One saving form as three calls meant to yield the same bytes: into memory, onto an open device
// and into a named file. The memory call gives the reference that the other two are held against.
struct TSaveForm
{
    const char* name;
    std::function<bool(QByteArray&, QString*)> bytes;
    std::function<bool(QIODevice&, QString*)> stream;
    std::function<bool(const QString&, QString*)> file;
};

// Googletest builds a new fixture object for each test, so both trees start out the same in every
// test here.
class TreeFilerSaveFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTreeFilerNode* list = fTree.Node(Q("Activities"));
        // Two hundred entries make each form longer than the 1000 bytes the stream test asks for,
        // so half of it is a real cut in the middle of the content.
        for (int i = 0; i < 200; ++i) {
            TTreeFilerNode* item = list->AddUnChecked(Q("Activity"), i);
            item->WriteString(Q("Description"), Q("Work item ") + QString::number(i * 7919));
            item->WriteDouble(Q("Start"), 45000.25 + i);
        }
        fElements.SetName("root");
        for (int i = 0; i < 200; ++i) {
            TXMLNode* child = fElements.Add();
            child->SetName("item");
            child->SetValue(QByteArray::number(i * 7919));
        }
    }

    // The lambdas hold a pointer to the fixture, so a form may be called only while its test
    // object lives.
    std::vector<TSaveForm> Forms()
    {
        return {
            {"XML form", [this](QByteArray& b, QString* e) { return fTree.SaveToXMLBytes(b, e); },
             [this](QIODevice& s, QString* e) { return fTree.SaveToXML(s, e); },
             [this](const QString& f, QString* e) { return fTree.SaveToXML(f, false, e); }},
            {"binary form",
             [this](QByteArray& b, QString* e) { return fTree.SaveToBinaryBytes(b, e); },
             [this](QIODevice& s, QString* e) { return fTree.SaveToBinary(s, e); },
             [this](const QString& f, QString* e) { return fTree.SaveToBinary(f, e); }},
            {"element tree",
             [this](QByteArray& b, QString* e) { return fElements.SaveToBytes(b, true, e); },
             [this](QIODevice& s, QString* e) { return fElements.SaveToStream(s, true, e); },
             [this](const QString& f, QString* e) { return fElements.SaveToFile(f, true, e); }},
        };
    }

    TTreeFilerNode fTree;
    TXMLNode fElements;
};

} // namespace

TEST_F(TreeFilerSaveFailure, StreamThatFillsUpFailsTheSave)
{
    for (const TSaveForm& form : Forms()) {
        QByteArray whole;
        ASSERT_TRUE(form.bytes(whole, nullptr)) << form.name;
        ASSERT_GT(whole.size(), 1000) << form.name;
        // No room at all, room for one byte, for half, and for all but the last byte. The last
        // case catches a save that misses the failure of its final write.
        for (const qint64 capacity : {qint64(0), qint64(1), whole.size() / 2, whole.size() - 1}) {
            hvtest::TFailingDevice device(capacity);
            QString error;
            EXPECT_FALSE(form.stream(device, &error)) << form.name << " " << capacity;
            EXPECT_EQ(error, Q("Cannot write the stream: No space left on device")) << form.name;
            // What the device took is the start of the text, nothing else.
            EXPECT_EQ(device.Data(), whole.left(capacity)) << form.name << " " << capacity;
        }
        // Exactly enough room must do: a save that needed even one byte more than the content
        // would fail here.
        hvtest::TFailingDevice roomy(whole.size());
        EXPECT_TRUE(form.stream(roomy, nullptr)) << form.name;
        EXPECT_EQ(roomy.Data(), whole) << form.name;
    }
}

TEST_F(TreeFilerSaveFailure, FileThatCannotGrowKeepsItsOldContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(Q("data"));
    for (const TSaveForm& form : Forms()) {
        hvtest::WriteFileBytes(name, QByteArray("old"));
        QByteArray whole;
        ASSERT_TRUE(form.bytes(whole, nullptr)) << form.name;
        QString error;
        bool saved = true;
        {
            // The limit is confined to this block, so that the checks after it and the second save
            // run without it.
            const hvtest::TFileSizeLimit limit(whole.size() / 2);
            saved = form.file(name, &error);
        }
        EXPECT_FALSE(saved) << form.name;
        EXPECT_FALSE(error.isEmpty()) << form.name;
        EXPECT_EQ(hvtest::ReadFileBytes(name), QByteArray("old")) << form.name;
        // Hidden files are listed too, so a temporary file left behind by the failed save would
        // show up under any name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{Q("data")})
            << form.name;

        // The same name is saved again with room to grow: the failed attempt must not stand in the
        // way of a later one, which replaces the old content entirely.
        ASSERT_TRUE(form.file(name, &error)) << form.name << ": " << error.toStdString();
        EXPECT_EQ(hvtest::ReadFileBytes(name), whole) << form.name;
    }
}
