// Installing staged templates on the demo site: conflicts and the two
// remembered choices, profile links, documents, and the faults that must
// leave a replaced template whole.
#include "DemoFixture.h"

#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"

#include <QDir>
#include <QFile>

namespace {

using Answer = Ui::Answer;

// A path as the package writes it, starting at the program folder. Templates of other names are
// staged with it too, so what is copied follows the path and not the template's name.
const QString kPackageDocument = QStringLiteral("\\Data\\Templates\\PROB\\Letter to Executor.doc");

// Shown when the name is taken only under another matter type, such as "File Note" staged for PROB
// and installed for LIT. The %1 is the staged name.
const QString kSamePrompt =
    QStringLiteral("yesnoall: Template with same Name found.\rDocument: %1\rDo you want to replace?\r(Chose All if you "
                   "want to replace all templates with same Name)");
// Shown when name and matter type both match. An All given here is remembered for this kind of
// conflict only.
const QString kSameTypePrompt =
    QStringLiteral("yesnoall: Template with same Name and Matter Type found.\rDocument: %1\rDo you want to replace?\r"
                   "(Chose All if you want to replace all templates with same Name and matter type)");

} // namespace

namespace {

// Fills the staging tables directly and runs only the template step, so a test controls exactly
// which rows are installed and needs no list files. The usual order is connectTo, stage and
// stageField, ui.answers, then install.
class InstallTest : public DemoFixture {
protected:
    void connectTo(const QString &database)
    {
        connectQuietly(database);
        stored = storedFolder(database);
    }

    // A staged template whose document is one of the sample package's.
    void stage(int docTemp, const QString &name, const QString &matterType, const QString &extension = "doc",
               int famlaw = 0)
    {
        stageWithPath(docTemp, name, matterType, kPackageDocument, extension, famlaw);
    }

    // docTemp is the key that ties staged merge fields to this template. The first arg call fills
    // %1 to %4 together; the two after it each take the lowest number left, %5 for docTemp and %6
    // for famlaw, so their order matters.
    void stageWithPath(int docTemp, const QString &name, const QString &matterType, const QString &docPath,
                       const QString &extension = "doc", int famlaw = 0)
    {
        EXPECT_SQL_OK(rows(QStringLiteral("INSERT INTO _DOCIMPTEMP_dcTemplates (TYPE, NAME, MERGE, GENERAL, MATT_TYPE, "
                                          "DOC_PATH, DOC_EXTENSION, doc_temp, FAMLAW_FLAG, TX_MERGE) VALUES ('Letter', "
                                          "%1, 1, 0, %2, %3, %4, %5, %6, 0)")
                               .arg(QuotedStr(name), QuotedStr(matterType), QuotedStr(docPath), QuotedStr(extension))
                               .arg(docTemp)
                               .arg(famlaw)));
    }

    // The key goes into both dcTemplates_IDSEQ and merge_temp: %1 stands twice in the statement
    // and one arg call fills both. A field whose key matches no staged template must not be
    // attached.
    void stageField(int docTemp, const QString &mergeName)
    {
        EXPECT_SQL_OK(rows(QStringLiteral("INSERT INTO _DOCIMPTEMP_dcTemplateMergeFields (dcTemplates_IDSEQ, "
                                          "MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR, merge_temp) VALUES "
                                          "(%1, %2, 'Matter', '', 'FIELD', '', %1)")
                               .arg(docTemp)
                               .arg(QuotedStr(mergeName))));
    }

    u_DocImport::InstallOutcome install() { return u_DocImport::InstallStagedTemplates(*ctx); }

    // merge_temp is part of each line so that "<null>" proves the staging key was cleared from the
    // installed field.
    QStringList fieldsOf(const QString &id)
    {
        return rows("SELECT MERGE_NAME, merge_temp FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ = " + id +
                    " ORDER BY MERGE_NAME");
    }
    // Selects all columns, so the shape follows the database: type, id and node on DB1, as in
    // "FAMILY|57|10", but only type and id on DB3.
    QStringList linksOf(const QString &id)
    {
        return rows("SELECT * FROM ProfTemplates WHERE IDSEQ = " + id + " ORDER BY PROF_TYPE");
    }
    // The native path of a stored DOC_PATH.
    QString document(const QString &docPath) const { return site.docRoot + nativePath(docPath); }
    QStringList prompts() const { return ui.log.filter(QStringLiteral("yesnoall: ")); }
    // The saved profile links live in a table of their own for the length of a run; this tells
    // whether it is still there afterwards.
    bool profStagingLeft()
    {
        return !value("SELECT name FROM sqlite_master WHERE name = '_DOCIMPTEMP_ProfTemplates'").isEmpty();
    }

    QString stored; // \DBn\yyyy\m\Templates\ of this month
};

// ---------------------------------------------------------------- no conflict

struct ExtensionCase {
    const char *label;
    QString extension;
    QString fileExtension; // as it appears in the file name and DOC_PATH
};
void PrintTo(const ExtensionCase &c, std::ostream *os)
{
    *os << c.label;
}

// Varies only the extension, since it ends up in SQL text, in DOC_PATH and in a file name.
class NoConflictTest : public InstallTest, public ::testing::WithParamInterface<ExtensionCase> {};

// The plain path with no name taken: a row, its path, its fields and its document, with no prompt.
TEST_P(NoConflictTest, InstallsRowPathFieldsAndDocument)
{
    connectTo("DB1");
    stage(101, "Letter to Executor", "PROB", GetParam().extension, 1);
    stageField(101, "Executor Name");
    stageField(101, "Deceased Name");
    // No template is staged under 102, so this field must not reach the installed template.
    stageField(102, "Belongs Elsewhere");
    // Taken before the install, as it predicts the IDSEQ that the next insert receives.
    const QString newId = QString::number(nextTemplateId());

    const auto outcome = install();

    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(outcome.missingDocuments, 0);
    const QString id = templateId("Letter to Executor", "PROB");
    ASSERT_EQ(id, newId);
    const QString docPath = stored + id + "." + GetParam().fileExtension;
    // DOC_EXTENSION keeps the staged text while DOC_PATH carries the form fit for a file name, and
    // doc_temp must be null again once the template is installed.
    EXPECT_EQ(value("SELECT TYPE, MERGE, GENERAL, DOC_PATH, DOC_EXTENSION, FAMLAW_FLAG, TX_MERGE, doc_temp FROM "
                    "dcTemplates WHERE IDSEQ = " +
                    id),
              "Letter|1|0|" + docPath + "|" + GetParam().extension + "|1|0|<null>");
    EXPECT_EQ(fieldsOf(id), QStringList({"Deceased Name|<null>", "Executor Name|<null>"}));
    EXPECT_TRUE(linksOf(id).isEmpty());
    EXPECT_EQ(readFile(document(docPath)), readFile(dataFolder() + "/Templates/PROB/Letter to Executor.doc"));
    // Rules out that the comparison above passed on two empty reads.
    EXPECT_FALSE(readFile(document(docPath)).isEmpty());
    EXPECT_FALSE(profStagingLeft());
}

// Both slashes would split the file name, so "d/o\c" becomes "d_o_c". A quote is kept, and must
// therefore survive being put into SQL.
INSTANTIATE_TEST_SUITE_P(Extensions, NoConflictTest,
                         ::testing::Values(ExtensionCase{"Plain", "doc", "doc"},
                                           ExtensionCase{"SlashAndBackslash", "d/o\\c", "d_o_c"},
                                           ExtensionCase{"Quote", "o'c", "o'c"}),
                         caseName);

// The month's folder is made before there is a template to put in it, and an empty run changes
// nothing in the database.
TEST_F(InstallTest, NothingStagedStillMakesThisMonthsFolder)
{
    connectTo("DB2");
    const QString before = databaseFingerprint();
    install();
    EXPECT_TRUE(QDir(document(stored)).exists());
    EXPECT_EQ(databaseFingerprint(), before);
    EXPECT_FALSE(profStagingLeft());
}

// ------------------------------------------------------------------ conflicts

struct ConflictCase {
    const char *label;        // the answer
    QString name, matterType; // staged
    QString prompt;
    QList<QPair<QString, QString>> replaced; // name and matter type of the installed templates of the scope
    Answer answer;
};
void PrintTo(const ConflictCase &c, std::ostream *os)
{
    *os << c.label;
}

// Each case is one staged template, one conflict scope and one answer.
class ConflictTest : public InstallTest, public ::testing::WithParamInterface<ConflictCase> {};

// Yes and All replace the whole scope; No and closing the box must leave rows and documents as
// they were.
TEST_P(ConflictTest, ReplacesOnlyOnYesOrAll)
{
    const ConflictCase &c = GetParam();
    connectTo("DB1");
    stage(103, c.name, c.matterType);
    stageField(103, "New Field");
    ui.answers = {c.answer};
    QStringList replacedIds;
    for (const auto &[name, matterType] : c.replaced)
        replacedIds << templateId(name, matterType);
    // templateId gives an empty string for a template that is not there, which would make the
    // checks below pass without testing anything.
    ASSERT_FALSE(replacedIds.contains(QString()));
    QStringList oldDocuments;
    // The paths have to be read now, because a replace removes the rows that hold them.
    for (const QString &id : replacedIds)
        oldDocuments << document(value("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = " + id));
    const QStringList linksBefore = rows("SELECT * FROM ProfTemplates ORDER BY IDSEQ, PROF_TYPE");
    const QString before = databaseFingerprint();

    install();

    EXPECT_EQ(prompts(), QStringList{c.prompt.arg(c.name)});
    // Closing the box counts as No, not as consent.
    const bool replace = c.answer == Answer::Yes || c.answer == Answer::All;
    if (!replace) {
        // The fingerprint covers the database only, so the documents are checked separately.
        EXPECT_EQ(databaseFingerprint(), before);
        for (const QString &file : oldDocuments)
            EXPECT_TRUE(QFile::exists(file)) << qPrintable(file);
        return;
    }
    for (const QString &id : replacedIds) {
        EXPECT_TRUE(value("SELECT IDSEQ FROM dcTemplates WHERE IDSEQ = " + id).isEmpty()) << qPrintable(id);
        EXPECT_TRUE(fieldsOf(id).isEmpty()) << qPrintable(id);
    }
    for (const QString &file : oldDocuments)
        EXPECT_FALSE(QFile::exists(file)) << qPrintable(file);
    // Counted without the matter type: replacing "Letter to Client" for PROB must remove both the
    // FAM and the CONV template.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = " + QuotedStr(c.name)), "1");
    const QString id = templateId(c.name, c.matterType);
    EXPECT_EQ(fieldsOf(id), QStringList{"New Field|<null>"});
    // The lowest IDSEQ of the scope gives its links; the old link rows stay.
    EXPECT_EQ(linksOf(id), QStringList{"FAMILY|" + id + "|10"});
    EXPECT_EQ(rows("SELECT * FROM ProfTemplates WHERE IDSEQ <> " + id + " ORDER BY IDSEQ, PROF_TYPE"), linksBefore);
    EXPECT_TRUE(QFile::exists(document(stored + id + ".doc")));
}

// Builds eight cases: each of the four answers for a match on name and matter type, and again for
// a match on the name alone.
std::vector<ConflictCase> conflictCases()
{
    std::vector<ConflictCase> cases;
    const std::vector<std::pair<const char *, Answer>> answers{
        {"Yes", Answer::Yes}, {"No", Answer::No}, {"All", Answer::All}, {"Closed", Answer::Closed}};
    for (const auto &[label, answer] : answers) {
        cases.push_back({label, "Affidavit", "FAM", kSameTypePrompt, {{"Affidavit", "FAM"}}, answer});
        // Staged for PROB but installed for FAM and CONV, so a single answer decides about two
        // templates.
        cases.push_back({label,
                         "Letter to Client",
                         "PROB",
                         kSamePrompt,
                         {{"Letter to Client", "FAM"}, {"Letter to Client", "CONV"}},
                         answer});
    }
    return cases;
}

// Each label occurs twice, so the template name is put in front to keep test names unique, as in
// "LettertoClient_Yes".
INSTANTIATE_TEST_SUITE_P(Answers, ConflictTest, ::testing::ValuesIn(conflictCases()),
                         [](const ::testing::TestParamInfo<ConflictCase> &info) {
                             return QString(info.param.name).remove(' ').toStdString() + "_" + info.param.label;
                         });

// The All for "Affidavit" also covers "Consent Orders", which matches on both name and matter
// type. "Contract of Sale" matches on name only, so it is asked about and, answered No, keeps its
// old row.
TEST_F(InstallTest, AllForNameAndTypeStillAsksForSameName)
{
    connectTo("DB1");
    stage(1, "Affidavit", "FAM");
    stage(2, "Consent Orders", "FAM");
    stage(3, "Contract of Sale", "PROB");
    ui.answers = {Answer::All, Answer::No};
    const QString sale = templateId("Contract of Sale", "CONV");
    ASSERT_FALSE(sale.isEmpty());
    const int next = nextTemplateId();

    install();

    EXPECT_EQ(prompts(), QStringList({kSameTypePrompt.arg("Affidavit"), kSamePrompt.arg("Contract of Sale")}));
    // The surviving sale template comes first, followed by the two replacements with consecutive
    // ids.
    EXPECT_EQ(rows("SELECT IDSEQ FROM dcTemplates WHERE NAME IN ('Affidavit', 'Consent Orders', 'Contract of Sale') "
                   "ORDER BY IDSEQ"),
              QStringList({sale, QString::number(next), QString::number(next + 1)}));
}

// All on the wider question covers the narrower one too: "Affidavit" matches on name and matter
// type and is replaced without a prompt of its own.
TEST_F(InstallTest, AllForSameNameAnswersBothKinds)
{
    connectTo("DB1");
    stage(1, "Contract of Sale", "PROB");
    stage(2, "Affidavit", "FAM");
    stage(3, "File Note", "PROB");
    ui.answers = {Answer::All};
    const QStringList replaced{templateId("Affidavit", "FAM"), templateId("Contract of Sale", "CONV"),
                               templateId("File Note", "LIT")};
    ASSERT_FALSE(replaced.contains(QString()));
    const int next = nextTemplateId();

    install();

    EXPECT_EQ(prompts(), QStringList{kSamePrompt.arg("Contract of Sale")});
    // Ordering by IDSEQ shows that templates are installed in the order in which they were staged.
    EXPECT_EQ(
        rows("SELECT NAME, MATT_TYPE FROM dcTemplates WHERE IDSEQ >= " + QString::number(next) + " ORDER BY IDSEQ"),
        QStringList({"Contract of Sale|PROB", "Affidavit|FAM", "File Note|PROB"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE IDSEQ IN (" + replaced.join(", ") + ")"), "0");
}

// The first row is already installed when the second is handled, so the second finds it and asks.
// After Yes only the second is left, and the first one's new document is deleted again.
TEST_F(InstallTest, TwoStagedRowsOfOneNameConflictWithEachOther)
{
    connectTo("DB1");
    stage(1, "Letter to Executor", "PROB");
    stage(2, "Letter to Executor", "PROB");
    ui.answers = {Answer::Yes};
    const QString first = QString::number(nextTemplateId());
    // Worked out before the install, so both values start from the same next id: with 50 next, the
    // rows become 50 and 51.
    const QString second = QString::number(nextTemplateId() + 1);

    install();

    EXPECT_EQ(prompts(), QStringList{kSameTypePrompt.arg("Letter to Executor")});
    EXPECT_EQ(rows("SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Letter to Executor'"), QStringList{second});
    EXPECT_FALSE(QFile::exists(document(stored + first + ".doc")));
    EXPECT_TRUE(QFile::exists(document(stored + second + ".doc")));
}

// Only templates whose name may already be taken are looked up; the names the
// database takes for equal (here: letter case and trailing spaces, not
// accents) must still meet, whether installed before or earlier in the run.
struct EqualNameCase {
    const char *label;
    QList<QPair<QString, QString>> staged; // name, matter type
    QStringList prompts;
};
void PrintTo(const EqualNameCase &c, std::ostream *os)
{
    *os << c.label;
}

// Each case lists the staged names in order and the exact prompts they must cause.
class EqualNameTest : public InstallTest, public ::testing::WithParamInterface<EqualNameCase> {};

// A missing prompt would mean a taken name was overlooked, and an extra one that two different
// names were treated as equal.
TEST_P(EqualNameTest, AsksExactlyWhereTheDatabaseFindsTheName)
{
    const EqualNameCase &c = GetParam();
    connectTo("DB1");
    int key = 0;
    // The counter gives each staged row its own key, starting at 1.
    for (const auto &[name, matterType] : c.staged)
        stage(++key, name, matterType);
    ui.answers = {Answer::Yes};

    install();

    EXPECT_EQ(prompts(), c.prompts);
}

// The prompt shows the staged spelling, so "AFFIDAVIT " keeps its capitals and trailing space
// although it matches "Affidavit".
INSTANTIATE_TEST_SUITE_P(Names, EqualNameTest,
                         ::testing::Values(EqualNameCase{"InstalledInOtherCase",
                                                         {{"AFFIDAVIT ", "FAM"}},
                                                         {kSameTypePrompt.arg("AFFIDAVIT ")}},
                                           EqualNameCase{"EarlierInTheRun",
                                                         {{"Memo Note", "PROB"}, {"MEMO NOTE", "PROB"}},
                                                         {kSameTypePrompt.arg("MEMO NOTE")}},
                                           EqualNameCase{"AccentMakesItAnother", {{"Affid\u00e1vit", "FAM"}}, {}},
                                           EqualNameCase{"NewNames", {{"Memo One", "PROB"}, {"Memo Two", "PROB"}}, {}}),
                         caseName);

// The replaced template's old path and the new document's path are the same file, so deleting the
// old document after the replace would remove the new one.
TEST_F(InstallTest, OldPathNamingTheNewFileKeepsTheNewDocument)
{
    connectTo("DB1");
    // Installed earlier with a path that the replacement's file name will take.
    const QString replacement = QString::number(nextTemplateId() + 1);
    // This row takes the next id itself, which is why the replacement is expected one higher: with
    // 50 next, this row is 50 and the new file is 51.doc.
    rows("INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE, DOC_PATH, DOC_EXTENSION) VALUES ('Letter', "
         "'Letter to Executor', 'PROB', " +
         QuotedStr(stored + replacement + ".doc") + ", 'doc')");
    QDir().mkpath(document(stored));
    // Different content under the same name, so the final comparison can tell the new document
    // from the old.
    fs.writeAll(document(stored + replacement + ".doc"), "old");
    stage(1, "Letter to Executor", "PROB");
    ui.answers = {Answer::Yes};

    install();

    EXPECT_EQ(templateId("Letter to Executor", "PROB"), replacement);
    EXPECT_EQ(readFile(document(stored + replacement + ".doc")),
              readFile(dataFolder() + "/Templates/PROB/Letter to Executor.doc"));
}

// -------------------------------------------------------------- profile links

struct LinkCase {
    const char *label;
    QString database, name, matterType;
    QStringList expectedLinks; // %1 stands for the new IDSEQ
    QString famlaw;            // the new row's FAMLAW_FLAG, or empty without the column
};
void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.label;
}

// Each case runs against one table layout, with or without the node and FAMLAW_FLAG columns.
class ProfileLinkTest : public InstallTest, public ::testing::WithParamInterface<LinkCase> {};

// A replacement must take over the profile links of the template it replaces, under its new id.
TEST_P(ProfileLinkTest, CarriesTheLinksOver)
{
    const LinkCase &c = GetParam();
    connectTo(c.database);
    // On DB3 the test adds two links itself, to show that more than one is carried over.
    if (c.database == "DB3") {
        const QString id = templateId("Standard Letter", "CONV");
        rows("INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ) VALUES ('CONVEY', " + id + ")");
        rows("INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ) VALUES ('GENERAL', " + id + ")");
    }
    // The flag is staged as 1 even for DB3, whose dcTemplates has no such column; the install must
    // then work without it.
    stage(7, c.name, c.matterType, "doc", 1);
    ui.answers = {Answer::Yes};

    install();

    const QString id = templateId(c.name, c.matterType);
    ASSERT_FALSE(id.isEmpty());
    QStringList expected;
    for (const QString &link : c.expectedLinks)
        expected << link.arg(id);
    EXPECT_EQ(linksOf(id), expected);
    if (!c.famlaw.isEmpty()) {
        EXPECT_EQ(value("SELECT FAMLAW_FLAG FROM dcTemplates WHERE IDSEQ = " + id), c.famlaw);
    }
    EXPECT_TRUE(QFile::exists(document(stored + id + ".doc")));
}

INSTANTIATE_TEST_SUITE_P(
    Databases, ProfileLinkTest,
    ::testing::Values(
        LinkCase{"WithNodeId", "DB1", "Contract of Sale", "CONV", {"CONVEY|%1|20"}, "1"},
        LinkCase{"WithoutNodeIdOrFamlawFlag", "DB3", "Standard Letter", "CONV", {"CONVEY|%1", "GENERAL|%1"}, ""}),
    caseName);

// ------------------------------------------------------------------ documents

TEST_F(InstallTest, MissingDocumentInstallsAndReportsIt)
{
    connectTo("DB1");
    stageWithPath(5, "Will Letter", "PROB", "\\Data\\Templates\\PROB\\Will Letter.doc");
    stageField(5, "Testator");

    const auto outcome = install();

    EXPECT_EQ(outcome.missingDocuments, 1);
    const QString id = templateId("Will Letter", "PROB");
    ASSERT_FALSE(id.isEmpty());
    // DOC_PATH is set even though no file was copied, so the row names the place where the
    // document belongs.
    EXPECT_EQ(value("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = " + id), stored + id + ".doc");
    EXPECT_EQ(fieldsOf(id), QStringList{"Testator|<null>"});
    EXPECT_FALSE(QFile::exists(document(stored + id + ".doc")));
    EXPECT_EQ(ui.results, QStringList{"Document not found: \\Data\\Templates\\PROB\\Will Letter.doc (template Will "
                                      "Letter installed without its document)."});
}

struct HostilePath {
    const char *label;
    QString docPath; // %1: the site's folder
};
void PrintTo(const HostilePath &c, std::ostream *os)
{
    *os << c.label;
}

// Each case is a document path that must not be followed, staged ahead of an ordinary template.
class HostilePathTest : public InstallTest, public ::testing::WithParamInterface<HostilePath> {};

// A refused path costs only its own template: nothing is inserted for it, the reason is reported,
// and the next staged template is installed.
TEST_P(HostilePathTest, RefusesTheTemplateAndGoesOn)
{
    connectTo("DB1");
    // Uses replace and not arg, since most of the paths have no %1 and arg would print a warning
    // for them.
    const QString docPath = QString(GetParam().docPath).replace("%1", site.root);
    stageWithPath(1, "Hostile", "PROB", docPath);
    stage(2, "Letter to Executor", "PROB");
    // If the month's folder does not exist yet, the listing is empty and the count is 0.
    const int filesBefore = QDir(document(stored)).entryList(QDir::Files).size();

    const auto outcome = install();

    EXPECT_EQ(outcome.refusedTemplates, 1);
    EXPECT_TRUE(templateId("Hostile", "PROB").isEmpty());
    EXPECT_EQ(ui.results.value(0), "Template not installed: Hostile (its document path " + docPath +
                                       " is outside the package's Data folder).");
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_FALSE(templateId("Letter to Executor", "PROB").isEmpty());
    // Exactly one file more, which is the second template's; the refused path must not have
    // brought one in.
    EXPECT_EQ(QDir(document(stored)).entryList(QDir::Files).size(), filesBefore + 1);
}

// "DotDotBackInside" resolves to a real package document and is refused all the same, so the rule
// looks at how the path is written and not only at where it ends. A path without its leading
// backslash is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Paths, HostilePathTest,
    ::testing::Values(HostilePath{"DotDotOutOfTheProgram",
                                  "\\Data\\..\\..\\site\\documents\\DB1\\Templates\\FAM\\Affidavit.doc"},
                      HostilePath{"DotDotBackInside", "\\Data\\Templates\\..\\Templates\\PROB\\Letter to Executor.doc"},
                      HostilePath{"ForwardSlashDotDot", "/Data/../../site/documents/DB1/Templates/FAM/Affidavit.doc"},
                      HostilePath{"Absolute", "%1/documents/DB1/Templates/FAM/Affidavit.doc"},
                      HostilePath{"DriveLetter", "C:\\Windows\\win.ini"},
                      HostilePath{"Share", "\\\\server\\share\\Data\\Templates\\PROB\\Letter to Executor.doc"},
                      HostilePath{"OutsideData", "\\Templates\\PROB\\Letter to Executor.doc"},
                      HostilePath{"NoLeadingBackslash", "Data\\Templates\\PROB\\Letter to Executor.doc"}),
    caseName);

// --------------------------------------------------------------------- faults

// Another copy of the program recreating the shared staging tables between
// the walk's read and a template's insert: the insert copies nothing, and no
// other template may be taken for the new one.
TEST_F(InstallTest, StagedRowGoneBeforeItsInsertNamesNoOtherTemplate)
{
    connectTo("DB1");
    stage(1, "Letter to Executor", "PROB");
    stage(2, "Application for Probate", "PROB");
    // Ids and paths joined into one string, to be compared as a prefix at the end.
    const QString before = value("SELECT GROUP_CONCAT(IDSEQ || DOC_PATH) FROM dcTemplates");
    // A second connection to the same database stands for the other program copy, so its delete
    // goes past the hook set on the first.
    Connection other(QStringLiteral("other copy"));
    other.setParams(ctx->conDestination.Params());
    other.Open();
    int inserts = 0;
    ctx->conDestination.setStatementHook([&](const QString &sql) {
        // The first template's insert is let through; the staged rows vanish just before the
        // second insert reads them.
        if (sendsStatement(sql, "INSERT INTO dcTemplates") && ++inserts == 2) {
            Query q(other);
            q.setSQL("DELETE FROM _DOCIMPTEMP_dcTemplates");
            q.Open();
        }
    });

    // An insert that copies no row has to be an error: going on with the last id would put the
    // path and fields on the template installed before it.
    EXPECT_THROW(install(), DataAccessError);
    // The hook refers to local variables and would also see the statements of the checks below, so
    // it is taken off first.
    ctx->conDestination.setStatementHook({});

    const QString first = templateId("Letter to Executor", "PROB");
    EXPECT_EQ(value("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = " + first), stored + first + ".doc");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = 'Application for Probate'"), "0");
    // The old rows must be unchanged and in front; only the first new template may follow them.
    EXPECT_TRUE(value("SELECT GROUP_CONCAT(IDSEQ || DOC_PATH) FROM dcTemplates").startsWith(before));
}

struct FaultCase {
    const char *label;
    QString statement; // the hook fails this statement's nth run, by its start
    int occurrence;
    int failCopyAt; // or the nth document copy
};
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.label;
}

// Each case fails one step of the replace, so that each is shown to be undone.
class FaultTest : public InstallTest, public ::testing::WithParamInterface<FaultCase> {};

// Letter to Executor installs first; replacing Affidavit then fails.
TEST_P(FaultTest, LeavesTheReplacedTemplateWhole)
{
    const FaultCase &c = GetParam();
    connectTo("DB1");
    stage(1, "Letter to Executor", "PROB");
    stage(2, "Affidavit", "FAM");
    stageField(2, "New Field");
    ui.answers = {Answer::Yes};
    const QString affidavit = templateId("Affidavit", "FAM");
    ASSERT_FALSE(affidavit.isEmpty());
    // The id of "Letter to Executor", which is installed first and must outlive the failure.
    const QString newId = QString::number(nextTemplateId());
    const QString oldDocument = document(value("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = " + affidavit));
    const QByteArray oldBytes = readFile(oldDocument);
    const QString oldRow = value("SELECT * FROM dcTemplates WHERE IDSEQ = " + affidavit);
    const QStringList oldFields = fieldsOf(affidavit);
    const QStringList oldLinks = linksOf(affidavit);
    // Zero leaves copying alone; with 2 the first template's document is copied and the second
    // copy fails.
    fs.failCopyAt = c.failCopyAt;
    int seen = 0;
    if (!c.statement.isEmpty()) {
        ctx->conDestination.setStatementHook([&](const QString &sql) {
            // Throws in place of the chosen run of the statement, so the steps before it have been
            // done and must be rolled back.
            if (sendsStatement(sql, c.statement) && ++seen == c.occurrence)
                throw DataAccessError("injected fault");
        });
    }

    // Expects the base type, because a failed copy and a failed statement need not raise the same
    // error.
    EXPECT_THROW(install(), Error);
    ctx->conDestination.setStatementHook({});

    EXPECT_EQ(value("SELECT * FROM dcTemplates WHERE IDSEQ = " + affidavit), oldRow);
    EXPECT_EQ(fieldsOf(affidavit), oldFields);
    EXPECT_EQ(linksOf(affidavit), oldLinks);
    EXPECT_EQ(readFile(oldDocument), oldBytes);
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = 'Affidavit'"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplateMergeFields WHERE MERGE_NAME = 'New Field'"), "0");
    // The template before it stays installed, and only its document is new.
    const QString kept = templateId("Letter to Executor", "PROB");
    EXPECT_EQ(kept, newId);
    // Affidavit's new document must not be left behind, so the month's folder holds the first
    // template's file alone.
    EXPECT_EQ(QDir(document(stored)).entryList(QDir::Files), QStringList{newId + ".doc"});
}

// Steps that belong to a replace fail on their first run, as the first template has no conflict.
// Steps both templates go through fail on their second, COMMIT among them, since each template is
// committed by itself. "CopyingDocument" names no statement and uses the copy counter.
INSTANTIATE_TEST_SUITE_P(Points, FaultTest,
                         ::testing::Values(FaultCase{"SavingLinks", "INSERT INTO _DOCIMPTEMP_ProfTemplates", 1, 0},
                                           FaultCase{"DeletingTemplates", "DELETE FROM dcTemplates", 1, 0},
                                           FaultCase{"InsertingTemplate", "INSERT INTO dcTemplates", 2, 0},
                                           FaultCase{"SettingPath", "UPDATE dcTemplates SET DOC_PATH", 2, 0},
                                           FaultCase{"AttachingFields", "INSERT INTO dcTemplateMergeFields", 2, 0},
                                           FaultCase{"CarryingLinks", "INSERT INTO ProfTemplates", 1, 0},
                                           FaultCase{"Committing", "COMMIT", 2, 0},
                                           FaultCase{"CopyingDocument", "", 0, 2}),
                         caseName);

} // namespace

namespace {

// ------------------------------------------------------- the store's borders

// SQLite hands out a deleted IDSEQ again when a table has no AUTOINCREMENT; a
// practice table may be built that way. Here the replace gets the IDSEQ of the
// template it replaces, so its document name is that template's, and then the
// commit fails: the surviving template keeps its document.
TEST_F(InstallTest, AFailedReplaceLeavesTheDocumentOfAReusedIdAlone)
{
    connectTo("DB1");
    stage(1, "Twice", "PROB");
    stage(2, "Twice", "PROB");
    ui.answers = {Answer::Yes};
    int inserts = 0;
    int commits = 0;
    // Lets the UPDATE below pass if it comes back through this same hook, so it is neither counted
    // nor nested.
    bool inHook = false;
    ctx->conDestination.setStatementHook([&](const QString &sql) {
        if (inHook)
            return;
        // By the second insert the first "Twice" is already deleted within the open transaction.
        // Lowering the sequence by one makes SQLite hand out its id again: with 51 just used, seq
        // goes back to 50 and the new row is 51 too.
        if (sendsStatement(sql, "INSERT INTO dcTemplates") && ++inserts == 2) {
            inHook = true;
            RunReserveSQL(*ctx, "UPDATE sqlite_sequence SET seq = seq - 1 WHERE name = 'dcTemplates'");
            inHook = false;
        }
        // The first COMMIT ends the first template; failing the second brings the first template's
        // row back.
        if (sql.startsWith("COMMIT") && ++commits == 2)
            throw DataAccessError("disk full");
    });

    EXPECT_THROW(install(), DataAccessError);
    ctx->conDestination.setStatementHook({});

    const QString id = templateId("Twice", "PROB");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(readFile(document(stored + id + ".doc")), readFile(programFolder() + nativePath(kPackageDocument)));
    // Hidden files are listed too, because a temporary copy left behind would have a name starting
    // with a dot.
    EXPECT_EQ(QDir(document(stored)).entryList(QDir::Files | QDir::Hidden), QStringList{id + ".doc"});
}

// A stored path that climbs out of the document store names a file the
// replace must not delete; the template is replaced all the same.
TEST_F(InstallTest, AReplaceDeletesNoOldDocumentOutsideTheStore)
{
    connectTo("DB1");
    const QString victim = site.root + "/victim.txt";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // Written the way the database stores paths, with backslashes and one in front; a file one
    // level above the store gives "\..\victim.txt".
    const QString climbing = "\\" + QDir(site.docRoot).relativeFilePath(victim).replace('/', '\\');
    // Without a climbing path the test would prove nothing, so the layout of the demo site is
    // checked first.
    ASSERT_TRUE(climbing.startsWith("\\..\\")) << qPrintable(climbing);
    const QString affidavit = templateId("Affidavit", "FAM");
    ASSERT_FALSE(affidavit.isEmpty());
    EXPECT_SQL_OK(
        RunSQL(*ctx, "UPDATE dcTemplates SET DOC_PATH = " + QuotedStr(climbing) + " WHERE IDSEQ = " + affidavit));
    stage(1, "Affidavit", "FAM");
    ui.answers = {Answer::Yes};

    install();

    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(ui.results.contains(
        QStringLiteral("Old document left alone: %1 lies outside the document store.").arg(climbing)));
    // The row is gone although its document was left alone, so a path outside the store does not
    // block the replace.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE IDSEQ = " + affidavit), "0");
}

} // namespace
