// Backups of what an install replaces, on the demo site: what the backup
// holds, that installing it puts the database back as it was, and that a
// failing save or a failing replacement leaves the backup holding exactly
// what was replaced.
#include "DemoFixture.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

void writeFileTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

const QString kFolder = QStringLiteral("DB1-20260102-030405");

class BackupTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        ctx->records.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
        connectQuietly("DB1");
        letterId = templateId("Letter to Client", "FAM");
        affidavitId = templateId("Affidavit", "FAM");
        ASSERT_FALSE(letterId.isEmpty() || affidavitId.isEmpty());
    }

    // The two FAM templates of DB1 the family package replaces.
    QString letterId;
    QString affidavitId;

    QString backupFolder() const { return programFolder() + "/Backups/" + kFolder; }
    QStringList backupLines(const QString &file) const { return packageLines(readFile(backupFolder() + "/" + file)); }

    // A package of matter type FAM that replaces two FAM templates of DB1 and
    // overwrites its UDF and calculation templates.
    void writeFamilyPackage()
    {
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(dataFolder() + "/Templates/FAM");
        writeDataFile("MattType.txt", "FAM\r\nFamily Law\r\n");
        writeDataFile("dcTemplates.csv",
                      "\"901\",\"Letter\",\"Letter to Client\",\"0\",\"1\",,\"FAM\","
                      "\"\\Data\\Templates\\FAM\\Letter to Client.doc\",\"doc\",\"901\",\"0\",\"1\"\r\n"
                      "\"902\",\"Court Form\",\"Affidavit\",\"0\",\"1\",,\"FAM\","
                      "\"\\Data\\Templates\\FAM\\Affidavit.doc\",\"doc\",\"902\",\"0\",\"1\"\r\n");
        writeDataFile("dcTemplateMergeFields.csv", "\"901\",\"Family Name\",\"Matter\",,\"FAMILY_NAME\",,\"901\"\r\n");
        writeDataFile("Templates/FAM/Letter to Client.doc", "new letter");
        writeDataFile("Templates/FAM/Affidavit.doc", "new affidavit");
        writeDataFile("MatterUDFTemplate.csv",
                      udfTemplateHeaderNames().join(',').toLatin1() + "\r\nFamily UDF,Applicant,Respondent\r\n");
        writeDataFile("MatterCalcTemplate.csv",
                      calcTemplateColumns().join(", ").toLatin1() + "\r\nProperty Settlement,Combined pool\r\n");
    }

    void answerYes(int count)
    {
        for (int i = 0; i < count; ++i)
            ui.answers.push_back(Ui::Answer::Yes);
    }

    // What installing a package can carry, with templates named by name and
    // matter type instead of IDSEQ and path. A package carries neither the
    // export tick nor NULL apart from the empty text or 0, a blank UDF label
    // comes back as its default caption, and every install gives all
    // template types the spelling of dcTypes: those are folded here.
    QStringList practiceState()
    {
        QStringList state;
        for (const QString &row : rows(
                 "SELECT LOWER(TYPE), NAME, MERGE, GENERAL, MATT_TYPE, DOC_EXTENSION, FAMLAW_FLAG, TX_MERGE, MERGE_ID, "
                 "doc_temp, IFNULL(DELETED_TEMPLATE, 0), DOC_PATH FROM dcTemplates")) {
            QStringList fields = row.split('|');
            const QString docPath = fields.takeLast();
            fields << QString::fromLatin1(readFile(site.docRoot + nativePath(docPath)));
            state << "template " + fields.join('|');
        }
        for (const QString &row :
             rows("SELECT t.NAME, t.MATT_TYPE, f.MERGE_NAME, f.TABLE_NAME, f.TP_TYPE, f.FIELD_NAME, f.AND_OR, "
                  "f.merge_temp FROM dcTemplateMergeFields f JOIN dcTemplates t ON t.IDSEQ = f.dcTemplates_IDSEQ"))
            state << "field " + QString(row).replace("<null>", "");
        for (const QString &row : rows("SELECT t.NAME, t.MATT_TYPE, p.PROF_TYPE, p.NODE_ID FROM ProfTemplates p "
                                       "JOIN dcTemplates t ON t.IDSEQ = p.IDSEQ"))
            state << "link " + row;
        for (const QString &row : rows("SELECT * FROM MatterUDFTemplate")) {
            QStringList fields = row.split('|');
            for (int i = 1; i < fields.size(); ++i) {
                if (fields[i] == "<null>" || fields[i] == udfTemplateHeaderNames().at(i))
                    fields[i].clear();
            }
            state << "udf " + fields.join('|');
        }
        for (const QString &row : rows("SELECT * FROM FileCalcLabel"))
            state << "calc " + QString(row).replace("<null>", "");
        for (const char *table : {"MatterTypes", "dcTypes", "tpType", "SystemControl"}) {
            for (const QString &row : rows(QString("SELECT * FROM %1").arg(table)))
                state << QString(table) + " " + row;
        }
        state.sort();
        return state;
    }
};

TEST_F(BackupTest, InstallingTheBackupPutsBackWhatWasReplaced)
{
    writeFamilyPackage();
    const QStringList before = practiceState();
    answerYes(4);
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));
    ASSERT_EQ(ui.log.filter("inform: ").size(), 1);
    EXPECT_EQ(ui.log.filter("inform: ").first(), "inform: Import Complete" + backupLine(backupFolder()));
    ASSERT_NE(practiceState(), before);

    QDir(dataFolder()).removeRecursively();
    copyFolder(backupFolder(), dataFolder());
    ui.log.clear();
    answerYes(4);
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    EXPECT_EQ(ui.log.filter("yesno").size(), 4) << ui.log.join('\n').toStdString();
    EXPECT_EQ(practiceState(), before);
}

TEST_F(BackupTest, HoldsTheReplacedTemplatesInThePackageFormat)
{
    const QByteArray letter = readFile(site.docRoot + "/DB1/Templates/FAM/Letter to Client.doc");
    const QByteArray conveyancing = readFile(site.docRoot + "/DB1/2024/3/Templates/6.doc");
    const QString conveyancingId = templateId("Letter to Client", "CONV");
    ASSERT_FALSE(conveyancingId.isEmpty());
    ui.answers = {Ui::Answer::Yes};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    // Letter to Client of FAM and of CONV gave way to the one of PROB.
    EXPECT_EQ(backupLines("MattType.txt"), QStringList({"PROB", "Probate"}));
    EXPECT_EQ(backupLines("dcTemplates.csv"),
              QStringList({QString("\"%1\",\"Letter\",\"Letter to Client\",\"1\",\"0\",,\"FAM\","
                                   "\"\\Data\\Templates\\FAM\\Letter to Client.doc\",\"doc\",\"%1\",\"1\",\"0\"")
                               .arg(letterId),
                           QString("\"%1\",\"letter\",\"Letter to Client\",\"1\",\"0\",,\"CONV\","
                                   "\"\\Data\\Templates\\CONV\\Letter to Client.doc\",\"doc\",\"%1\",\"0\",\"0\"")
                               .arg(conveyancingId)}));
    EXPECT_EQ(
        backupLines("dcTemplateMergeFields.csv"),
        QStringList(
            {QString("\"%1\",\"Client Name\",\"Contacts\",\"Client\",\"FULL_NAME\",,\"%1\"").arg(letterId),
             QString("\"%1\",\"Client Address\",\"Contacts\",\"Client\",\"ADDRESS\",,\"%1\"").arg(letterId),
             QString("\"%1\",\"Matter No\",\"Matter\",,\"MATTER_NO\",,\"%1\"").arg(letterId),
             QString("\"%1\",\"Client Name\",\"Contacts\",\"Client\",\"FULL_NAME\",,\"%1\"").arg(conveyancingId)}));
    EXPECT_EQ(readFile(backupFolder() + "/Templates/FAM/Letter to Client.doc"), letter);
    EXPECT_EQ(readFile(backupFolder() + "/Templates/CONV/Letter to Client.doc"), conveyancing);
    // The sample's UDF and calculation templates are new: nothing of them to keep.
    EXPECT_FALSE(QFile::exists(backupFolder() + "/MatterUDFTemplate.csv"));
    EXPECT_FALSE(QFile::exists(backupFolder() + "/MatterCalcTemplate.csv"));
}

struct QuietCase {
    const char *label;
    bool backups;
    std::deque<Ui::Answer> answers;
};
void PrintTo(const QuietCase &c, std::ostream *os)
{
    *os << c.label;
}

class NoBackupTest : public BackupTest, public ::testing::WithParamInterface<QuietCase> {};

// Nothing replaced: the folder holds only the undo record, if anything.
TEST_P(NoBackupTest, MakesNoPackageAndChangesNoMessage)
{
    ctx->records.backups = GetParam().backups;
    ui.answers = GetParam().answers;
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              GetParam().backups ? QStringList{"undo.jsonl"} : QStringList());
    EXPECT_EQ(ui.log.filter("inform: "), QStringList({"inform: Import Complete"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoBackupTest,
                         ::testing::Values(QuietCase{"NothingReplaced", true, {Ui::Answer::No}},
                                           QuietCase{"BackupsOff", false, {Ui::Answer::Yes}}),
                         caseName);

// A save that fails leaves its template in place and the backup without a
// trace of it; the install goes on with the next template.
struct SaveFaultCase {
    const char *label;
    QString failWrite;     // part of the path whose write fails
    QString failCreateDir; // part of the folder whose creation fails
    QString unreadable;    // part of the path whose read fails
    qint64 spaceLeft;      // bytes the disk takes beyond Affidavit's document, or -1
    int unsaved;           // 1: Letter to Client; 2: Affidavit too
};
void PrintTo(const SaveFaultCase &c, std::ostream *os)
{
    *os << c.label;
}

class SaveFaultTest : public BackupTest, public ::testing::WithParamInterface<SaveFaultCase> {};

TEST_P(SaveFaultTest, LeavesTheTemplateInPlaceAndGoesOn)
{
    const SaveFaultCase &c = GetParam();
    const QStringList unsaved =
        c.unsaved == 1 ? QStringList{"Letter to Client"} : QStringList{"Affidavit", "Letter to Client"};
    writeFamilyPackage();
    // Affidavit is saved and replaced first; the fault strikes Letter to Client.
    writeDataFile("dcTemplates.csv", readFile(dataFolder() + "/dcTemplates.csv").replace("\"902\"", "\"900\""));
    QFile::remove(dataFolder() + "/MatterUDFTemplate.csv");
    QFile::remove(dataFolder() + "/MatterCalcTemplate.csv");
    const QStringList oldRows =
        rows("SELECT * FROM dcTemplates WHERE IDSEQ IN (" + letterId + ", " + affidavitId + ")");
    const QString letterPath = site.docRoot + "/DB1/Templates/FAM/Letter to Client.doc";
    const QByteArray letter = readFile(letterPath);
    answerYes(2);
    fs.failWrite = c.failWrite;
    fs.failCreateDir = c.failCreateDir;
    fs.unreadable = c.unreadable;
    if (c.spaceLeft >= 0)
        fs.spaceLeft = readFile(site.docRoot + "/DB1/Templates/FAM/Affidavit.doc").size() + c.spaceLeft;

    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    fs.active = false;
    EXPECT_EQ(readFile(letterPath), letter);
    for (const QString &name : unsaved) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(rows("SELECT * FROM dcTemplates WHERE MATT_TYPE = 'FAM' AND NAME = " + QuotedStr(name)),
                  oldRows.filter("|" + name + "|"));
        EXPECT_EQ(
            ui.results.filter("Template not replaced: " + name + " (it could not be saved to the backup: ").size(), 1);
    }
    ASSERT_EQ(ui.log.filter("inform: ").size(), 1);
    const QString box = ui.log.filter("inform: ").first();
    EXPECT_TRUE(box.endsWith(
        QString("\rTemplates not replaced because they could not be saved to the backup: %1.").arg(c.unsaved)))
        << box.toStdString();
    if (c.unsaved == 2) {
        EXPECT_FALSE(box.contains("Backup of the replaced templates"));
        EXPECT_FALSE(QFile::exists(backupFolder()));
        return;
    }
    // Affidavit was replaced: the backup holds it and nothing else.
    EXPECT_TRUE(box.contains("Backup of the replaced templates"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = 'Affidavit' AND IDSEQ <> " + affidavitId), "1");
    const QStringList saved = backupLines("dcTemplates.csv");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith("\"" + affidavitId + "\",\"Court Form\",\"Affidavit\""))
        << saved.first().toStdString();
    EXPECT_EQ(backupLines("dcTemplateMergeFields.csv").filter("\"" + letterId + "\",").size(), 0);
    EXPECT_FALSE(QFile::exists(backupFolder() + "/Templates/FAM/Letter to Client.doc"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(SaveFaultCase{"DocumentCopy", "Backups/" + kFolder + "/Templates/FAM/Letter", {}, {}, -1, 1},
                      SaveFaultCase{"DocumentUnreadable", {}, {}, "DB1/Templates/FAM/Letter to Client.doc", -1, 1},
                      // Affidavit fits with its journal and undo lines; of Letter to Client only the document.
                      SaveFaultCase{"DiskFull", {}, {}, {}, 2500, 1},
                      SaveFaultCase{"UnwritableFolder", {}, "Backups", {}, -1, 2}),
    caseName);

// A replacement that fails after its save takes the save back out: a run
// that stops halfway leaves a backup of exactly what it replaced.
TEST_F(BackupTest, RunStoppedHalfwayLeavesABackupOfWhatWasReplaced)
{
    writeFamilyPackage();
    QFile::remove(dataFolder() + "/MatterUDFTemplate.csv");
    QFile::remove(dataFolder() + "/MatterCalcTemplate.csv");
    answerYes(2);
    int inserts = 0;
    ctx->conDestination.setStatementHook([&](const QString &sql) {
        if (sendsStatement(sql, "INSERT INTO dcTemplates ") && ++inserts == 2)
            throw DataAccessError("The connection was lost");
    });

    EXPECT_THROW(u_DocImport::installPackage(*ctx), DataAccessError);
    ctx->conDestination.setStatementHook({});

    // Letter to Client (901) was replaced; Affidavit (902) was not.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE IDSEQ = " + letterId), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE IDSEQ = " + affidavitId), "1");
    const QStringList saved = backupLines("dcTemplates.csv");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith("\"" + letterId + "\",\"Letter\",\"Letter to Client\""))
        << saved.first().toStdString();
    EXPECT_EQ(backupLines("dcTemplateMergeFields.csv").size(), 3);
    EXPECT_TRUE(QFile::exists(backupFolder() + "/Templates/FAM/Letter to Client.doc"));
    EXPECT_FALSE(QFile::exists(backupFolder() + "/Templates/FAM/Affidavit.doc"));
}

// A template the run installed and then replaces again is not saved: the
// backup keeps what was there before the run. A second run in the same
// second gets a folder of its own.
TEST_F(BackupTest, KeepsWhatWasThereBeforeTheRun)
{
    writeFamilyPackage();
    QFile::remove(dataFolder() + "/MatterUDFTemplate.csv");
    QFile::remove(dataFolder() + "/MatterCalcTemplate.csv");
    writeDataFile("dcTemplates.csv",
                  readFile(dataFolder() + "/dcTemplates.csv").replace("Affidavit", "Letter to Client"));
    answerYes(2);
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));
    const QStringList saved = backupLines("dcTemplates.csv");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().startsWith("\"" + letterId + "\",")) << saved.first().toStdString();

    answerYes(2);
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));
    EXPECT_EQ(packageLines(readFile(backupFolder() + "-2/dcTemplates.csv")).size(), 1);
    EXPECT_EQ(backupLines("dcTemplates.csv"), saved);
}

// Another run made the folder of this second's name first: this run takes
// the next name and leaves the other run's files alone.
TEST_F(BackupTest, AFolderOfTheSameNameBelongsToAnotherRun)
{
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    writeFileTo(backupFolder() + "/dcTemplates.csv", "theirs");
    ui.answers = {Ui::Answer::Yes};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"dcTemplates.csv"});
    EXPECT_EQ(readFile(backupFolder() + "/dcTemplates.csv"), "theirs");
    EXPECT_EQ(packageLines(readFile(backupFolder() + "-2/dcTemplates.csv")).size(), 2);
    EXPECT_EQ(ui.log.filter("inform: "), QStringList{"inform: Import Complete" + backupLine(backupFolder() + "-2")});
}

// Backups may lead to another disk: the messages and the audit log name the
// folder where the files went.
TEST_F(BackupTest, ALinkedBackupsFolderIsNamedWhereTheFilesWent)
{
    const QString disk = QFileInfo(m_dir.path()).canonicalFilePath() + "/bigdisk";
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QFile::link(disk, programFolder() + "/Backups"));
    ui.answers = {Ui::Answer::Yes};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    const QString real = disk + "/" + kFolder;
    EXPECT_EQ(packageLines(readFile(real + "/dcTemplates.csv")).size(), 2);
    EXPECT_EQ(ui.log.filter("inform: "), QStringList{"inform: Import Complete" + backupLine(real)});
    const QList<QByteArray> log = readFile(programFolder() + "/Logs/tandrix-importer.log").trimmed().split('\n');
    EXPECT_EQ(QJsonDocument::fromJson(log.last()).object().value("backup").toString(), real);
}

// Backups and Logs go beside the program where that can be written, else to
// the user's state folder; where neither can, nothing is replaced and the
// messages name both places. Permissions stop nothing here: the probe says
// which folders can be written.
struct OwnFolderCase {
    const char *label;
    bool besideWritable;
    bool stateWritable;
    const char *xdgStateHome; // null: unset; "@" stands for the test's folder
    const char *expected;     // the folder holding Backups and Logs, under the test's folder; null: none
};
void PrintTo(const OwnFolderCase &c, std::ostream *os)
{
    *os << c.label;
}

class OwnFolderTest : public BackupTest, public ::testing::WithParamInterface<OwnFolderCase> {};

TEST_P(OwnFolderTest, BackupsAndLogsGoWhereTheyCanBeWritten)
{
    const OwnFolderCase &c = GetParam();
    const QString root = QDir::toNativeSeparators(m_dir.path());
    const ScopedEnvironment home("HOME", QFile::encodeName(root + "/home"));
    const ScopedEnvironment stateHome("XDG_STATE_HOME",
                                      c.xdgStateHome ? QFile::encodeName(QString(c.xdgStateHome).replace("@", root))
                                                     : QByteArray());
    const QString beside = QDir::toNativeSeparators(programFolder());
    ctx->setWritableProbe([&](const QString &folder) {
        return folder.startsWith(beside + QDir::separator()) ? c.besideWritable : c.stateWritable;
    });
    const QString templates = "SELECT IDSEQ, NAME, MATT_TYPE, DOC_PATH FROM dcTemplates";
    const QStringList before = rows(templates);
    ui.answers = {Ui::Answer::Yes};

    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    const QString state = root + "/xdg/tandrix-importer";
    if (!c.expected) {
        const QString tried = QString("Neither \"%1/%3\" nor \"%2/%3\" can be written.").arg(beside, state);
        const QStringList notReplaced = ui.results.filter("Template not replaced: ");
        EXPECT_FALSE(notReplaced.isEmpty());
        for (const QString &message : notReplaced)
            EXPECT_TRUE(message.endsWith("(it could not be saved to the backup: " + tried.arg("Backups") + ")."))
                << message.toStdString();
        EXPECT_EQ(ui.results.filter("The audit log could not be written: "),
                  QStringList{"The audit log could not be written: " + tried.arg("Logs")});
        // Every template is still there as it was.
        const QStringList after = rows(templates);
        for (const QString &row : before)
            EXPECT_TRUE(after.contains(row)) << row.toStdString();
        EXPECT_FALSE(QFile::exists(beside + "/Backups") || QFile::exists(state));
        return;
    }
    const QString folder = root + "/" + c.expected;
    const QString backup = folder + "/Backups/" + kFolder;
    EXPECT_EQ(packageLines(readFile(backup + "/dcTemplates.csv")).size(), 2);
    EXPECT_EQ(ui.log.filter("inform: "), QStringList{"inform: Import Complete" + backupLine(backup)});
    const QList<QByteArray> log = readFile(folder + "/Logs/tandrix-importer.log").trimmed().split('\n');
    EXPECT_EQ(QJsonDocument::fromJson(log.last()).object().value("backup").toString(), backup);
    // Nothing lands in the other place.
    for (const QString &other :
         {beside, root + "/xdg/tandrix-importer", root + "/home/.local/state/tandrix-importer"}) {
        if (other != folder) {
            EXPECT_FALSE(QFile::exists(other + "/Backups") || QFile::exists(other + "/Logs")) << other.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, OwnFolderTest,
    ::testing::Values(OwnFolderCase{"BesideTheProgram", true, true, "@/xdg", "program"},
                      OwnFolderCase{"StateHome", false, true, "@/xdg", "xdg/tandrix-importer"},
                      OwnFolderCase{"StateHomeUnset", false, true, nullptr, "home/.local/state/tandrix-importer"},
                      // A relative XDG_STATE_HOME is ignored, as the XDG rules say.
                      OwnFolderCase{"StateHomeRelative", false, true, "xdg", "home/.local/state/tandrix-importer"},
                      OwnFolderCase{"Nowhere", false, false, "@/xdg", nullptr}),
    caseName);

} // namespace
