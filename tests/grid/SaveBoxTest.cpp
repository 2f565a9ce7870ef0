// The save boxes' one rule: each kind of file starts in the folder the last one of its kind went
// to (kept in the settings, a folder since removed forgotten), else the documents folder, with a
// name that is never empty.

#include "grid/SaveBox.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace hvtest;

TEST(SaveBox, EachKindStartsInItsLastFolderElseTheDocuments)
{
    TScopedSaveBoxHome home;
    const QString pdfs = home.Folder(QStringLiteral("pdfs"));
    TSaveBox pdf;
    pdf.Kind = TFileKind::Pdf;
    pdf.Title = QStringLiteral("Save PDF file...");
    pdf.Filters = QStringList{QStringLiteral("Portable Document Files (*.pdf)")};

    // Nothing remembered: the documents, and a name even for none.
    TSaveBoxSeen seen;
    AnswerNextSaveBox(seen, pdfs + QStringLiteral("/March.pdf"));
    EXPECT_EQ(AskSaveFile(nullptr, pdf), pdfs + QStringLiteral("/March.pdf"));
    ASSERT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Title, pdf.Title);
    EXPECT_EQ(seen.Folder, home.Documents());
    EXPECT_EQ(seen.Name, QStringLiteral("Untitled.pdf"));

    // The next PDF box starts where that one went, with the name offered; another kind not.
    pdf.ProposedName = QStringLiteral("/elsewhere/Invoice 7 (Acme)");
    seen = {};
    AnswerNextSaveBox(seen, QString());
    EXPECT_EQ(AskSaveFile(nullptr, pdf), QString()) << "cancelled";
    EXPECT_EQ(seen.Folder, pdfs);
    EXPECT_EQ(seen.Name, QStringLiteral("Invoice 7 (Acme).pdf"));
    EXPECT_EQ(SaveBoxFolder(TFileKind::Pdf), pdfs) << "a cancelled box changes nothing";
    EXPECT_EQ(SaveBoxFolder(TFileKind::Export), home.Documents());

    // Several filters: the chosen one's place comes back, and the name keeps its extension.
    TSaveBox clients;
    clients.Kind = TFileKind::Clients;
    clients.Filters = QStringList{QStringLiteral("Comma separated values (*.csv)"),
                                  QStringLiteral("Detailed csv file (*.csv)")};
    clients.ProposedName = QStringLiteral("Clients");
    EXPECT_EQ(SaveBoxProposedName(clients), QStringLiteral("Clients.csv"));
    const QString exports = home.Folder(QStringLiteral("exports"));
    int entry = 0;
    seen = {};
    AnswerNextSaveBox(seen, exports + QStringLiteral("/all"), 2);
    EXPECT_EQ(AskSaveFile(nullptr, clients, &entry), exports + QStringLiteral("/all.csv"));
    EXPECT_EQ(entry, 2);
    EXPECT_EQ(SaveBoxFolder(TFileKind::Clients), exports);
    EXPECT_EQ(SaveBoxFolder(TFileKind::Pdf), pdfs);

    // A remembered folder that is gone: the documents again.
    ASSERT_TRUE(QDir(pdfs).removeRecursively());
    EXPECT_EQ(SaveBoxFolder(TFileKind::Pdf), home.Documents());
}
