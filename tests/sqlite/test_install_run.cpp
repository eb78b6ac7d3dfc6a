// The install run on the demo site: the whole sample package, the matter type
// file, and a package that lacks a list file.
#include "DemoFixture.h"

#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"

#include <QDir>
#include <QFile>

namespace {

// Gives the install-run tests one demo database and the folder its documents go to. A test calls
// connectTo first, changes the package files or rows it needs, runs installPackage on the shared
// context, and then compares the database, the copied documents and what the user was shown.
class InstallRunTest : public DemoFixture {
protected:
    // The stored folder depends on the database, so it is set here; until this has run, `stored`
    // is empty and a DOC_PATH built from it would be wrong.
    void connectTo(const QString &database)
    {
        connectQuietly(database);
        stored = storedFolder(database);
    }

    // Looks only under PROB, the package's matter type, so a template of the same name under FAM
    // or CONV is not mistaken for the new one. The result is empty when there is no such row.
    QString idOf(const QString &name)
    {
        return value("SELECT IDSEQ FROM dcTemplates WHERE MATT_TYPE = 'PROB' AND NAME = " + QuotedStr(name));
    }

    QString stored;
};

// What one template of the sample package must look like once installed. The merge fields are
// listed alphabetically because the query they are compared with orders by MERGE_NAME.
struct PackageTemplate {
    QString name, type, extension;
    QStringList mergeFields;
};

const QList<PackageTemplate> kSampleTemplates{
    {"Letter to Executor", "Letter", "doc", {"Deceased Name", "Executor Name"}},
    {"Application for Probate", "Court Form", "doc", {"Date of Death", "Deceased Name"}},
    {"Letter to Client", "Letter", "doc", {"Client's Name"}},
    {"Schedule of Assets", "Estate Schedule", "xls", {"Estate Value"}},
};

// One demo database and what differs there: how many prompts appear, which profile links the
// replacement inherits, and how the type is spelled.
struct SiteCase {
    const char *label;
    QString database;
    QStringList prompts;  // the replace prompts the run shows
    QStringList newLinks; // of the new "Letter to Client"; %1 is its IDSEQ
    QString letterType;   // dcTypes' spelling of "Letter"
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const SiteCase &c, std::ostream *os)
{
    *os << c.label;
}

class WholePackageTest : public InstallRunTest, public ::testing::WithParamInterface<SiteCase> {};

// Runs the full package once per site, then checks the messages, the four templates with their
// documents, the side tables and the type spellings.
TEST_P(WholePackageTest, InstallsEverything)
{
    const SiteCase &c = GetParam();
    connectTo(c.database);
    // Markers of an earlier export, and types that differ from dcTypes in case only or not at all.
    rows("UPDATE dcTemplateMergeFields SET merge_temp = dcTemplates_IDSEQ");
    // Both rows are under LIT and not in the package, so a changed TYPE afterwards shows that the
    // run also adjusts templates it did not install.
    rows("INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE) VALUES ('MEMO', 'Shouting Memo', 'LIT')");
    rows("INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE) VALUES ('Unlisted', 'Odd One', 'LIT')");
    ui.answers = {Ui::Answer::Yes};

    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    // The loop below walks only the expected prompts, so an extra one would show up in this count
    // alone.
    EXPECT_EQ(ui.log.filter("yesnoall: ").size(), c.prompts.size());
    for (int i = 0; i < c.prompts.size(); ++i)
        EXPECT_TRUE(ui.log.filter("yesnoall: ").value(i).contains(c.prompts[i]));
    EXPECT_EQ(ui.lastResult(), "Import Complete.");
    // Where a template was replaced, the box names the backup of it; every
    // run keeps its undo record there.
    const QStringList backups = QDir(programFolder() + "/Backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // An assertion, because first() on an empty list is undefined.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(ui.log.last(),
              "inform: Import Complete" +
                  (c.prompts.isEmpty() ? QString() : backupLine(programFolder() + "/Backups/" + backups.first())));
    EXPECT_EQ(value("SELECT DESCRIPTION FROM MatterTypes WHERE MATT_TYPE = 'PROB'"), "Probate");

    for (const PackageTemplate &t : kSampleTemplates) {
        SCOPED_TRACE(t.name.toStdString());
        const QString id = idOf(t.name);
        // The id is pasted into the SQL below, so an empty one has to end the test here.
        ASSERT_FALSE(id.isEmpty());
        const QString docPath = stored + id + "." + t.extension;
        // Only "Letter" is spelled differently between the sites: DB3 expects LETTER, while "Court
        // Form" and "Estate Schedule" are the same in both.
        const QString expectedType = t.type == "Letter" ? c.letterType : t.type;
        EXPECT_EQ(value("SELECT TYPE, DOC_PATH FROM dcTemplates WHERE IDSEQ = " + id), expectedType + "|" + docPath);
        EXPECT_EQ(rows("SELECT MERGE_NAME FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ = " + id +
                       " ORDER BY MERGE_NAME"),
                  t.mergeFields);
        // Checked for content first, since two empty reads would compare as equal.
        const QByteArray copy = readFile(site.docRoot + nativePath(docPath));
        EXPECT_FALSE(copy.isEmpty());
        EXPECT_EQ(copy, readFile(dataFolder() + "/Templates/PROB/" + t.name + "." + t.extension));
    }
    // Counts over all matter types: on DB1 the replaced templates must be gone, not merely joined
    // by the new one.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = 'Letter to Client'"), "1");
    const QString letterId = idOf("Letter to Client");
    QStringList links;
    for (const QString &link : c.newLinks)
        links << link.arg(letterId);
    EXPECT_EQ(rows("SELECT * FROM ProfTemplates WHERE IDSEQ = " + letterId), links);

    // The markers set before the run were not null, so zero here means the old ones were cleared
    // as well as those of the new fields.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplateMergeFields WHERE merge_temp IS NOT NULL"), "0");
    EXPECT_EQ(value("SELECT UDF_LABEL_1 FROM MatterUDFTemplate WHERE UDF_NAME = 'Probate UDF'"), "Deceased");
    EXPECT_EQ(value("SELECT UDF_TEXT_01 FROM FileCalcLabel WHERE TYPE = 'Probate Calc'"), "Gross estate");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTypes WHERE TYPE IN ('Court Form', 'Estate Schedule')"), "2");
    EXPECT_EQ(value("SELECT TYPE FROM dcTemplates WHERE NAME = 'Shouting Memo'"), "Memo");
    EXPECT_EQ(value("SELECT TYPE FROM dcTemplates WHERE NAME = 'Odd One'"), "Unlisted");
    // The join matches by the columns' own collation and COLLATE BINARY then compares letter for
    // letter, so this counts templates whose type is in dcTypes but spelled otherwise.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates t JOIN dcTypes y ON t.TYPE = y.TYPE "
                    "WHERE t.TYPE <> y.TYPE COLLATE BINARY"),
              "0");
}

// DB1 already has a "Letter to Client" under other matter types, which gives one prompt and a
// FAMILY link to carry over. DB3 has none, so it expects no prompt and no links.
INSTANTIATE_TEST_SUITE_P(Sites, WholePackageTest,
                         ::testing::Values(SiteCase{"DB1",
                                                    "DB1",
                                                    {"Template with same Name found.\rDocument: Letter to Client\r"},
                                                    {"FAMILY|%1|10"},
                                                    "Letter"},
                                           SiteCase{"DB3WithoutNodeIdOrFamlawFlag", "DB3", {}, {}, "LETTER"}),
                         caseName);

// A missing matter type file must stop the run before it sends a statement.
TEST_F(InstallRunTest, MissingMatterTypeFileRunsNothing)
{
    connectTo("DB1");
    QFile::remove(dataFolder() + "/MattType.txt");
    const QString before = databaseFingerprint();
    // Read after the fingerprint, and compared before the second one, so that statements the
    // fingerprint may send are not counted.
    const auto statements = ctx->conDestination.counters().statements;

    EXPECT_THROW(u_DocImport::installPackage(*ctx), FileError);

    EXPECT_EQ(ctx->conDestination.counters().statements, statements);
    EXPECT_EQ(databaseFingerprint(), before);
}

// The first line must hold a code: an empty file, a blank line, and a line of only a space, a tab
// and a control character all count as blank, and "Probate" on the second line is not taken
// instead.
TEST_F(InstallRunTest, BlankMatterTypeRunsNothing)
{
    connectTo("DB1");
    const QString before = databaseFingerprint();
    for (const QByteArray &content :
         {QByteArray(""), QByteArray("\r\nProbate\r\n"), QByteArray(" \t\x01\r\nProbate\r\n")}) {
        SCOPED_TRACE(content.toStdString());
        writeDataFile("MattType.txt", content);
        // Cleared each round, because the whole log is compared below.
        ui.log.clear();
        const auto statements = ctx->conDestination.counters().statements;

        EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

        EXPECT_EQ(ui.log, QStringList{"inform: Matter type file not found."});
        EXPECT_EQ(ctx->conDestination.counters().statements, statements);
    }
    EXPECT_EQ(databaseFingerprint(), before);
}

// Without a second line the description stays empty, giving "WILL|". A code that exists keeps its
// description: FAM stays "Family Law" although the file says "Another Text".
TEST_F(InstallRunTest, OneLineFileAndExistingMatterType)
{
    connectTo("DB1");
    for (const auto &[content, expected] :
         {std::pair<QByteArray, QString>{"WILL\r\n", "WILL|"}, {"FAM\r\nAnother Text\r\n", "FAM|Family Law"}}) {
        SCOPED_TRACE(content.toStdString());
        writeDataFile("MattType.txt", content);

        EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

        const QString code = expected.section('|', 0, 0);
        // Comparing the full list also shows that no second row was added for the code.
        EXPECT_EQ(rows("SELECT * FROM MatterTypes WHERE MATT_TYPE = " + QuotedStr(code)), QStringList{expected});
    }
}

class MissingListFileTest : public InstallRunTest, public ::testing::WithParamInterface<const char *> {};

// Each list file is needed: without it the run ends in SilentAbort, reports the file by name, and
// shows neither a prompt nor a closing box.
TEST_P(MissingListFileTest, AbortsSilentlyBeforeInstalling)
{
    connectTo("DB1");
    rows("UPDATE dcTemplateMergeFields SET merge_temp = 1");
    QFile::remove(dataFolder() + "/" + GetParam());

    EXPECT_THROW(u_DocImport::installPackage(*ctx), SilentAbort);

    EXPECT_EQ(ui.results.mid(ui.results.size() - 2),
              QStringList({QStringLiteral("Not Found: Data\\%1...").arg(GetParam()), "Import Aborted."}));
    EXPECT_TRUE(ui.log.filter("inform: ").isEmpty());
    EXPECT_TRUE(ui.log.filter("yesnoall: ").isEmpty());
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), "0");
    // The steps before it stay done.
    EXPECT_EQ(value("SELECT DESCRIPTION FROM MatterTypes WHERE MATT_TYPE = 'PROB'"), "Probate");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplateMergeFields WHERE merge_temp IS NOT NULL"), "0");
}

// GoogleTest allows no dot in a test name, so "dcTemplates.csv" becomes "dcTemplatescsv".
INSTANTIATE_TEST_SUITE_P(Files, MissingListFileTest, ::testing::Values("dcTemplates.csv", "dcTemplateMergeFields.csv"),
                         [](const auto &info) { return QString(info.param).remove('.').toStdString(); });

// The two problems end differently: template 101 is installed although its document is missing,
// while 102 is not installed at all because its path climbs out of the Data folder.
TEST_F(InstallRunTest, MissingAndRefusedDocumentsAreCountedInTheEndMessage)
{
    connectTo("DB3");
    QFile::remove(dataFolder() + "/Templates/PROB/Letter to Executor.doc");
    writeDataFile("dcTemplates.csv",
                  "\"101\",\"Letter\",\"Letter to Executor\",\"1\",\"0\",,\"PROB\","
                  "\"\\Data\\Templates\\PROB\\Letter to Executor.doc\",\"doc\",\"101\",\"0\",\"0\"\r\n"
                  "\"102\",\"Letter\",\"Stolen\",\"1\",\"0\",,\"PROB\",\"\\Data\\..\\..\\secret.doc\",\"doc\","
                  "\"102\",\"0\",\"0\"\r\n");

    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    EXPECT_EQ(ui.lastResult(), "Import Complete.");
    EXPECT_EQ(ui.log.last(), "inform: Import Complete\rDocuments not found in the package: 1 (those templates were "
                             "installed without their document).\rTemplates not installed because their document "
                             "was refused: 1.");
    EXPECT_FALSE(idOf("Letter to Executor").isEmpty());
    EXPECT_TRUE(idOf("Stolen").isEmpty());
}

} // namespace
