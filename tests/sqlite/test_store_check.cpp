// The check of a practice database against its document store: each planted
// fault gives its finding and nothing else, a clean demo site gives none, and
// the check changes nothing, not even what a killed run left.
#include "DemoFixture.h"

#include "data/PackageFormat.h"
#include "import/StoreCheck.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/records/RunJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

using Kind = StoreFinding::Kind;

// A new value needs a case in plant() and a row in PlantedFaults. The switch has no default, so a
// value without a case plants nothing, and its test then fails because there are no findings.
enum class Fault {
    DocumentDeleted,
    FolderAtDocument,
    FifoAtDocument,
    LinkOutOfStore,
    ReadFails,
    PathOutsideStore,
    StrayFile,
    Temporary,
    OrphanMergeField,
    JournalWaiting,
    HalfSwappedExport,
};

struct FaultCase {
    const char *name;
    Fault fault;
    Kind kind;
    // Compared with the end of the finding's path, so it is written with backslashes and a leading
    // one, as DOC_PATH is. Empty means the finding must have no path either.
    QString path;         // below the store; for the export, the end of the package folder's path
    QString templateName; // empty where no template is concerned
    // Set for the orphan merge field, whose 999 belongs to no template and so cannot be looked up
    // by name.
    int templateId = 0;   // checked where not 0
};
// GoogleTest finds this overload by the argument's type and uses it to show the parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

// The folder must exist already, since QFile::open makes none. A failed ASSERT leaves only this
// helper, and the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

class StoreCheckTest : public DemoFixture {
protected:
    // The connect check makes: what a killed run left stays, no staging tables.
    void connectForCheck(const QString &database = QStringLiteral("DB1"))
    {
        // Must be set before ConnectDatabase: with settle on, connecting clears away the journal
        // and the temporaries these tests plant.
        ctx->records.settle = false;
        ctx->CurrentDatabase = database;
        ConnectDatabase(*ctx, database);
        ASSERT_TRUE(ctx->conDestination.Connected()) << qPrintable(ui.lastResult());
    }

    QList<StoreFinding> check(const QString &database = QStringLiteral("DB1"))
    {
        return StoreCheck::checkDatabase(*ctx, database) + StoreCheck::checkPackageFolder(*ctx, database);
    }

    // A path below the document store, "/" separated.
    QString stored(const QString &relative) const { return site.docRoot + QLatin1Char('/') + relative; }

    // Call it after connectForCheck(): two of the faults are SQL statements and need the open
    // connection, and a journal planted now meets no further connect.
    void plant(Fault fault)
    {
        switch (fault) {
        case Fault::DocumentDeleted:
            ASSERT_TRUE(QFile::remove(stored(QStringLiteral("DB1/Templates/FAM/Affidavit.doc"))));
            break;
        case Fault::FolderAtDocument:
            // The document has to go first, as mkdir fails where the name is taken. The path is
            // then there but holds no file, which must count as unreadable and not as missing.
            ASSERT_TRUE(QFile::remove(stored(QStringLiteral("DB1/Templates/FAM/Affidavit.doc"))));
            ASSERT_TRUE(QDir().mkdir(stored(QStringLiteral("DB1/Templates/FAM/Affidavit.doc"))));
            break;
        case Fault::FifoAtDocument:
            ASSERT_TRUE(QFile::remove(stored(QStringLiteral("DB1/2023/5/Templates/7.doc"))));
            // Opening a FIFO for reading blocks until something opens it for writing. A check that
            // opened whatever lies at the path would hang here, so it has to look at the kind of
            // entry first.
            ASSERT_EQ(::mkfifo(QFile::encodeName(stored(QStringLiteral("DB1/2023/5/Templates/7.doc"))), 0600), 0);
            break;
        case Fault::LinkOutOfStore:
            // The target exists and can be read, so the link is not a broken one: what is wrong is
            // that it leads out of the store.
            writeFile(m_dir.filePath(QStringLiteral("outside.doc")), "not the practice's");
            ASSERT_TRUE(QFile::remove(stored(QStringLiteral("DB1/2024/3/Templates/5.doc"))));
            ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("outside.doc")),
                                    stored(QStringLiteral("DB1/2024/3/Templates/5.doc"))));
            break;
        case Fault::ReadFails:
            // The document stays whole on disk and only reading it fails. The value is a part of
            // the path, here matching DB1/2023/5/Templates/7.doc.
            fs.unreadable = QStringLiteral("Templates/7.doc");
            break;
        // The row ends up holding \..\outside.doc, one level above the store. The template's real
        // document stays where it was and must not turn up as a stray file, since a finding of a
        // second kind fails the test.
        case Fault::PathOutsideStore:
            // The only template of its folder, so the folder is no longer looked in.
            RunSQL(*ctx,
                   QStringLiteral("UPDATE dcTemplates SET DOC_PATH = '\\..\\outside.doc' WHERE NAME = 'Old Letter'"));
            break;
        case Fault::StrayFile:
            writeFile(stored(QStringLiteral("DB1/Templates/FAM/Notes.txt")), "a stray");
            break;
        case Fault::Temporary:
            // Like Notes.txt this is a file no template names, but it must come out as Temporary
            // and not as StrayFile.
            writeFile(stored(QStringLiteral("DB1/2024/3/Templates/.~tdx0a1b2c3d.tmp")), "half");
            break;
        case Fault::OrphanMergeField:
            RunSQL(
                *ctx,
                QStringLiteral(
                    "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME) VALUES (999, 'Client Name')"));
            break;
        case Fault::JournalWaiting:
            writeFile(RunJournal::file(*ctx, QStringLiteral("DB1")), "{\"done\":1}\n");
            break;
        case Fault::HalfSwappedExport:
            // Leaves the finished new folder waiting and none under the final name. The expected
            // path ends in "Data", so at least one finding must name the final folder; one at
            // "Data~ready" alone does not match.
            ASSERT_TRUE(QDir().rename(dataFolder(), dataFolder() + QStringLiteral("~ready")));
            break;
        }
    }

    // Every file, folder and link below the folder, with what each holds.
    static QStringList treeBelow(const QString &folder)
    {
        QStringList entries;
        // Hidden is needed for the journal and the temporaries, whose names begin with a dot, and
        // System for FIFOs and broken links. Links are listed but not followed.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QString entry = info.filePath();
            // Asked before isFile(), which follows a link and would record the target's bytes
            // instead of where the link points.
            if (info.isSymLink())
                entry += QStringLiteral(" -> ") + info.symLinkTarget();
            else if (info.isFile())
                entry += QLatin1Char(' ') + QString::fromLatin1(readFile(info.filePath()).toHex());
            entries << entry;
        }
        // QDirIterator promises no order, and the lists are compared whole.
        entries.sort();
        return entries;
    }
};

class StoreFaultTest : public StoreCheckTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(StoreFaultTest, GivesItsFindingAndNoOther)
{
    const FaultCase &c = GetParam();
    connectForCheck();
    plant(c.fault);
    const QList<StoreFinding> findings = check();
    ASSERT_FALSE(findings.isEmpty());
    bool found = false;
    for (const StoreFinding &f : findings) {
        EXPECT_EQ(f.kind, c.kind) << qPrintable(StoreCheck::kindText(f.kind)) << " " << qPrintable(f.path);
        EXPECT_EQ(f.database, QStringLiteral("DB1"));
        // The empty path needs its own test because every string ends with an empty one. Findings
        // elsewhere are skipped only after their kind and database were checked, which lets the
        // half-swapped export report both its folders.
        if (c.path.isEmpty() ? !f.path.isEmpty() : !f.path.endsWith(c.path))
            continue;
        found = true;
        EXPECT_EQ(f.templateName, c.templateName);
        if (c.templateId != 0) {
            EXPECT_EQ(f.templateId, c.templateId);
        }
        // Looking the number up keeps the demo site's IDSEQs out of the table, but the name must
        // belong to one template: "Letter to Client", which several matter types have, would not
        // do.
        if (!c.templateName.isEmpty()) {
            EXPECT_EQ(QString::number(f.templateId),
                      value(QStringLiteral("SELECT IDSEQ FROM dcTemplates WHERE NAME = '%1'").arg(c.templateName)));
        }
    }
    // Without this, findings of the right kind at the wrong path would pass.
    EXPECT_TRUE(found) << "no finding at " << qPrintable(c.path);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    PlantedFaults, StoreFaultTest,
    ::testing::Values(FaultCase{"DocumentDeleted", Fault::DocumentDeleted, Kind::MissingDocument,
                                "\\DB1\\Templates\\FAM\\Affidavit.doc", "Affidavit"},
                      FaultCase{"FolderAtDocument", Fault::FolderAtDocument, Kind::UnreadableDocument,
                                "\\DB1\\Templates\\FAM\\Affidavit.doc", "Affidavit"},
                      FaultCase{"FifoAtDocument", Fault::FifoAtDocument, Kind::UnreadableDocument,
                                "\\DB1\\2023\\5\\Templates\\7.doc", "File Note"},
                      FaultCase{"LinkOutOfTheStore", Fault::LinkOutOfStore, Kind::UnreadableDocument,
                                "\\DB1\\2024\\3\\Templates\\5.doc", "Contract of Sale"},
                      FaultCase{"ReadFails", Fault::ReadFails, Kind::UnreadableDocument,
                                "\\DB1\\2023\\5\\Templates\\7.doc", "File Note"},
                      FaultCase{"PathOutsideTheStore", Fault::PathOutsideStore, Kind::OutsideStore, "\\..\\outside.doc",
                                "Old Letter"},
                      FaultCase{"StrayFileInATemplateFolder", Fault::StrayFile, Kind::StrayFile,
                                "\\DB1\\Templates\\FAM\\Notes.txt", ""},
                      FaultCase{"TemporaryLeftByARun", Fault::Temporary, Kind::Temporary,
                                "\\DB1\\2024\\3\\Templates\\.~tdx0a1b2c3d.tmp", ""},
                      FaultCase{"OrphanMergeField", Fault::OrphanMergeField, Kind::OrphanMergeFields, "", "", 999},
                      FaultCase{"JournalWaiting", Fault::JournalWaiting, Kind::UnsettledJournal,
                                "\\DB1\\.tandrix-importer.journal", ""},
                      FaultCase{"HalfSwappedExport", Fault::HalfSwappedExport, Kind::HalfSwappedExport, "Data", ""}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST_F(StoreCheckTest, ACleanDemoSiteGivesNothing)
{
    for (const QString database : {"DB1", "DB2", "DB3"}) {
        connectForCheck(database);
        for (const StoreFinding &f : check(database))
            ADD_FAILURE() << qPrintable(database) << ": " << qPrintable(StoreCheck::kindText(f.kind)) << " "
                          << qPrintable(f.path) << " " << qPrintable(f.detail);
    }
}

// Template folders are searched one level deep: draft.doc in FAM/Old gives nothing, while the
// StrayFile case shows that a file directly in FAM does. The subfolder itself is no finding
// either.
TEST_F(StoreCheckTest, OnlyTemplateFoldersAreLookedIn)
{
    // The practice's other documents, and what lies below a template folder.
    QDir().mkpath(stored(QStringLiteral("DB1/Clients/Smith")));
    writeFile(stored(QStringLiteral("DB1/Clients/Smith/letter.doc")), "a client's letter");
    QDir().mkpath(stored(QStringLiteral("DB1/Templates/FAM/Old")));
    writeFile(stored(QStringLiteral("DB1/Templates/FAM/Old/draft.doc")), "below");
    connectForCheck();
    EXPECT_TRUE(check().isEmpty());
}

TEST_F(StoreCheckTest, ChangesNothingAndLeavesTheJournalUnsettled)
{
    // A journal a settlement would act on: it sweeps its folder of temporaries.
    const QString folder = QDir::toNativeSeparators(stored(QStringLiteral("DB1/2024/3/Templates")));
    const QString temporary = stored(QStringLiteral("DB1/2024/3/Templates/.~tdx0a1b2c3d.tmp"));
    QDir().mkpath(site.docRoot + QStringLiteral("/DB1"));
    const QString journal = QStringLiteral("%1/DB1/.tandrix-importer.journal").arg(site.docRoot);
    writeFile(journal, "{\"folder\":\"" + folder.toUtf8() + "\"}\n");
    writeFile(temporary, "half");
    writeFile(stored(QStringLiteral("DB1/Templates/FAM/Notes.txt")), "a stray");
    ASSERT_TRUE(QFile::remove(stored(QStringLiteral("DB1/Templates/FAM/Affidavit.doc"))));
    ASSERT_TRUE(QDir().rename(dataFolder(), dataFolder() + QStringLiteral("~ready")));
    connectForCheck();
    RunSQL(*ctx, QStringLiteral(
                     "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME) VALUES (999, 'Client Name')"));
    // Taken once every fault is in place, and before closing, so that the second connect is held
    // to changing nothing as well as the check.
    const QString rowsBefore = databaseFingerprint();
    const QStringList storeBefore = treeBelow(site.docRoot);
    const QStringList programBefore = treeBelow(programFolder());
    ctx->conDestination.Close();

    connectForCheck();
    // One each for the journal, the temporary, Notes.txt, the missing Affidavit.doc and the merge
    // field of 999 makes 5; the export's two folders make 7.
    EXPECT_EQ(check().size(), 7); // the export's two folders count apart

    EXPECT_EQ(databaseFingerprint(), rowsBefore);
    EXPECT_EQ(treeBelow(site.docRoot), storeBefore);
    EXPECT_EQ(treeBelow(programFolder()), programBefore);
    EXPECT_TRUE(QFile::exists(journal));
    EXPECT_TRUE(QFile::exists(temporary));

    // The connect of any other run settles it: the switch is what kept it.
    ctx->records.settle = true;
    // Shows too that the planted journal was one a settlement can read and act on; otherwise its
    // survival above would prove nothing.
    connect();
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(temporary));
}

} // namespace
