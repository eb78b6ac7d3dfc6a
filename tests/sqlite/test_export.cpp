// The export window's work and the export run on the demo site's DB1.
#include "DemoFixture.h"

#include "data/ExportStatements.h"
#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "export/ExportTemplates.h"
#include "export/TemplateSelectorModel.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ExportTemplates;

// Ends each line, the last one too, with CR LF, so an empty list gives an empty array. Text is
// turned into Latin-1 bytes because the results are compared with raw file bytes.
QByteArray crlf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// The two list files of the run that ticks "Letter to Client" and "Consent Orders".
QByteArray templateList(const QString &letter, const QString &consentOrders)
{
    // Each row holds twelve values. The template's number stands in the first and the tenth, and
    // one arg() call fills both because they share the marker %1. The sixth value is empty without
    // quotes, unlike the quoted values around it. The path in the eighth value is the one inside
    // the package, built from the template's name, not the path in the document store.
    return crlf({
        QString(
            R"("%1","Letter","Letter to Client","1","0",,"FAM","\Data\Templates\FAM\Letter to Client.doc","doc","%1","1","0")")
            .arg(letter),
        QString(
            R"("%1","Agreement","Consent Orders","1","0",,"FAM","\Data\Templates\FAM\Consent Orders.docx","docx","%1","1","0")")
            .arg(consentOrders),
    });
}
QByteArray mergeFieldList(const QString &letter, const QString &consentOrders)
{
    // A row has seven values, with the template's number in the first and the last. Three rows
    // belong to the letter and one to the consent orders; together with the two template rows they
    // make the six rows that RunWritesThePackageFilesAndDocuments counts.
    return crlf({
        QString(R"("%1","Client Name","Contacts","Client","FULL_NAME",,"%1")").arg(letter),
        QString(R"("%1","Client Address","Contacts","Client","ADDRESS",,"%1")").arg(letter),
        QString(R"("%1","Matter No","Matter",,"MATTER_NO",,"%1")").arg(letter),
        QString(R"("%1","Other Party","Contacts","Other Side","FULL_NAME",,"%1")").arg(consentOrders),
    });
}

// Ids as ORDER BY IDSEQ gives them.
QStringList byNumber(QStringList ids)
{
    // Ids are held as text, so they must be compared as numbers: as plain strings "10" would sort
    // before "9" and the list would no longer match the order the database gives.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return ids;
}

} // namespace

// Shared ground for the export tests. A test usually calls open() with a matter type, ticks rows
// through the selector, calls run() and then compares the package files, the message boxes and the
// database. The matter type travels from open() to run() in ctx, and the ticks travel in the
// selector and in the CHECKED column.
class ExportTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check is
        // needed to keep the lines below from working on a half-built fixture.
        if (HasFatalFailure())
            return;
        connect();
        // The selector is built on ctx's connection, so connect() has to come first.
        selector = std::make_unique<TemplateSelectorModel>(ctx->conDestination);
        letterId = templateId("Letter to Client", "FAM");
        affidavitId = templateId("Affidavit", "FAM");
        consentOrdersId = templateId("Consent Orders", "FAM");
        // The ids are pasted into SQL text and expected file rows later. An empty one would give
        // broken statements or misleading differences, so setup ends here if a demo template is
        // not found.
        ASSERT_FALSE(letterId.isEmpty() || affidavitId.isEmpty() || consentOrdersId.isEmpty());
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the selector was built on a connection that
        // belongs to ctx.
        selector.reset();
        ctx.reset();
    }

    // Does the opening with a given answer, as the window would after asking. It also sets
    // ctx->CurrentMatterType, which the following run uses. Tests that expect a refusal call
    // openingWork themselves, because this helper reports a failure when the opening is not ready.
    void open(const QString &answer) { EXPECT_TRUE(openingWork(*ctx, *selector, answer).ready); }
    // Both names may be left empty, and the run then still completes with the lists and documents.
    void run(const QString &udf = {}, const QString &calc = {}) { exportRun(*ctx, *selector, udf, calc); }

    // Looks the row up by its shown name and takes the first match, so names used with it should
    // be unique in the grid.
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < selector->rowCount(); ++r) {
            if (selector->index(r, TemplateSelectorModel::NameColumn).data().toString() == name)
                return r;
        }
        // Records a failure but still returns a row, so the calling test runs on with row 0. Later
        // failures in the same test may only be a result of this one.
        ADD_FAILURE() << "no row " << name.toStdString();
        return 0;
    }
    // Clicks a row's tick box as the grid does: the row becomes current first.
    void tick(const QString &name, bool checked = true)
    {
        const int row = rowOf(name);
        // Moving to the row posts a tick still pending on another row. Without it setData would be
        // refused for the second of two ticks in a row, because one row at a time can be in
        // editing.
        selector->setCurrentRow(row);
        EXPECT_TRUE(selector->setData(selector->index(row, TemplateSelectorModel::TickColumn),
                                      checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
    // "name|1" for a ticked row, as the grid shows it.
    QStringList selectorRows() const
    {
        // Reads what the model shows, which includes a tick that is still pending. Tests that need
        // the stored state query CHECKED in the database instead.
        QStringList result;
        for (int r = 0; r < selector->rowCount(); ++r) {
            const bool checked =
                selector->index(r, TemplateSelectorModel::TickColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked;
            result << selector->index(r, TemplateSelectorModel::NameColumn).data().toString() +
                          (checked ? QStringLiteral("|1") : QStringLiteral("|0"));
        }
        return result;
    }

    // Gives the bytes of a file below Data. A file that cannot be opened gives "<missing>" and not
    // an empty array, so that a list written with no rows can be told from one that was not
    // written.
    QByteArray dataFile(const QString &relative) const
    {
        QFile file(dataFolder() + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The stored path is appended to the site's document root and only then turned into a native
    // path, since DOC_PATH values are written with backslashes. An unreadable document gives
    // "<missing>", as in dataFile().
    QByteArray document(const QString &storedPath) const
    {
        QFile file(nativePath(site.docRoot + storedPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every file and folder below the test's temporary folder.
    QStringList tree() const
    {
        // Holds paths without contents, so it shows created or removed entries but not changed
        // bytes; tests that care about bytes compare the files as well. Sorting is needed because
        // QDirIterator promises no order.
        QStringList entries;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    }
    // The pattern is anchored to the start, so a log line of another kind that merely contains
    // "inform: " is not counted as a message box.
    QStringList informs() const { return ui.log.filter(QRegularExpression(QStringLiteral("^inform: "))); }

    // A FAM template with its document in the store; gives its IDSEQ.
    int addTemplate(const QString &name, const QString &extension, const QByteArray &content)
    {
        // The store file is named after the current number of templates: with 8 rows present it
        // becomes \DB1\Added\8.doc. Names such as "Letter/Client" or one of 251 characters
        // therefore never have to work as store file names. The store file ends in .doc whatever
        // DOC_EXTENSION says.
        const QString stored = QStringLiteral("\\DB1\\Added\\%1.doc").arg(value("SELECT COUNT(*) FROM dcTemplates"));
        fs.forceDirectories(QFileInfo(nativePath(site.docRoot + stored)).path());
        fs.writeAll(nativePath(site.docRoot + stored), content);
        // The new row is live, unticked and of matter type FAM. It shows up in the selector when
        // added before open(), which is why the tests add templates first.
        EXPECT_SQL_OK(RunSQL(*ctx, QStringLiteral("INSERT INTO dcTemplates (TYPE, NAME, [MERGE], GENERAL, MATT_TYPE, "
                                                  "DOC_PATH, DOC_EXTENSION, FAMLAW_FLAG, TX_MERGE, CHECKED, "
                                                  "DELETED_TEMPLATE) VALUES ('Letter', ") +
                                       QuotedStr(name) + QStringLiteral(", 1, 0, 'FAM', ") + QuotedStr(stored) +
                                       QStringLiteral(", ") + QuotedStr(extension) + QStringLiteral(", 1, 0, 0, 0)")));
        // Relies on a new row getting the highest IDSEQ. The tests also depend on that order when
        // they expect an earlier template to be written, and named, before a later one.
        return value("SELECT MAX(IDSEQ) FROM dcTemplates").toInt();
    }

    // Exists from SetUp until TearDown, and the tests share it with openingWork and exportRun by
    // reference.
    std::unique_ptr<TemplateSelectorModel> selector;
    // The live FAM templates of DB1, in the selector's order.
    QString letterId;
    QString affidavitId;
    QString consentOrdersId;
};

TEST_F(ExportTest, OpeningFindsTheCodeAsStoredAndPreparesThePackage)
{
    // The quote is doubled for SQL, so the stored code is O'B. A code with a quote shows whether
    // the opening's own statements quote it properly.
    EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO MatterTypes VALUES ('O''B', 'Obscure')"));
    struct Case {
        QString answer, code, description;
    };
    // The second opening leaves the first one's folder and names its own code.
    // MattType.txt is written with the lists by the run, so that an opening
    // alone never makes the package name another matter type.
    const QByteArray mattType = dataFile("MattType.txt");
    // The first answer has blanks, a tab and lower case around a code stored as "FAM". The opening
    // must find it and go on with the stored spelling, since that spelling names the folder and
    // the package's matter type.
    for (const Case &c : {Case{" \tfam ", "FAM", "Family Law"}, Case{"O'B", "O'B", "Obscure"}}) {
        SCOPED_TRACE(c.answer.toStdString());
        EXPECT_SQL_OK(open(c.answer));
        EXPECT_EQ(ctx->CurrentMatterType, c.code);
        EXPECT_EQ(ctx->CurrentMatterDescription, c.description);
        EXPECT_TRUE(QFileInfo(dataFolder() + "/Templates/" + c.code).isDir());
        // Compared with the bytes read before the loop, so neither opening may have touched the
        // file.
        EXPECT_EQ(dataFile("MattType.txt"), mattType);
    }
    run();
    // Only now does the file name the matter type, and it is the one opened last.
    EXPECT_EQ(dataFile("MattType.txt"), QByteArray("O'B\r\nObscure\r\n"));
    EXPECT_TRUE(QFileInfo(dataFolder() + "/Templates/FAM").isDir());
    // The window asks; the opening takes the answer as given.
    EXPECT_EQ(ui.log.filter("input: "), QStringList());

    // The keys of FAM stay from the first opening: live templates only for
    // doc_temp, deleted ones too for merge_temp.
    const QString deleted = templateId("Old Letter", "FAM");
    const QString conveyancing = templateId("Contract of Sale", "CONV");
    // Both ids go into an IN list below, where an empty one would make the statement invalid.
    ASSERT_FALSE(deleted.isEmpty() || conveyancing.isEmpty());
    const QStringList ids = byNumber({letterId, affidavitId, consentOrdersId, deleted, conveyancing});
    QStringList keys;
    // rows() gives a row's values joined with "|" and shows NULL as "<null>". A template with
    // number 5 is thus expected as "5|5" when it is live in FAM, and as "5|<null>" when it is
    // deleted or belongs to CONV.
    for (const QString &id : ids)
        keys << id + "|" + (id == deleted || id == conveyancing ? QString("<null>") : id);
    EXPECT_EQ(rows("SELECT IDSEQ, doc_temp FROM dcTemplates WHERE IDSEQ IN (" + ids.join(", ") + ") ORDER BY IDSEQ"),
              keys);
    // A field whose merge_temp is NULL drops out of this comparison, so the result lists just the
    // templates whose fields received their key. The deleted letter is among them although its own
    // doc_temp stayed NULL.
    EXPECT_EQ(rows("SELECT DISTINCT dcTemplates_IDSEQ FROM dcTemplateMergeFields WHERE merge_temp = "
                   "dcTemplates_IDSEQ ORDER BY 1"),
              byNumber({letterId, affidavitId, consentOrdersId, deleted}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplateMergeFields WHERE merge_temp IS NULL"), "4");
}

TEST_F(ExportTest, SelectorListsTheLiveTemplatesOfTheMatterTypeUnticked)
{
    const QString conveyancing = templateId("Contract of Sale", "CONV");
    ASSERT_FALSE(conveyancing.isEmpty());
    // Sets a tick behind the selector's back on a template of another matter type. The count of 0
    // further down proves that opening the window clears ticks in the whole table and not only in
    // the rows it will show.
    EXPECT_SQL_OK(RunSQL(*ctx, "UPDATE dcTemplates SET CHECKED = 1 WHERE IDSEQ = " + conveyancing));
    EXPECT_SQL_OK(openExport(*ctx, *selector));
    EXPECT_SQL_OK(open("FAM"));
    EXPECT_EQ(selectorRows(), QStringList({"Letter to Client|0", "Affidavit|0", "Consent Orders|0"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE CHECKED <> 0"), "0");
    EXPECT_EQ(selector->headerData(TemplateSelectorModel::TickColumn, Qt::Horizontal).toString(), "");
    EXPECT_EQ(selector->headerData(TemplateSelectorModel::NameColumn, Qt::Horizontal).toString(), "Template Name");
    // Only the tick column may be clicked; the name column must not offer a tick box.
    EXPECT_TRUE(selector->flags(selector->index(0, TemplateSelectorModel::TickColumn)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(selector->flags(selector->index(0, TemplateSelectorModel::NameColumn)) & Qt::ItemIsUserCheckable);
}

// Answers that MatterTypes does not hold (a cancelled box gives the empty
// one): the message, a refusal, and nothing written anywhere.
TEST_F(ExportTest, UnknownMatterTypeStopsBeforeWritingAnything)
{
    for (const QString &answer : {QString("XYZ"), QString()}) {
        SCOPED_TRACE(answer.toStdString());
        // Three records are taken before the attempt because each sees something different: the
        // tree shows new files or folders, MattType.txt shows changed bytes, and the fingerprint
        // shows changes in the database.
        const QStringList before = tree();
        const QByteArray mattType = dataFile("MattType.txt");
        const QString fingerprint = databaseFingerprint();
        // The log grows across both answers, so without clearing it the second round would find
        // two boxes.
        ui.log.clear();
        const Opening opening = openingWork(*ctx, *selector, answer);
        EXPECT_FALSE(opening.ready);
        EXPECT_EQ(opening.message, "Matter Type not found.");
        EXPECT_EQ(informs(), QStringList{"inform: Matter Type not found."});
        EXPECT_EQ(tree(), before);
        EXPECT_EQ(dataFile("MattType.txt"), mattType);
        EXPECT_EQ(databaseFingerprint(), fingerprint);
        // A refused opening must not leave a list open from which a run could start.
        EXPECT_FALSE(selector->isOpen());
    }
}

struct HostileCode {
    const char *label;
    QString code;
};
// GoogleTest finds this overload through the argument's type and prints the label for a failed
// case; otherwise it would print the raw bytes of the struct.
void PrintTo(const HostileCode &c, std::ostream *os)
{
    *os << c.label;
}

class HostileCodeTest : public ExportTest, public ::testing::WithParamInterface<HostileCode> {};

// A stored code that would not name one folder inside Data\Templates.
TEST_P(HostileCodeTest, IsRefusedBeforeAnythingIsWritten)
{
    // The code is stored first, so the lookup succeeds and the refusal has to come from the check
    // of the folder name. Without this row the message would be "Matter Type not found." and the
    // test would prove nothing about that check.
    EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO MatterTypes VALUES (" + QuotedStr(GetParam().code) + ", 'Hostile')"));
    // Gives the code a live template, so that an opening which went on to write template keys
    // would change the fingerprint.
    EXPECT_SQL_OK(RunSQL(*ctx, "UPDATE dcTemplates SET MATT_TYPE = " + QuotedStr(GetParam().code) +
                                   " WHERE IDSEQ = " + letterId));
    const QStringList before = tree();
    const QByteArray mattType = dataFile("MattType.txt");
    const QString fingerprint = databaseFingerprint();
    const Opening opening = openingWork(*ctx, *selector, GetParam().code);
    EXPECT_FALSE(opening.ready);
    const QStringList shown = informs();
    // Must be fatal, because the next check takes the first element of the list.
    ASSERT_EQ(shown, QStringList{"inform: " + opening.message});
    // Only the start is compared; the reason that follows the colon differs from code to code.
    EXPECT_TRUE(shown.first().startsWith("inform: Matter Type \"" + GetParam().code +
                                         "\" cannot be used as a folder name under Data\\Templates: "))
        << shown.first().toStdString();
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(dataFile("MattType.txt"), mattType);
    EXPECT_EQ(databaseFingerprint(), fingerprint);
}

// The codes cover path steps, separators, a drive prefix, characters Windows does not allow in
// names, a trailing dot and device names. Windows reserves device names in any letter case and
// also with an extension, hence "com1" and "nul.txt". The case "Empty" differs from a cancelled
// box, since here MatterTypes really holds an empty code.
INSTANTIATE_TEST_SUITE_P(
    Codes, HostileCodeTest,
    ::testing::Values(HostileCode{"Parent", ".."}, HostileCode{"Current", "."}, HostileCode{"ParentPath", "../../evil"},
                      HostileCode{"Slash", "a/b"}, HostileCode{"Backslash", "..\\evil"}, HostileCode{"Drive", "C:evil"},
                      HostileCode{"Empty", ""}, HostileCode{"QuestionMark", "A?B"}, HostileCode{"TrailingDot", "FAM."},
                      HostileCode{"Device", "CON"}, HostileCode{"DeviceInLowerCase", "com1"},
                      HostileCode{"DeviceWithExtension", "nul.txt"}, HostileCode{"AngleBracket", "A<B"},
                      HostileCode{"Pipe", "A|B"}, HostileCode{"ControlCharacter", "A\tB"}),
    caseName);

TEST_F(ExportTest, FolderThatCannotBeCreatedStopsTheOpening)
{
    // The test file system fails for a folder whose path contains this part.
    fs.failCreateDir = QStringLiteral("Templates/FAM");
    const QByteArray mattType = dataFile("MattType.txt");
    const QString fingerprint = databaseFingerprint();
    // A failed folder is an exception and not a refusal with a message, so openingWork gives no
    // Opening here. The unchanged fingerprint below shows that no keys are left in the database,
    // and the selector stays closed.
    EXPECT_THROW(openingWork(*ctx, *selector, "FAM"), FileError);
    EXPECT_EQ(dataFile("MattType.txt"), mattType);
    EXPECT_EQ(databaseFingerprint(), fingerprint);
    EXPECT_FALSE(selector->isOpen());
}

// A tick is stored when its row is posted, with only CHECKED written and only
// for the row that was ticked.
TEST_F(ExportTest, TickIsStoredWhenTheRowIsPosted)
{
    open("FAM");
    // Names the columns other than CHECKED, so that the comparison after the post shows a
    // statement that wrote more than the tick.
    const QString others = "SELECT IDSEQ, TYPE, NAME, [MERGE], GENERAL, MERGE_ID, MATT_TYPE, DOC_PATH, DOC_EXTENSION, "
                           "doc_temp, FAMLAW_FLAG, TX_MERGE, DELETED_TEMPLATE FROM dcTemplates ORDER BY IDSEQ";
    const QStringList before = rows(others);
    QStringList statements;
    // Collects the text of each statement sent over the connection from here on. It is set after
    // the opening, so that the opening's own statements are not in the list.
    ctx->conDestination.setStatementHook([&statements](const QString &sql) { statements << sql; });

    tick("Affidavit");
    // Ticking alone sends nothing to the database; the change waits in the selector.
    EXPECT_TRUE(statements.isEmpty());
    EXPECT_TRUE(selector->isEditing());
    // Another row's tick waits until the pending one is posted.
    EXPECT_FALSE(selector->setData(selector->index(rowOf("Consent Orders"), TemplateSelectorModel::TickColumn),
                                   Qt::Checked, Qt::CheckStateRole));

    selector->setCurrentRow(rowOf("Consent Orders"));
    // Moving away posts exactly one statement. A second one, for instance a reload of the row,
    // would fail this comparison.
    EXPECT_EQ(statements, QStringList{ExportStatements::tickUpdate()});
    EXPECT_FALSE(selector->isEditing());
    EXPECT_EQ(rows("SELECT IDSEQ FROM dcTemplates WHERE CHECKED = 1"), QStringList{affidavitId});
    EXPECT_EQ(rows(others), before);
    EXPECT_EQ(selectorRows(), QStringList({"Letter to Client|0", "Affidavit|1", "Consent Orders|0"}));

    // The untick is posted by an explicit post() instead of a move, which covers the other way a
    // pending tick reaches the database.
    tick("Affidavit", false);
    EXPECT_SQL_OK(selector->post());
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE CHECKED = 1"), "0");
    // The hook refers to the local list of statements, so it has to be removed before that list
    // goes out of scope while the connection lives on.
    ctx->conDestination.setStatementHook({});
}

TEST_F(ExportTest, FailedPostKeepsTheTickPending)
{
    open("FAM");
    tick("Affidavit");
    // Throwing from the hook plays the part of a server that refuses the update.
    ctx->conDestination.setStatementHook([](const QString &) { throw DataAccessError("the row is locked"); });
    // The post comes before the move. When it fails, the exception reaches the caller, the current
    // row stays on "Affidavit" and the tick is kept, as the checks below show.
    EXPECT_THROW(selector->setCurrentRow(0), DataAccessError);
    ctx->conDestination.setStatementHook({});
    EXPECT_TRUE(selector->isEditing());
    EXPECT_EQ(selector->currentRow(), rowOf("Affidavit"));
    // The same move works once the refusal is gone, and it stores the tick that was kept, so the
    // user need not tick again.
    EXPECT_SQL_OK(selector->setCurrentRow(0));
    EXPECT_EQ(rows("SELECT IDSEQ FROM dcTemplates WHERE CHECKED = 1"), QStringList{affidavitId});
}

TEST_F(ExportTest, CheckAllAndCheckNoneChangeEveryTemplate)
{
    open("FAM");
    // Starts away from the first row, so that the later check for row 0 shows a real move by Check
    // All.
    selector->setCurrentRow(2);
    EXPECT_SQL_OK(setAllTicks(*ctx, *selector, true));
    // Eight is more than the three rows in the grid: Check All also ticks templates of other
    // matter types and deleted ones. The run has to filter them out itself, which
    // RunWritesOnlyTickedLiveTemplatesOfTheMatterType covers.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE CHECKED = 1"), "8");
    EXPECT_EQ(selectorRows(), QStringList({"Letter to Client|1", "Affidavit|1", "Consent Orders|1"}));
    EXPECT_EQ(selector->currentRow(), 0);

    // A pending untick does not outlive Check None, nor the next opening.
    using Action = std::function<void()>;
    for (const auto &[label, action] :
         std::vector<std::pair<const char *, Action>>{{"Check None", [&] { setAllTicks(*ctx, *selector, false); }},
                                                      {"Opening", [&] { openExport(*ctx, *selector); }}}) {
        SCOPED_TRACE(label);
        // Each round begins with ticks in the table, so that the action has something to clear.
        EXPECT_SQL_OK(setAllTicks(*ctx, *selector, true));
        // Leaves the row in editing on purpose. If the action kept that state, isEditing() would
        // still be true at the end of the round.
        tick("Affidavit", false);
        EXPECT_SQL_OK(action());
        EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE CHECKED <> 0"), "0");
        EXPECT_EQ(selectorRows(), QStringList({"Letter to Client|0", "Affidavit|0", "Consent Orders|0"}));
        EXPECT_FALSE(selector->isEditing());
    }
}

TEST_F(ExportTest, RunWritesThePackageFilesAndDocuments)
{
    open("FAM");
    tick("Letter to Client");
    tick("Consent Orders"); // still pending: the run posts it
    // The blanks and the tab around the names must be dropped: the expected rows below begin with
    // the plain names.
    run(" Family UDF ", "Property Settlement\t");

    EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(dataFile("dcTemplates.csv"), templateList(letterId, consentOrdersId));
    EXPECT_EQ(dataFile("dcTemplateMergeFields.csv"), mergeFieldList(letterId, consentOrdersId));
    // Two template rows and four merge field rows give 6.
    EXPECT_EQ(ui.processEventsCalls, 6); // after every row of both lists

    // Counted in values: four stand at the start, 47 empty ones follow, "Parties" is value 52, and
    // 26 empty ones end the row at 78. If a column is added to the table's layout, these repeat
    // counts must change with it.
    const QString udfValues =
        "Family UDF,Husband,Wife,Date of Marriage" + QString(",").repeated(47) + ",Parties" + QString(",").repeated(26);
    EXPECT_EQ(dataFile("MatterUDFTemplate.csv"),
              (udfTemplateHeaderNames().join(",") + "\r\n" + udfValues + "\r\n").toLatin1());
    // "Asset pool" is value 2, "0" is value 22 after 19 empty ones, "Net pool" is value 82 after
    // 59, and "Assets" is value 164 after 81. The last 25 are empty, which makes 189 values.
    const QString calcValues = "Property Settlement,Asset pool" + QString(",").repeated(19) + ",0" +
                               QString(",").repeated(59) + ",Net pool" + QString(",").repeated(81) + ",Assets" +
                               QString(",").repeated(25);
    // The header of this file is joined with a comma and a blank, while the UDF file's header uses
    // a comma alone. The value rows of both use a comma alone.
    EXPECT_EQ(dataFile("MatterCalcTemplate.csv"),
              (calcTemplateColumns().join(", ") + "\r\n" + calcValues + "\r\n").toLatin1());

    EXPECT_EQ(dataFile("Templates/FAM/Letter to Client.doc"), document("\\DB1\\Templates\\FAM\\Letter to Client.doc"));
    // The stored document is called 3.docx, so this shows that the file in the package takes its
    // name from the template and not from the store.
    EXPECT_EQ(dataFile("Templates/FAM/Consent Orders.docx"), document("\\DB1\\2024\\3\\Templates\\3.docx"));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Templates/FAM/Affidavit.doc"));
}

TEST_F(ExportTest, RunWritesOnlyTickedLiveTemplatesOfTheMatterType)
{
    open("FAM");
    setAllTicks(*ctx, *selector, true); // other matter types and the deleted one too
    run();
    QStringList templates, owners;
    // The first value of each row is the template's number. splitPackageLine is given the number
    // of values a row has, 12 for templates and 7 for merge fields.
    for (const QString &line : packageLines(dataFile("dcTemplates.csv")))
        templates << splitPackageLine(line, 12).at(0);
    for (const QString &line : packageLines(dataFile("dcTemplateMergeFields.csv")))
        owners << splitPackageLine(line, 7).at(0);
    EXPECT_EQ(templates, QStringList({letterId, affidavitId, consentOrdersId}));
    // An owner appears once for each of its merge fields: three for the letter, two for the
    // affidavit and one for the consent orders, grouped in the order of the template list.
    EXPECT_EQ(owners, QStringList({letterId, letterId, letterId, affidavitId, affidavitId, consentOrdersId}));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Templates/FAM/Old Letter.doc"));
}

TEST_F(ExportTest, RunWithNothingTickedWritesEmptyLists)
{
    open("FAM");
    run();
    EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
    // An empty array here means that the file exists with no bytes, since dataFile() gives
    // "<missing>" for an absent one.
    EXPECT_EQ(dataFile("dcTemplates.csv"), QByteArray());
    EXPECT_EQ(dataFile("dcTemplateMergeFields.csv"), QByteArray());
    EXPECT_TRUE(QDir(dataFolder() + "/Templates/FAM").isEmpty());
}

// Templates are read a block at a time: a library larger than a block keeps
// every template's row, merge field and document, once, in the order of the
// templates' numbers, and no template is looked up on its own.
TEST_F(ExportTest, LargeLibraryIsWrittenWholeAndInOrder)
{
    // The recursive query counts from 1 to 1200 and adds "Bulk 1" to "Bulk 1200". They share one
    // stored document but have different names, so each must give a file of its own.
    EXPECT_SQL_OK(RunSQL(*ctx, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                               "INSERT INTO dcTemplates (TYPE, NAME, [MERGE], GENERAL, MATT_TYPE, DOC_PATH, "
                               "DOC_EXTENSION, FAMLAW_FLAG, TX_MERGE, CHECKED, DELETED_TEMPLATE) "
                               "SELECT 'Letter', 'Bulk ' || i, 1, 0, 'FAM', '\\DB1\\bulk.doc', 'doc', 1, 0, 0, 0 "
                               "FROM n"));
    // The field's name repeats its template's name, so a field written under the wrong template
    // would show in the comparison at the end.
    EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME) "
                               "SELECT IDSEQ, 'Field of ' || NAME FROM dcTemplates WHERE NAME LIKE 'Bulk %'"));
    {
        QFile bulk(nativePath(site.docRoot + "\\DB1\\bulk.doc"));
        ASSERT_TRUE(bulk.open(QIODevice::WriteOnly));
        bulk.write("bulk");
    }
    open("FAM");
    setAllTicks(*ctx, *selector, true);
    int lookups = 0;
    // Adds one for each statement that looks a template up by a single number. The count stays 0
    // if rows and documents are served from the blocks.
    ctx->conDestination.setStatementHook(
        [&lookups](const QString &sql) { lookups += sql.contains(" WHERE IDSEQ = "); });
    run();
    ctx->conDestination.setStatementHook({});
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(informs(), QStringList{"inform: Export complete."});

    QStringList listed;
    // The first value looks like "12" with its quotes; mid(1) drops the opening quote and
    // chopped(1) the closing one. Comparing with the query then proves completeness, order and the
    // absence of duplicates at once.
    for (const QString &line : QString::fromLatin1(dataFile("dcTemplates.csv")).split("\r\n", Qt::SkipEmptyParts))
        listed << line.section(',', 0, 0).mid(1).chopped(1);
    EXPECT_EQ(listed, rows("SELECT IDSEQ FROM dcTemplates WHERE MATT_TYPE = 'FAM' AND IFNULL(DELETED_TEMPLATE, 0) = 0 "
                           "ORDER BY IDSEQ"));
    // The 1200 added templates and the three live FAM templates of DB1.
    EXPECT_EQ(QDir(dataFolder() + "/Templates/FAM").entryList(QDir::Files).size(), 1200 + 3);
    EXPECT_EQ(dataFile("Templates/FAM/Bulk 1200.doc"), "bulk");

    QStringList expected;
    // Brings the database rows to the form "number|field name". The lines of the merge field file
    // are cut to the same form below, so the two lists can be compared directly.
    for (const QString &row : rows("SELECT dcTemplates_IDSEQ, MERGE_NAME FROM dcTemplateMergeFields WHERE "
                                   "MERGE_NAME LIKE 'Field of Bulk %' ORDER BY dcTemplates_IDSEQ"))
        expected << row.section('|', 0, 0) + "|" + row.section('|', 1);
    QStringList written;
    for (const QString &line : QString::fromLatin1(dataFile("dcTemplateMergeFields.csv")).split("\r\n")) {
        const QStringList values = line.split(',');
        if (line.contains("Field of Bulk "))
            written << values.at(0).mid(1).chopped(1) + "|" + values.at(1).mid(1).chopped(1);
    }
    EXPECT_EQ(written, expected);
}

TEST_F(ExportTest, DatabaseWithoutFamlawColumnWritesZero)
{
    // The fixture starts on the default database; this moves the test to DB3 before anything is
    // opened.
    connect("DB3");
    const QString letter = templateId("Standard Letter", "CONV");
    ASSERT_FALSE(letter.isEmpty());
    open("CONV");
    tick("Standard Letter");
    run();
    // The eleventh value is "0" here, where the FAM templates of DB1 give "1". The type stays in
    // lower case, just as it is stored.
    EXPECT_EQ(
        dataFile("dcTemplates.csv"),
        crlf(
            {QString(
                 R"("%1","letter","Standard Letter","1","0",,"CONV","\Data\Templates\CONV\Standard Letter.doc","doc","%1","0","0")")
                 .arg(letter)}));
}

// Templates whose clean names and extensions are equal, also in another
// letter case, each keep a document of their own.
TEST_F(ExportTest, CollidingDocumentNamesGetTheTemplateNumber)
{
    // The characters "/", "?" and "!" all become "_", so the first two names turn into the same
    // "Letter_Client", and the third differs from it in letter case only.
    const int first = addTemplate("Letter/Client", "doc", "first");
    const int second = addTemplate("Letter?Client", "doc", "second");
    const int third = addTemplate("LETTER!CLIENT", "doc", "third");
    open("FAM");
    for (const char *name : {"Letter/Client", "Letter?Client", "LETTER!CLIENT"})
        tick(name);
    run();

    EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
    QMap<QString, QString> paths;
    // Maps each template's number to the eighth value of its row, the path inside the package.
    for (const QString &line : packageLines(dataFile("dcTemplates.csv"))) {
        const QStringList values = splitPackageLine(line, 12);
        paths[values.at(0)] = values.at(7);
    }
    const QString folder = "\\Data\\Templates\\FAM\\";
    // The template written first keeps the plain name. Later ones get "_" and their own number,
    // which is unique, so the result does not depend on how many names collide.
    EXPECT_EQ(paths.value(QString::number(first)), folder + "Letter_Client.doc");
    EXPECT_EQ(paths.value(QString::number(second)), folder + "Letter_Client_" + QString::number(second) + ".doc");
    // The third keeps its capitals but is numbered all the same, because on a file system that
    // ignores letter case it would replace the first document.
    EXPECT_EQ(paths.value(QString::number(third)), folder + "LETTER_CLIENT_" + QString::number(third) + ".doc");
    EXPECT_EQ(dataFile("Templates/FAM/Letter_Client.doc"), "first");
    EXPECT_EQ(dataFile("Templates/FAM/Letter_Client_" + QString::number(second) + ".doc"), "second");
    EXPECT_EQ(dataFile("Templates/FAM/LETTER_CLIENT_" + QString::number(third) + ".doc"), "third");
}

// Every value that reading the package back would change is named with its
// file and template, in the order of writing; the files are written all the
// same, with "?" for a character outside Windows-1252.
TEST_F(ExportTest, ValuesThePackageCannotCarryAreNamed)
{
    addTemplate("Say \"Hi\"", "doc", "quoted");
    // Each statement plants a value that one of the files cannot carry: a carriage return, a value
    // of blanks, a character outside the code page, or a comma in a template file. The double
    // quote comes from the template added above.
    for (const QString &statement : QStringList{
             "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME) VALUES (" + affidavitId +
                 ", 'Line\rBreak', 'Matter')",
             "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, FIELD_NAME) VALUES (" +
                 affidavitId + ", 'Spouse', '   ', 'Arrow\u2192')",
             "UPDATE MatterUDFTemplate SET UDF_LABEL_1 = 'Husband, Wife', UDF_LABEL_2 = '  ', UDF_NAME = 'Family UDF' "
             "WHERE UDF_NAME = 'Family UDF'",
             "UPDATE FileCalcLabel SET UDF_TEXT_01 = 'Pool, net', CALC_01 = '  ' WHERE TYPE = 'Property Settlement'",
             "UPDATE MatterTypes SET DESCRIPTION = 'Family \u263A' WHERE MATT_TYPE = 'FAM'",
         })
        EXPECT_SQL_OK(RunSQL(*ctx, statement));
    open("FAM");
    for (const char *name : {"Letter to Client", "Affidavit", "Say \"Hi\""})
        tick(name);
    run("Family UDF", "Property Settlement");

    // The list follows the order of writing: the UDF file, the calculation file, MattType.txt, the
    // templates and then the merge fields. The quoted template name is reported twice, because the
    // package path is built from the name and holds the quotes too.
    EXPECT_EQ(informs(), QStringList{"inform: Export complete.\n\nThese values will not install unchanged: they hold a "
                                     "double quote, a carriage return, a comma in a template file, a character outside "
                                     "Windows-1252 or the end-of-file character Ctrl+Z (written as ?), or only blanks "
                                     "(read back as empty):\n"
                                     "MatterUDFTemplate.csv: UDF_LABEL_1 of \"Family UDF\"\n"
                                     "MatterUDFTemplate.csv: UDF_LABEL_2 of \"Family UDF\"\n"
                                     "MatterCalcTemplate.csv: UDF_TEXT_01 of \"Property Settlement\"\n"
                                     "MattType.txt: DESCRIPTION of \"FAM\"\n"
                                     "dcTemplates.csv: NAME of \"Say \"Hi\"\"\n"
                                     "dcTemplates.csv: DOC_PATH of \"Say \"Hi\"\"\n"
                                     "dcTemplateMergeFields.csv: MERGE_NAME of \"Affidavit\"\n"
                                     "dcTemplateMergeFields.csv: TABLE_NAME of \"Affidavit\"\n"
                                     "dcTemplateMergeFields.csv: FIELD_NAME of \"Affidavit\""});
    // Written as the dialects write them all the same.
    EXPECT_TRUE(dataFile("dcTemplates.csv").contains(R"(,"Say "Hi"",)"));
    // The carriage return stays inside the quoted value as it was.
    EXPECT_TRUE(dataFile("dcTemplateMergeFields.csv").contains("\"Line\rBreak\""));
    EXPECT_TRUE(dataFile("dcTemplateMergeFields.csv").contains("\"Arrow?\""));
    EXPECT_TRUE(dataFile("MatterUDFTemplate.csv").contains("Family UDF,Husband, Wife,  ,"));
    // The single character U+263A becomes a single "?".
    EXPECT_TRUE(dataFile("MattType.txt").endsWith("\r\nFamily ?\r\n"));
}

// A document's file name comes from the database; it must not lead out of
// the matter type's folder.
TEST_F(ExportTest, DocumentNameLeavingTheFolderIsRefused)
{
    // With an empty name, the file name is "." followed by the extension, which gives ".\..\evil"
    // below FAM. Resolved, that would be Data\Templates\evil, one level above the matter type's
    // folder.
    addTemplate("", "\\..\\evil", "escaped");
    open("FAM");
    tick("");
    tick("Affidavit");
    run();
    // The refusal concerns one template only. The run reports it, still copies "Affidavit" and
    // ends as complete.
    EXPECT_EQ(informs(), QStringList({"inform: Couldn't export template \"\": The package path "
                                      "\"\\Data\\Templates\\FAM\\.\\..\\evil\" does not name a file in the matter "
                                      "type's folder.",
                                      "inform: Export complete."}));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/Templates/evil"));
    EXPECT_EQ(dataFile("Templates/FAM/Affidavit.doc"), document("\\DB1\\Templates\\FAM\\Affidavit.doc"));
}

// The install screen sets the same global code; a package's code that leads
// out of Data\Templates does not take the run's documents with it.
TEST_F(ExportTest, CodeLeavingTheFolderTakesNoDocumentAlong)
{
    open("FAM");
    EXPECT_SQL_OK(
        RunSQL(*ctx, "UPDATE dcTemplates SET MATT_TYPE = '..\\..', CHECKED = 1 WHERE IDSEQ = " + affidavitId));
    // Set directly, so the check that openingWork makes of a code is passed by. The run therefore
    // has to check the paths of its documents itself.
    ctx->CurrentMatterType = "..\\..";
    run();
    EXPECT_EQ(informs(), QStringList({"inform: Couldn't export template \"Affidavit\": The package path "
                                      "\"\\Data\\Templates\\..\\..\\Affidavit.doc\" does not name a file in the "
                                      "matter type's folder.",
                                      "inform: Export complete."}));
    // Two steps up from Data\Templates is the program folder, so this is where the document would
    // have landed.
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/Affidavit.doc"));
}

// One case of a run that meets a fault. An empty udf, calc, failWrite, failStatement or
// removeDocument means that this part of the run is left alone.
struct RunFault {
    const char *label;
    QString udf, calc;
    QString failWrite;      // a part of the path whose write fails
    QString failStatement;  // a part of the statement the server refuses
    QString removeDocument; // a stored document that is missing
    QStringList informs;    // the boxes shown, each as the start of its text
    QStringList unchanged;  // package files the run must leave as they were
    QStringList documents;  // the documents the run copies
};
void PrintTo(const RunFault &c, std::ostream *os)
{
    *os << c.label;
}

class RunFaultTest : public ExportTest, public ::testing::WithParamInterface<RunFault> {};

TEST_P(RunFaultTest, ReportsAndKeepsWhatWasWritten)
{
    const RunFault &f = GetParam();
    open("FAM");
    setAllTicks(*ctx, *selector, true);
    QMap<QString, QByteArray> before;
    // Recorded after the opening and just before the run, so a later difference can only come from
    // the run itself.
    for (const QString &file : f.unchanged)
        before[file] = dataFile(file);
    if (!f.removeDocument.isEmpty()) {
        // Removed after the opening, so the template is still listed and ticked while its document
        // is gone.
        ASSERT_TRUE(QFile::remove(nativePath(site.docRoot + f.removeDocument)));
    }
    fs.failWrite = f.failWrite;
    std::function<bool(const QString &)> refused;
    if (!f.failStatement.isEmpty())
        refused = [&f](const QString &sql) { return sql.contains(f.failStatement); };
    if (refused) {
        // The hook keeps its own copy of the condition. The condition refers to the test
        // parameter, which lives as long as the test.
        ctx->conDestination.setStatementHook([refused](const QString &sql) {
            if (refused(sql))
                throw DataAccessError("the server refused");
        });
    }

    // Faults during a run are shown in message boxes and must not reach the caller as exceptions.
    // The busy depth of 0 below also requires the busy state to be ended on the paths that fail.
    EXPECT_NO_THROW(run(f.udf, f.calc));
    ctx->conDestination.setStatementHook({});

    EXPECT_EQ(ui.busyDepth, 0);
    const QStringList shown = informs();
    // Fatal, because the loop below reads both lists by the same index.
    ASSERT_EQ(shown.size(), f.informs.size()) << shown.join("\n").toStdString();
    // Just the beginning is compared, since the rest of a message may hold a path or the system's
    // own text.
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shown.at(i).startsWith("inform: " + f.informs.at(i))) << shown.at(i).toStdString();
    for (const QString &file : f.unchanged)
        EXPECT_EQ(dataFile(file), before.value(file)) << file.toStdString();
    EXPECT_EQ(QDir(dataFolder() + "/Templates/FAM").entryList(QDir::Files, QDir::Name), f.documents);
}

const QStringList kAllDocuments{"Affidavit.doc", "Consent Orders.docx", "Letter to Client.doc"};

// Two kinds of fault are told apart. A wrong UDF or calculation name or a failing list ends the
// run with one box and without documents. A failing document costs that document alone: its box is
// followed by "Export complete." and the others are copied. The files listed as unchanged also
// show the order of work, with the UDF template handled before the calculation template and both
// before the lists.
INSTANTIATE_TEST_SUITE_P(
    Faults, RunFaultTest,
    ::testing::Values(
        RunFault{"UnknownUdf",
                 "No Such UDF",
                 "Property Settlement",
                 {},
                 {},
                 {},
                 {"Invalid UDF Template selected."},
                 {"MatterUDFTemplate.csv", "MatterCalcTemplate.csv", "dcTemplates.csv", "dcTemplateMergeFields.csv"},
                 {}},
        RunFault{"UnknownCalc",
                 "Family UDF",
                 "No Such Calc",
                 {},
                 {},
                 {},
                 {"Invalid Calc Template selected."},
                 {"MatterCalcTemplate.csv", "dcTemplates.csv", "dcTemplateMergeFields.csv"},
                 {}},
        RunFault{"TemplateListUnwritable",
                 {},
                 {},
                 "dcTemplates.csv",
                 {},
                 {},
                 {"Failed to export template list: Cannot create file"},
                 {"dcTemplates.csv", "dcTemplateMergeFields.csv"},
                 {}},
        RunFault{"MergeFieldsRefused",
                 {},
                 {},
                 {},
                 "FROM dcTemplateMergeFields",
                 {},
                 {"Failed to export template list: the server refused"},
                 {"dcTemplateMergeFields.csv"},
                 {}},
        RunFault{"MissingDocument",
                 {},
                 {},
                 {},
                 {},
                 "\\DB1\\Templates\\FAM\\Affidavit.doc",
                 {"Couldn't export template \"Affidavit\": Cannot open file", "Export complete."},
                 {},
                 {"Consent Orders.docx", "Letter to Client.doc"}},
        RunFault{"DocumentUnwritable",
                 {},
                 {},
                 "FAM/Letter to Client.doc",
                 {},
                 {},
                 {"Couldn't export template \"Letter to Client\": Cannot create file", "Export complete."},
                 {},
                 {"Affidavit.doc", "Consent Orders.docx"}}),
    caseName);

// A package exported from DB1 installs into DB3, which lacks FAMLAW_FLAG and
// NODE_ID: the ticked templates with their merge fields and documents, the
// UDF and calculation templates arrive; unticked and deleted ones do not.
TEST_F(ExportTest, ExportedPackageInstallsIntoAnotherDatabase)
{
    // These two names collide once cleaned, so the test also shows that each document reaches its
    // own template after the install.
    addTemplate("Letter/Client", "doc", "first");
    addTemplate("Letter?Client", "doc", "second");
    const QStringList exported{"Consent Orders", "Letter to Client", "Letter/Client", "Letter?Client"};
    open("FAM");
    for (const QString &name : exported)
        tick(name);
    run("Family UDF", "Property Settlement");
    ASSERT_EQ(informs(), QStringList{"inform: Export complete."});

    const QString names = "('Consent Orders', 'Letter to Client', 'Letter/Client', 'Letter?Client')";
    // The marker %1 takes a further condition: the exported names for the source, nothing for the
    // target. TYPE is compared in upper case, so a difference in its letter case does not count.
    const QString templates =
        "SELECT NAME, UPPER(TYPE), [MERGE], GENERAL, MATT_TYPE, DOC_EXTENSION, TX_MERGE FROM dcTemplates "
        "WHERE MATT_TYPE = 'FAM' %1 ORDER BY NAME";
    // COALESCE makes NULL and an empty string equal, so the comparison does not depend on which of
    // the two the install stores.
    const QString mergeFields = "SELECT t.NAME, m.MERGE_NAME, COALESCE(m.TABLE_NAME, ''), "
                                "COALESCE(m.TP_TYPE, ''), COALESCE(m.FIELD_NAME, ''), "
                                "COALESCE(m.AND_OR, '') FROM dcTemplateMergeFields m JOIN dcTemplates t ON "
                                "t.IDSEQ = m.dcTemplates_IDSEQ "
                                "WHERE t.MATT_TYPE = 'FAM' %1 ORDER BY 1, 2";
    // Everything needed from the source is read before the connection moves to DB3, because rows()
    // and document() work with the current database and its stored paths.
    const QStringList sourceTemplates = rows(templates.arg("AND NAME IN " + names));
    const QStringList sourceFields = rows(mergeFields.arg("AND t.NAME IN " + names));
    QMap<QString, QByteArray> sourceDocuments;
    for (const QString &row :
         rows("SELECT NAME, DOC_PATH FROM dcTemplates WHERE NAME IN " + names + " AND MATT_TYPE = 'FAM'"))
        sourceDocuments[row.section('|', 0, 0)] = document(row.section('|', 1));
    ASSERT_EQ(sourceTemplates.size(), 4);

    connect("DB3");
    ui.log.clear();
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));
    EXPECT_EQ(informs(), QStringList{"inform: Import Complete"});

    // No name condition is given here, so a FAM template that was not ticked, such as "Affidavit",
    // would appear as an extra row and fail the comparison.
    EXPECT_EQ(rows(templates.arg(QString())), sourceTemplates);
    EXPECT_EQ(rows(mergeFields.arg(QString())), sourceFields);
    for (const QString &row : rows("SELECT NAME, DOC_PATH FROM dcTemplates WHERE MATT_TYPE = 'FAM'")) {
        SCOPED_TRACE(row.toStdString());
        // The stored path may differ between the two databases, so the documents are matched by
        // template name and compared by their bytes.
        EXPECT_EQ(document(row.section('|', 1)), sourceDocuments.value(row.section('|', 0, 0)));
    }
    EXPECT_EQ(rows("SELECT UDF_LABEL_1, UDF_LABEL_2, UDF_PAGE_1 FROM MatterUDFTemplate WHERE UDF_NAME = "
                   "'Family UDF'"),
              QStringList{"Husband|Wife|Parties"});
    EXPECT_EQ(rows("SELECT UDF_TEXT_01, UDF_AMOUNT_01, CALC_01, CALC_PAGE_1 FROM FileCalcLabel "
                   "WHERE TYPE = 'Property Settlement'"),
              QStringList{"Asset pool|0|Net pool|Assets"});
}

// ---------------------------------------------------------------------------
// A killed run leaves Data as it was or as the new package, whole.

namespace {

// Every folder (ending in "/") and file below a folder, with its bytes;
// empty when the folder is missing.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys keep the slash after the folder's name, for example "/Templates/" for a folder and
        // "/dcTemplates.csv" for a file. The ending slash also keeps an empty folder apart from an
        // empty file.
        const QString relative = path.mid(folder.size());
        if (it.fileInfo().isDir()) {
            entries[relative + '/'] = {};
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entries[relative] = file.readAll();
        }
    }
    return entries;
}

// Makes the folder hold exactly the entries of a snapshot. What is there is removed first, so
// files added since then do not stay behind.
void restore(const QString &folder, const QMap<QString, QByteArray> &entries)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // A QMap runs through its keys in sorted order, and "/Templates/" sorts before
    // "/Templates/FAM/" and the files in it. Each folder therefore exists before something is
    // written into it.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it.key().endsWith('/')) {
            QDir().mkpath(folder + it.key());
        } else {
            QFile file(folder + it.key());
            file.open(QIODevice::WriteOnly);
            file.write(it.value());
        }
    }
}

} // namespace

// The parameter tells whether the file system can exchange two folders in one step (true) or needs
// two renames (false).
class ExportKillTest : public ExportTest, public ::testing::WithParamInterface<bool> {
protected:
    // What lies beside Data in the program folder.
    QStringList besideData() const
    {
        // Finds the folders the swap works with, such as Data~ready. After a completed run there
        // must be none.
        return QDir(programFolder()).entryList(QStringList{"Data~*"}, QDir::AllEntries | QDir::Hidden);
    }
    // Runs the export and stops it at the operation with the given number, before it acts or after
    // it. The result tells whether the kill happened; a number of 0 lets the run go through.
    bool runKilledAt(int killAt, bool after = false)
    {
        fs.killAfter = after;
        return runAndKillAt(fs, ctx->conDestination, killAt, [this] { run("Family UDF", "Property Settlement"); });
    }
};

TEST_P(ExportKillTest, LeavesTheOldPackageOrTheNewOneWhole)
{
    fs.noFolderExchange = !GetParam();
    open("FAM");
    tick("Letter to Client");
    tick("Consent Orders");
    // The ticks must be in the database before the first snapshot, so that each repeated run
    // exports the same package and has no pending tick to post.
    selector->post();
    const QMap<QString, QByteArray> before = snapshot(dataFolder());
    // A complete run gives the package that the killed runs are measured against. The check below
    // that it differs from the old one is needed, or "old or new" would say nothing.
    run("Family UDF", "Property Settlement");
    ASSERT_EQ(informs(), QStringList{"inform: Export complete."});
    const QMap<QString, QByteArray> exported = snapshot(dataFolder());
    ASSERT_NE(exported, before);

    // Starts at 2 so that halving gives the operation's number: step 2 is a kill before operation
    // 1, step 3 after it, step 4 before operation 2. The loop needs no known count of operations,
    // because it ends once a run gets through without being killed.
    for (int step = 2;; ++step) {
        // Each operation killed before it acts and after it.
        const int killAt = step / 2;
        const bool after = step % 2 == 1;
        SCOPED_TRACE(testing::Message() << (after ? "after " : "at ") << killAt);
        // Leftovers of the previous round would otherwise be taken up by the next run and hide
        // what this kill does.
        for (const QString &left : besideData())
            QDir(programFolder() + '/' + left).removeRecursively();
        restore(dataFolder(), before);

        const bool killed = runKilledAt(killAt, after);
        const QMap<QString, QByteArray> left = snapshot(dataFolder());
        // Data may be absent only in the case of two renames. With one exchange the first branch
        // is taken even if Data is gone, and the comparison then fails as it should.
        if (QFileInfo::exists(dataFolder()) || GetParam()) {
            EXPECT_TRUE(left == before || left == exported);
        } else {
            // Two renames cannot be one step: the whole new package waits
            // beside the missing Data, and the next run puts it in place.
            EXPECT_EQ(snapshot(programFolder() + "/Data~ready"), exported);
        }

        ui.log.clear();
        // The run after the kill must recover by itself: it ends with the same package as an
        // undisturbed run and clears the folders beside Data.
        EXPECT_FALSE(runKilledAt(0));
        EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
        EXPECT_EQ(snapshot(dataFolder()), exported);
        EXPECT_EQ(besideData(), QStringList());
        if (!killed)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Swaps, ExportKillTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "OneExchange" : "TwoRenames"); });

// ---------------------------------------------------------------------------
// A link beside Data, or Data itself as a link, never costs the folder it
// leads to a file.

class PackageLinkTest : public ExportTest, public ::testing::WithParamInterface<const char *> {
protected:
    // A folder of files outside the package, that a link leads to.
    QString victim() const { return m_dir.path() + "/victim"; }
    void makeVictim()
    {
        ASSERT_TRUE(QDir().mkpath(victim() + "/Templates/FAM"));
        for (const QString &file : {QString("notes.txt"), QString("Templates/FAM/Letter to Client.doc")}) {
            QFile out(victim() + '/' + file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("kept");
        }
    }
};

TEST_P(PackageLinkTest, LeavesTheLinkedFolderWhole)
{
    // The parameter is the name of the entry in the program folder that is turned into a link.
    const QString linked = programFolder() + '/' + GetParam();
    makeVictim();
    open("FAM");
    tick("Letter to Client");
    selector->post();
    const QMap<QString, QByteArray> before = snapshot(victim());
    // Two folders and two files. The count makes sure that the folder was really filled, because a
    // fatal check inside makeVictim() returns from that helper alone.
    ASSERT_EQ(before.size(), 4);
    // Data itself exists after the opening and has to make way, since a link cannot be created
    // over an existing entry.
    if (QFileInfo::exists(linked)) {
        ASSERT_TRUE(QDir(linked).removeRecursively());
    }
    ASSERT_TRUE(QFile::link(victim(), linked));

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ui.log.clear();
        // The loop variable hides the member function of the same name, hence this->.
        this->run();
        EXPECT_EQ(snapshot(victim()), before);
        // A link in place of Data is refused and left as it is. A link under one of the working
        // names is removed as a link, and the export goes on.
        if (QString(GetParam()) == "Data") {
            EXPECT_EQ(informs(), QStringList{"inform: The package folder \"" + linked +
                                             "\" is a link. An export replaces the package folder itself, so give "
                                             "the folder that the link leads to instead."});
            EXPECT_TRUE(QFileInfo(linked).isSymLink());
        } else {
            EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
            // Both questions are needed: exists() follows a link and would say no for a dangling
            // one, while isSymLink() looks at the entry itself.
            EXPECT_FALSE(QFileInfo(linked).isSymLink() || QFileInfo::exists(linked));
            EXPECT_EQ(dataFile("Templates/FAM/Letter to Client.doc"),
                      document("\\DB1\\Templates\\FAM\\Letter to Client.doc"));
            // The second export finds the link again, made anew below.
            EXPECT_EQ(ui.results.filter("Settled").size(), run) << qPrintable(ui.results.join('\n'));
            ASSERT_TRUE(QFile::link(victim(), linked));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PackageLinkTest,
                         ::testing::Values("Data", "Data~building", "Data~ready", "Data~retired"),
                         [](const auto &info) {
                             QString name = info.param;
                             // GoogleTest does not take "~" in the name of a test case, so it is
                             // replaced by "_".
                             return name.replace('~', '_').toStdString();
                         });

// The new package starts empty and gets the old one's files as second
// names: a write replaces a name, never the old file's bytes, and a file
// that can be neither linked nor read is left out with a note.
TEST_F(ExportTest, OldPackageFilesAreCarriedNotCopied)
{
    open("FAM");
    tick("Letter to Client");
    selector->post();
    writeDataFile("Templates/FAM/Letter to Client.doc", "old letter");
    ASSERT_TRUE(QDir().mkpath(dataFolder() + "/Templates/CONV"));
    writeDataFile("Templates/CONV/Contract.doc", "conveyancing");
    writeDataFile("unrelated.bin", "unreadable");
    const QString held = m_dir.path() + "/held.doc";
    // Gives the old letter a second name outside Data. Both names lead to the same bytes, so
    // writing into the old file instead of replacing its name would change what this one reads.
    ASSERT_TRUE(::link(QFile::encodeName(dataFolder() + "/Templates/FAM/Letter to Client.doc").constData(),
                       QFile::encodeName(held).constData()) == 0);

    struct Case {
        const char *label;
        bool hardLinks;
        QString unreadable;
        QStringList notes; // the results lines that start "Not carried"
    };
    // In the first case the file cannot be read but can still be linked, which needs no reading,
    // so it is carried without a note. In the second it is copied instead of linked. In the third
    // neither way is open, and the file is left out and named.
    for (const Case &c :
         {Case{"linked", true, "unrelated.bin", {}}, Case{"copied", false, {}, {}},
          Case{"unreadable", false, "unrelated.bin", {"Not carried into the new package: Data\\unrelated.bin"}}}) {
        SCOPED_TRACE(c.label);
        // Written anew for each round, so that every case starts with the file in the old package.
        writeDataFile("unrelated.bin", "unreadable");
        fs.noHardLinks = !c.hardLinks;
        fs.unreadable = c.unreadable;
        ui.log.clear();
        // The notes go to the results and not to a message box, so both records are cleared before
        // the run.
        ui.results.clear();
        run();
        fs.noHardLinks = false;
        fs.unreadable.clear();
        EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
        const QStringList notes = ui.results.filter(QRegularExpression("^Not carried"));
        ASSERT_EQ(notes.size(), c.notes.size()) << qPrintable(notes.join('\n'));
        for (int i = 0; i < notes.size(); ++i)
            EXPECT_TRUE(notes.at(i).startsWith(c.notes.at(i))) << qPrintable(notes.at(i));
        EXPECT_EQ(dataFile("Templates/FAM/Letter to Client.doc"),
                  document("\\DB1\\Templates\\FAM\\Letter to Client.doc"));
        EXPECT_EQ(dataFile("Templates/CONV/Contract.doc"), "conveyancing");
        EXPECT_EQ(dataFile("unrelated.bin"), c.notes.isEmpty() ? QByteArray("unreadable") : QByteArray("<missing>"));
        QFile file(held);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Checked after each run: the package's letter is the new document while the old bytes are
        // untouched under the second name.
        EXPECT_EQ(file.readAll(), "old letter");
    }
}

// ---------------------------------------------------------------------------
// Documents are read only as regular files inside the store.

struct HostileDocument {
    const char *label;
    QString docPath;    // Affidavit's stored DOC_PATH; empty: as it is
    QString linkTarget; // the document becomes a link to this ("<secret>": a file outside the store)
    bool fifo;
};
void PrintTo(const HostileDocument &c, std::ostream *os)
{
    *os << c.label;
}

class HostileDocumentTest : public ExportTest, public ::testing::WithParamInterface<HostileDocument> {};

TEST_P(HostileDocumentTest, IsReportedAndNotCopied)
{
    const HostileDocument &c = GetParam();
    const QString secret = m_dir.path() + "/secret.txt";
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    // Closed before the run, so that the bytes are on disk and a wrongly copied file would hold
    // them.
    file.close();
    const QString document = nativePath(site.docRoot + "\\DB1\\Templates\\FAM\\Affidavit.doc");
    if (!c.docPath.isEmpty())
        EXPECT_SQL_OK(RunSQL(*ctx, "UPDATE dcTemplates SET DOC_PATH = " + QuotedStr(c.docPath) +
                                       " WHERE IDSEQ = " + affidavitId));
    if (!c.linkTarget.isEmpty() || c.fifo) {
        // Neither a link nor a named pipe can be made while the original document still holds the
        // name.
        ASSERT_TRUE(QFile::remove(document));
    }
    if (!c.linkTarget.isEmpty()) {
        ASSERT_TRUE(QFile::link(c.linkTarget == "<secret>" ? secret : c.linkTarget, document));
    }
    if (c.fifo) {
        // Opening a named pipe for reading normally waits until a writer comes. A run that opened
        // it like an ordinary file would hang here instead of failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(document).constData(), 0600), 0);
    }

    open("FAM");
    tick("Affidavit");
    tick("Letter to Client");
    run();

    const QStringList shown = informs();
    ASSERT_EQ(shown.size(), 2) << qPrintable(shown.join('\n'));
    // Ends at "Cannot " because the cases fail in different ways, some at the path and some at the
    // kind of file.
    EXPECT_TRUE(shown.at(0).startsWith("inform: Couldn't export template \"Affidavit\": Cannot "))
        << qPrintable(shown.at(0));
    EXPECT_EQ(shown.at(1), "inform: Export complete.");
    // Hidden files are listed too, so a temporary file left by the failed copy would be noticed.
    EXPECT_EQ(QDir(dataFolder() + "/Templates/FAM").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Letter to Client.doc"});
}

// The device /dev/zero never reaches an end, so reading it whole would not finish; it must be
// refused before its content is read.
INSTANTIATE_TEST_SUITE_P(Documents, HostileDocumentTest,
                         ::testing::Values(HostileDocument{"PathClimbsOut", "\\..\\..\\secret.txt", {}, false},
                                           HostileDocument{"LinkToAFileOutside", {}, "<secret>", false},
                                           HostileDocument{"LinkToEtcHostname", {}, "/etc/hostname", false},
                                           HostileDocument{"LinkToADevice", {}, "/dev/zero", false},
                                           HostileDocument{"Fifo", {}, {}, true}),
                         caseName);

// A document whose name is another's followed by ".part", and a name longer
// than the install's staging column (255) takes: the temporary name of a
// write is none of them, and the long name is cut and numbered to fit. A
// Windows device name gets "_" after it. The list names each file as written.
TEST_F(ExportTest, DocumentNamesLeaveNoRoomForATemporaryName)
{
    // The first template becomes Letter.doc and the second Letter.doc.part. If a write used the
    // target's name with ".part" added as its temporary name, one document would destroy the
    // other.
    addTemplate("Letter", "doc", "letter");
    addTemplate("Letter.doc", "part", "part of nothing");
    // With ".doc" the name has 255 characters, but the package path in front of it adds 20 more,
    // so the whole would not fit into 255.
    const QString longName = QString(251, 'L');
    const int longId = addTemplate(longName, "doc", "long");
    const int longerId = addTemplate(longName + "x", "doc", "longer");
    addTemplate("CON", "doc", "device");
    open("FAM");
    for (const QString &name : {QString("Letter.doc"), QString("Letter"), longName, longName + "x", QString("CON")})
        tick(name);
    run();

    EXPECT_EQ(informs(), QStringList{"inform: Export complete."});
    EXPECT_EQ(dataFile("Templates/FAM/Letter.doc.part"), "part of nothing");
    EXPECT_EQ(dataFile("Templates/FAM/Letter.doc"), "letter");
    EXPECT_EQ(dataFile("Templates/FAM/CON_.doc"), "device");
    const QByteArray list = dataFile("dcTemplates.csv");
    EXPECT_TRUE(list.contains("\\Data\\Templates\\FAM\\CON_.doc\""));
    const QString folder = "\\Data\\Templates\\FAM\\";
    for (const auto &[id, bytes] : {std::pair<int, QByteArray>{longId, "long"}, {longerId, "longer"}}) {
        const QString number = "_" + QString::number(id);
        // The folder takes 20 characters and the extension 4. With a two-digit number, "_12" takes
        // 3, which leaves 255 - 20 - 4 - 3 = 228 letters. Both long names are cut to the same
        // letters, and only the number keeps them apart.
        const QString fileName = QString(255 - folder.size() - 4 - number.size(), 'L') + number + ".doc";
        EXPECT_EQ(dataFile("Templates/FAM/" + fileName), bytes);
        EXPECT_TRUE(list.contains(("\"" + folder + fileName + "\"").toLatin1()));
    }
}

// A real full disk: a small tmpfs over the program folder. Skipped where
// mounting is not allowed.
TEST_F(ExportTest, FullDiskGivesTheSystemsOwnText)
{
    // Mounted before the opening, because the mount hides what the program folder held; the
    // opening then creates the package folder on the small disk.
    if (::mount("tmpfs", QFile::encodeName(programFolder()).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The destructor undoes the mount on each way out of the test body, also when a fatal check
    // returns early, and so before TearDown begins.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{QFile::encodeName(programFolder())};
    // 200 KiB cannot fit on a disk of 64 KiB, so the copy fails while writing and not when the
    // file is created.
    addTemplate("Big", "doc", QByteArray(200 * 1024, 'x'));
    open("FAM");
    tick("Big");
    tick("Affidavit");
    run();

    const QStringList shown = informs();
    ASSERT_EQ(shown.size(), 2) << qPrintable(shown.join('\n'));
    EXPECT_TRUE(shown.at(0).startsWith("inform: Couldn't export template \"Big\": Cannot write file"));
    // The system's error text must be passed on to the user at the end of the message.
    EXPECT_TRUE(shown.at(0).endsWith(": No space left on device")) << qPrintable(shown.at(0));
    EXPECT_EQ(shown.at(1), "inform: Export complete.");
    // The part of "Big" that was written must be gone, under a hidden name too. The affidavit,
    // copied after it, shows that the space was given back.
    EXPECT_EQ(QDir(dataFolder() + "/Templates/FAM").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Affidavit.doc"});
}
