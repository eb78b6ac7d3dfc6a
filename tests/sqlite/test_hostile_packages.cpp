// Hostile packages through the whole install run on the demo site. Whatever
// the package holds, the run ends with a message that says what happened,
// writes nothing outside the document store and the target database, and
// leaves the practice rows it has no business with as they were.
#include "DemoFixture.h"

#include "import/DocImportStatements.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/platform/Cp1252.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <sys/stat.h>

namespace {

// One row of the list dialect from raw bytes, so a test can put any byte in it.
QByteArray listLine(const QList<QByteArray> &fields)
{
    // An empty field leaves nothing between its commas, not even quotes: {"X", "", "999"} becomes
    // "X",,"999" with CR LF behind it. Quotes inside a field are not doubled, so a value passed
    // here must not hold one.
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        if (!fields.at(i).isEmpty())
            line += '"' + fields.at(i) + '"';
    }
    return line + "\r\n";
}

// The path starts at the program folder: the test puts programFolder() before it to find the file.
// The sample package has to hold this document, because stagedAndInstalled names it, supplies no
// file and still expects a run without document complaints.
const QByteArray kExecutorDocument = "\\Data\\Templates\\PROB\\Letter to Executor.doc";

// The key fills the first and the tenth of the twelve fields. The cases below use 105, and giving
// two rows the same key is itself a case (RefusedRowSharesItsKey).
QByteArray templateRow(const QByteArray &key, const QByteArray &name, const QByteArray &matterType = "PROB",
                       const QByteArray &docPath = kExecutorDocument, const QByteArray &extension = "doc")
{
    return listLine({key, "Letter", name, "1", "0", "", matterType, docPath, extension, key, "0", "0"});
}

// Counts duplicates: {A, A, B} minus {A} leaves {A, B}, so the loss of one of two equal rows still
// shows. Rows of the second list that the first does not hold are ignored, which is why the test
// subtracts in both directions.
QStringList multisetMinus(QStringList from, const QStringList &remove)
{
    for (const QString &row : remove)
        from.removeOne(row);
    return from;
}

// A file that cannot be opened gives a word no hex digest can equal, so one that becomes
// unreadable during the run counts as changed. The whole file is read, so callers must keep FIFOs
// and endless devices away from here.
QByteArray hashOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Only %1 is filled by arg(). A %ROOT% in the path or a %PROGRAM% in a reason passes through it
// untouched and is replaced later, in the test, once the folders are known.
const QString kRefused = QStringLiteral("result: Template not installed: Hostile (its document path %1 is outside the "
                                        "package's Data folder).");
const QString kRefusedFile = QStringLiteral("result: Template not installed: Hostile (Cannot read file "
                                            "\"%PROGRAM%/Data/Templates/PROB/Linked.doc\": %1).");
// One log entry with a carriage return inside, not two entries. The log is searched for whole
// entries, so the count of 1 is checked too.
const QString kOneRefused =
    QStringLiteral("inform: Import Complete\rTemplates not installed because their document was refused: 1.");
const QString kStagingFailed = QStringLiteral("result: ERROR: Insert dcTemplates record to temporary table.");
// Doubles as a switch: a case that lists this line must leave "Import Complete." in ui.results,
// and a case without it must not.
const QString kComplete = QStringLiteral("result: Import Complete.");

// An aggregate filled by position, so new fields belong at the end with a default, as error and
// prepare have. An empty installed or matterType skips its check, while an empty error demands
// that the run throws nothing.
struct HostileCase {
    const char *label;
    QByteArray extraTemplates;                         // appended to the sample's template list
    std::vector<std::pair<QString, QByteArray>> files; // package files replaced or added, below Data
    QStringList expected; // lines of the log, in this order; %ROOT% stands for the site's folder
    QString installed;    // "NAME|MATT_TYPE|DOC_EXTENSION" of a template the run adds
    QString matterType;   // the MatterTypes row the run leaves
    // What the run ends with, as the install screen shows it; empty: none.
    // %ROOT% as above, %PROGRAM% the program folder.
    QString error = {};
    // Makes links and FIFOs in the package folder, given the Data folder and
    // the site's folder.
    std::function<void(const QString &data, const QString &root)> prepare = {};
};
// googletest finds this overload by argument lookup and prints the label in failure messages
// instead of dumping the bytes of the struct.
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.label;
}

// The three snapshot functions return maps keyed by path or table name. The test takes them before
// and after the run, so an added, a lost and a changed entry all show as a difference.
class HostilePackageTest : public DemoFixture, public ::testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        connect("DB1");
        // Template types that differ from dcTypes in case only would be aligned
        // by any run; align them first so every practice row must stay as it is.
        EXPECT_SQL_OK(RunSQL(*ctx, DocImportStatements::alignTemplateTypes()));
        stored = storedFolder("DB1");
        // The expected lines are searched from the start of the log, so messages from the setup
        // must be gone, or they could satisfy a case before the install has run.
        ui.log.clear();
        ui.results.clear();
    }

    // Every file and folder of the temporary tree outside the document store,
    // with its bytes' hash. Database files count by name only, and SQLite's
    // companion files not at all: the database may change.
    QMap<QString, QByteArray> treeOutsideStore()
    {
        QMap<QString, QByteArray> tree;
        // System is needed to list FIFOs, devices and dangling links. FollowSymlinks is left out
        // on purpose of the cases that link to /proc/self: the link is recorded, but the iterator
        // does not walk into the process's folder.
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash in the prefix keeps a sibling such as docRoot + "2" in the snapshot; a
            // bare prefix would hide what is written there.
            if (path == site.docRoot || path.startsWith(site.docRoot + QLatin1Char('/')))
                continue;
            // The run's own records beside the program: its audit log and backups.
            if (path.startsWith(programFolder() + QStringLiteral("/Logs")) ||
                path.startsWith(programFolder() + QStringLiteral("/Backups")))
                continue;
            if (path.endsWith(QLatin1String("-wal")) || path.endsWith(QLatin1String("-shm")) ||
                path.endsWith(QLatin1String("-journal")))
                continue;
            const bool database = path.startsWith(site.databaseDir + QLatin1Char('/'));
            const QFileInfo info = it.fileInfo();
            // The order of the tests matters. Folders come first, so a folder beside the databases
            // is still a folder. Only regular files reach hashOf: opening a FIFO without a writer
            // would block, and reading /dev/zero would not end. isDir and isFile follow links, so
            // a link counts as what it points to.
            tree.insert(path, info.isDir()    ? "folder"
                              : database      ? "database"
                              : info.isFile() ? hashOf(path)
                                              : "special");
        }
        return tree;
    }

    QMap<QString, QByteArray> store()
    {
        QMap<QString, QByteArray> files;
        // Folders are not listed, so a month folder created by the run is no difference in itself;
        // only the files in it are.
        QDirIterator it(site.docRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, hashOf(path));
        }
        return files;
    }

    // Every practice table's rows, sorted.
    QMap<QString, QStringList> practiceRows()
    {
        QMap<QString, QStringList> tables;
        // In LIKE an underscore stands for any one character, so ESCAPE makes those of the staging
        // prefix literal. The _DOCIMPTEMP_ tables are left out because every run may refill them;
        // sqlite_ tables belong to SQLite itself.
        for (const QString &table : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                         "'sqlite_%' AND name NOT LIKE '\\_DOCIMPTEMP\\_%' ESCAPE '\\'")) {
            QStringList tableRows = rows(QStringLiteral("SELECT * FROM [%1]").arg(table));
            // A SELECT without ORDER BY promises no order, and a different one must not look like
            // a change.
            tableRows.sort();
            tables.insert(table, tableRows);
        }
        return tables;
    }

    QString stored; // \DB1\yyyy\m\Templates\ of this month
};

TEST_P(HostilePackageTest, EndsWithAMessageAndTouchesOnlyTheStoreAndTheDatabase)
{
    const HostileCase &c = GetParam();
    // The placeholder can be replaced only now, since the cases are built before any site folder
    // exists. It is done on a copy because the parameter is const.
    const QByteArray extra = QByteArray(c.extraTemplates).replace("%ROOT%", site.root.toUtf8());
    writeDataFile("dcTemplates.csv", readFile(dataFolder() + "/dcTemplates.csv") + extra);
    // Written after the extended template list, so a case that brings its own dcTemplates.csv
    // replaces the sample's rows as well. prepare comes last because it may remove or replace a
    // file just written.
    for (const auto &[name, bytes] : c.files)
        writeDataFile(name, bytes);
    if (c.prepare)
        c.prepare(dataFolder(), site.root);
    // Taken once the package is complete, so its files, links and FIFOs are part of the baseline
    // and the run must leave them as they are too.
    const QMap<QString, QByteArray> treeBefore = treeOutsideStore();
    const QMap<QString, QByteArray> storeBefore = store();
    const QMap<QString, QStringList> rowsBefore = practiceRows();
    // Rows above this IDSEQ are taken as the templates this run added; the document, merge field
    // and installed checks below all rest on that.
    const int lastId = value("SELECT MAX(IDSEQ) FROM dcTemplates").toInt();

    // An exception becomes text instead of ending the test, so the checks on files and rows also
    // cover runs that stop halfway. A silent abort gets a text as well and therefore fails a case
    // that expects no error.
    QString error;
    try {
        u_DocImport::installPackage(*ctx);
    } catch (const SilentAbort &) {
        error = "silent abort";
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }

    // The messages, in order.
    QStringList expected = c.expected;
    expected.replaceInStrings("%ROOT%", site.root);
    expected.replaceInStrings("%PROGRAM%", programFolder());
    // Each search starts behind the previous hit, so order counts and a repeated line needs its
    // own entry: KeysBeyondTheIntegerRange lists the staging error three times and needs three.
    // Other entries may stand between. After a miss the position stays, so the later lines are
    // still looked for.
    int at = 0;
    for (const QString &line : expected) {
        const int found = ui.log.indexOf(line, at);
        // Texts are cut to 300 characters because package values here run to ten megabytes.
        EXPECT_GE(found, 0) << "missing: " << qPrintable(line.left(300))
                            << "\nlast: " << qPrintable(ui.log.value(ui.log.size() - 1).left(300))
                            << "\nerror: " << qPrintable(error);
        at = found < 0 ? at : found + 1;
    }
    const bool completes = expected.contains(kComplete);
    // The empty case is split off because contains() is true for an empty string, which would let
    // any error pass. Otherwise a part of the message is enough.
    const QString expectedError = QString(c.error).replace("%ROOT%", site.root).replace("%PROGRAM%", programFolder());
    if (expectedError.isEmpty())
        EXPECT_EQ(error, QString());
    else
        EXPECT_TRUE(error.contains(expectedError)) << qPrintable(error);
    EXPECT_EQ(ui.results.contains("Import Complete."), completes);

    // Nothing outside the store and the database.
    EXPECT_EQ(treeOutsideStore(), treeBefore);

    // In the store: the old files as they were, and new ones only in this
    // month's folder, each named by a new template and holding its package
    // document whole.
    QMap<QString, QString> newDocuments; // file -> template name
    // The key is the document's full path in the store, the value "NAME|MATT_TYPE": section('|',
    // 1) takes everything from the second column on. It is split at the first bar again below, so
    // a template name in these cases must not contain one.
    for (const QString &row :
         rows("SELECT DOC_PATH, NAME, MATT_TYPE FROM dcTemplates WHERE IDSEQ > " + QString::number(lastId)))
        newDocuments.insert(site.docRoot + nativePath(row.section('|', 0, 0)), row.section('|', 1));
    const QMap<QString, QByteArray> storeAfter = store();
    // value() gives an empty array for a file that is gone, which no hash equals, so deletion
    // fails here just as alteration does.
    for (auto it = storeBefore.cbegin(); it != storeBefore.cend(); ++it)
        EXPECT_EQ(storeAfter.value(it.key()), it.value()) << qPrintable(it.key());
    for (auto it = storeAfter.cbegin(); it != storeAfter.cend(); ++it) {
        if (storeBefore.contains(it.key()))
            continue;
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it.key().startsWith(site.docRoot + nativePath(stored)));
        // ASSERT, not EXPECT: without a template there is no name to look up the package document
        // by, and the test ends here.
        ASSERT_TRUE(newDocuments.contains(it.key())) << "a file no template names";
        const QString nameAndType = newDocuments.value(it.key());
        // The staging table still holds the package's own path after the run, while dcTemplates
        // holds the path in the store. QuotedStr is needed because some names contain quotes, such
        // as x'); DELETE FROM dcTemplates; --.
        openSQL(ctx->sqlReserve, "SELECT DOC_PATH FROM _DOCIMPTEMP_dcTemplates WHERE NAME = " +
                                     QuotedStr(nameAndType.section('|', 0, 0)) +
                                     " AND MATT_TYPE = " + QuotedStr(nameAndType.section('|', 1)));
        const QString package = ctx->sqlReserve.FieldByName("DOC_PATH").asString();
        EXPECT_EQ(it.value(), hashOf(programFolder() + nativePath(package))) << qPrintable(package);
    }

    // No practice row changed or went; rows were added only where an install
    // adds them, merge fields only to the new templates.
    const QStringList growing{"MatterTypes",           "dcTypes",           "tpType",       "dcTemplates",
                              "dcTemplateMergeFields", "MatterUDFTemplate", "FileCalcLabel"};
    const QMap<QString, QStringList> rowsAfter = practiceRows();
    // Equal key lists mean that no practice table was dropped or created.
    EXPECT_EQ(rowsAfter.keys(), rowsBefore.keys());
    for (const QString &table : rowsBefore.keys()) {
        SCOPED_TRACE(table.toStdString());
        // A changed row counts as lost here, since its old form is no longer found, and its new
        // form turns up in added.
        EXPECT_EQ(multisetMinus(rowsBefore.value(table), rowsAfter.value(table)), QStringList());
        const QStringList added = multisetMinus(rowsAfter.value(table), rowsBefore.value(table));
        if (!growing.contains(table)) {
            EXPECT_EQ(added, QStringList());
        }
        if (table == "dcTemplateMergeFields") {
            // The first column is compared with the template ids. Package keys 1 and 6 in
            // MergeFieldsForKeysNoTemplateHas would otherwise be able to land on practice
            // templates with those ids unnoticed.
            for (const QString &row : added)
                EXPECT_GT(row.section('|', 0, 0).toInt(), lastId) << qPrintable(row);
        }
    }

    if (!c.installed.isEmpty()) {
        // The sample's own templates may be added in the same run, so the row is counted among the
        // new ones; exactly one rules out a double install.
        EXPECT_EQ(
            rows("SELECT NAME, MATT_TYPE, DOC_EXTENSION FROM dcTemplates WHERE IDSEQ > " + QString::number(lastId))
                .count(c.installed),
            1);
    }
    if (!c.matterType.isEmpty()) {
        // Counted over the whole table, so a matter type that was there before and is added again
        // fails.
        EXPECT_EQ(rows("SELECT * FROM MatterTypes").count(c.matterType), 1);
    }
}

// Expected texts come from the same bytes that go into the package, so names with bytes such as
// 0x81, which Windows-1252 leaves undefined, can be compared with the log and the rows.
QString cp1252(const QByteArray &bytes)
{
    return fromCp1252(bytes);
}

HostileCase refusedPath(const char *label, const QByteArray &docPath)
{
    // One bad path costs one template, not the run: the refusal comes first, then the completion,
    // then the summary that counts it.
    return {label, templateRow("105", "Hostile", "PROB", docPath),
            {},    {kRefused.arg(cp1252(docPath)), kComplete, kOneRefused},
            "",    ""};
}

// A template whose document is Templates/PROB/Linked.doc, which prepare makes.
HostileCase refusedFile(const char *label, const QString &reason,
                        std::function<void(const QString &, const QString &)> prepare)
{
    // As text this path lies inside Data, so the refusal has to come from looking at the file
    // itself, and the message differs from the one in refusedPath.
    HostileCase c{label, templateRow("105", "Hostile", "PROB", "\\Data\\Templates\\PROB\\Linked.doc"),
                  {},    {kRefusedFile.arg(reason), kComplete, kOneRefused},
                  "",    ""};
    c.prepare = std::move(prepare);
    return c;
}

void link(const QString &target, const QString &name)
{
    // ASSERT macros return from the enclosing function, so this helper and fifo must return void.
    // They leave only the helper; the test that called prepare goes on.
    ASSERT_TRUE(QFile::link(target, name)) << qPrintable(name);
}

void fifo(const QString &name)
{
    // mkfifo fails if the name is taken, as it is when a FIFO replaces a file of the package.
    QFile::remove(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0) << qPrintable(name);
}

HostileCase stopsWith(const char *label, std::vector<std::pair<QString, QByteArray>> files, const QString &error,
                      std::function<void(const QString &, const QString &)> prepare = {})
{
    // No log lines are expected, and so no completion either: the run must end with an exception
    // that contains the error text. The checks on the tree, the store and the rows apply all the
    // same.
    HostileCase c{label, "", std::move(files), {}, "", ""};
    c.prepare = std::move(prepare);
    c.error = error;
    return c;
}

HostileCase stagedAndInstalled(const char *label, const QByteArray &name, const QByteArray &matterType,
                               const QByteArray &extension)
{
    // The summary must match as a whole entry, so a refused or unfound document, which would
    // lengthen it, fails the case. The texts are joined with + and not arg(), which keeps a %1
    // inside a name as it is.
    return {label,
            templateRow("105", name, matterType, kExecutorDocument, extension),
            {},
            {"result: Inserting to temp table: " + cp1252(name) + "...", kComplete, "inform: Import Complete"},
            cp1252(name) + "|" + cp1252(matterType) + "|" + cp1252(extension),
            ""};
}

HostileCase stagingFails(const char *label, const QByteArray &line)
{
    // The summary demands that exactly one line fails and that the run still completes, so line
    // must hold a single bad row.
    return {label,
            line,
            {},
            {kStagingFailed, kComplete,
             "inform: Import Complete\rTemplates not installed because their line could not be staged: 1."},
            "",
            ""};
}

// The length cases come in pairs around a limit: a name of 254 + 1 = 255 characters is installed
// and one of 256 is not; likewise 12 and 13 for the matter type, 10 and 11 for the extension. The
// keys 2147483648 and -2147483649 lie one beyond either end of a 32-bit integer. When adding
// bytes, mind that a \x escape swallows all hex digits after it, so a following letter from a to f
// needs a split literal.
std::vector<HostileCase> hostileCases()
{
    // 65,536 zero bytes without a line end. Built from a length, because a QByteArray made from a
    // plain literal stops at the first zero byte.
    const QByteArray nuls(1 << 16, '\0');
    const QByteArray tenMegabytes(10 << 20, 'n');
    return {
        // Document paths that lead out of the package.
        refusedPath("DotDotToTheCredentials", "\\Data\\..\\..\\site\\server\\tandrix.dat"),
        refusedPath("DotDotFromTheTemplates", "\\Data\\Templates\\PROB\\..\\..\\..\\..\\site\\server\\control.ini"),
        refusedPath("AbsolutePath", "%ROOT%/server/tandrix.dat"),
        refusedPath("DriveLetter", "C:\\Windows\\win.ini"),
        refusedPath("DriveRelative", "C:..\\..\\site\\server\\tandrix.dat"),
        refusedPath("Share", "\\\\server\\share\\Data\\Templates\\PROB\\Letter to Executor.doc"),

        // Values meant to end a literal, a statement or a name.
        stagedAndInstalled("QuotesCommentsSemicolons", "x'); DELETE FROM dcTemplates; --", "P'R;--", "d'oc"),
        stagedAndInstalled("BracketsAndPercents", "[dbo].[dcTemplates]] /* %1 %2 */", "]][';", "[x]"),
        stagedAndInstalled("ControlCharacters", "\t\x01Tab\x1b\nLF\x7f", "\x02PROB", "d\x03o"),
        stagedAndInstalled("DeviceNames", "CON", "NUL", "PRN"),
        stagedAndInstalled("DotsInTheExtension", "Dots", "PROB", "..\\..\\..\\x"),
        {"MatterTypeFileWithSql",
         "",
         {{"MattType.txt", "P');DROP--%2\r\n[Desc]; %1 DELETE FROM MatterTypes --\r\n"}},
         {kComplete},
         "",
         "P');DROP--%2|[Desc]; %1 DELETE FROM MatterTypes --"},
        // The server refuses a code longer than MatterTypes.MATT_TYPE, and the
        // run ends there, before anything is staged.
        {"MatterTypeLongerThanItsColumn",
         "",
         {{"MattType.txt", "P'); DROP TABLE dcTypes;--\r\nProbate\r\n"}},
         {},
         "",
         "",
         "String or binary data would be truncated in column 'MATT_TYPE'"},
        {"MatterTypeFileWithDeviceNames", "", {{"MattType.txt", "AUX\r\nCOM1\r\n"}}, {kComplete}, "", "AUX|COM1"},

        // Sizes and bytes.
        // Values longer than their staging column are refused as the server refuses them.
        stagingFails("TenMegabyteName", templateRow("105", tenMegabytes)),
        stagingFails("TenMegabyteLine", tenMegabytes + "\r\n"),
        stagingFails("NameOf256Characters", templateRow("105", QByteArray(255, 'n') + "\xE9")),
        stagingFails("MatterTypeOf13Characters", templateRow("105", "Long Type", "PROBATEESTATE")),
        stagingFails("ElevenCharacterExtension",
                     templateRow("105", "Long Extension", "PROB", kExecutorDocument, "docxdocxdoc")),
        stagedAndInstalled("ValuesAtTheirFullLength", QByteArray(254, 'n') + "\xE9", "PROBATEESTAT",
                           "docxdocx\xE9\xE9"),
        {"NulBytesAsTemplateList",
         "",
         {{"dcTemplates.csv", nuls}},
         {kStagingFailed, "result: dcTemplates temp import complete... (0 rows)", kComplete},
         "",
         ""},
        {"NulBytesAsMergeFields",
         "",
         {{"dcTemplateMergeFields.csv", nuls}},
         {"result: ERROR: Insert dcTemplateMergeFields record to temporary table.",
          "result: Temp Merge Fields import complete... (0 rows)", kComplete},
         "",
         ""},
        {"NulBytesAsMatterTypeFile", "", {{"MattType.txt", nuls}}, {"inform: Matter type file not found."}, "", ""},
        {"UndefinedWindows1252Bytes",
         templateRow("105", "Le\x81tter \x8D\x8F\x90\x9D", "PR\x81OB", "\\Data\\Templates\\PROB\\Le\x8Dtter.doc"),
         {{cp1252("Templates/PROB/Le\x8Dtter.doc"), "{\\rtf1 \x81\x8D\x8F\x90\x9D}"},
          {"MattType.txt", "PROB\x81\r\nPro\x9D\r\n"}},
         {kComplete},
         cp1252("Le\x81tter \x8D\x8F\x90\x9D|PR\x81OB|doc"),
         cp1252("PROB\x81|Pro\x9D")},
        {"KeysBeyondTheIntegerRange",
         templateRow("2147483648", "Overflow") + templateRow("-2147483649", "Underflow") +
             templateRow("99999999999999999999", "Far Beyond"),
         {},
         {kStagingFailed, kStagingFailed, kStagingFailed, kComplete},
         "",
         ""},

        // Files that are there but hold little or nothing.
        {"MatterTypeFileOfOneLine", "", {{"MattType.txt", "PROB\r\n"}}, {kComplete}, "", "PROB|"},
        {"MatterTypeFileEmpty", "", {{"MattType.txt", ""}}, {"inform: Matter type file not found."}, "", ""},
        {"TemplateListEmpty",
         "",
         {{"dcTemplates.csv", ""}},
         {"result: dcTemplates temp import complete... (0 rows)", kComplete, "inform: Import Complete"},
         "",
         ""},
        // Links and special files where a document or a package file should be.
        refusedFile("LinkToTheCredentials", "it lies outside \"%PROGRAM%/Data\"",
                    [](const QString &data, const QString &root) {
                        // The target is a file outside Data, so the expected reason is its
                        // location. Links to /proc/self and /dev/zero lead outside as well, yet
                        // expect "not a regular file": the kind of file is reported ahead of its
                        // place.
                        link(root + "/server/tandrix.dat", data + "/Templates/PROB/Linked.doc");
                    }),
        refusedFile(
            "LinkToAFolder", "it is not a regular file",
            [](const QString &data, const QString &) { link("/proc/self", data + "/Templates/PROB/Linked.doc"); }),
        {"LinkedFolderToTheProcess",
         templateRow("105", "Hostile", "PROB", "\\Data\\Templates\\PROB\\self\\environ"),
         {},
         {"result: Template not installed: Hostile (Cannot read file \"%PROGRAM%/Data/Templates/PROB/self/environ\": "
          "it lies outside \"%PROGRAM%/Data\").",
          kComplete, kOneRefused},
         "",
         "",
         "",
         [](const QString &data, const QString &) { link("/proc/self", data + "/Templates/PROB/self"); }},
        refusedFile("FifoAsDocument", "it is not a regular file",
                    [](const QString &data, const QString &) { fifo(data + "/Templates/PROB/Linked.doc"); }),
        refusedFile(
            "DeviceAsDocument", "it is not a regular file",
            [](const QString &data, const QString &) { link("/dev/zero", data + "/Templates/PROB/Linked.doc"); }),
        stopsWith("FifoAsMatterTypeFile", {},
                  "Cannot read file \"%PROGRAM%/Data/MattType.txt\": it is not a regular file",
                  [](const QString &data, const QString &) { fifo(data + "/MattType.txt"); }),
        stopsWith("LinkedTemplateList", {},
                  "Cannot read file \"%PROGRAM%/Data/dcTemplates.csv\": it lies outside "
                  "\"%PROGRAM%/Data\"",
                  [](const QString &data, const QString &root) {
                      // QFile::link does not overwrite, so the list written earlier has to go
                      // first.
                      QFile::remove(data + "/dcTemplates.csv");
                      // Unlike a linked document, which costs one template, a list that cannot be
                      // read stops the whole run.
                      link(root + "/server/tandrix.dat", data + "/dcTemplates.csv");
                  }),

        // Line ends and control characters that would make one line of a file.
        stopsWith("LineFeedLineEnds", {{"dcTemplates.csv", templateRow("105", "Hostile").replace("\r\n", "\n")}},
                  "The package file \"Data\\dcTemplates.csv\" ends its lines with LF alone; package files end "
                  "their lines with CR LF."),
        stopsWith("LineFeedMatterTypeFile", {{"MattType.txt", "PROB\nProbate\n"}},
                  "The package file \"Data\\MattType.txt\" ends its lines with LF alone; package files end their "
                  "lines with CR LF."),
        stopsWith("ControlCharacterInTheMatterType", {{"MattType.txt", "PR\tOB\r\nProbate\r\n"}},
                  "The matter type in \"Data\\MattType.txt\" holds a control character; nothing was installed."),

        // Document paths the install takes.
        {"ColonInsideThePath",
         templateRow("105", "Colon", "PROB", "\\Data\\Templates\\PROB\\Re: Executor.doc"),
         {{"Templates/PROB/Re: Executor.doc", "{\\rtf1 colon}"}},
         {kComplete, "inform: Import Complete"},
         "Colon|PROB|doc",
         ""},
        {"BlankDocumentPath",
         templateRow("105", "No Document", "PROB", ""),
         {},
         {"result: Document not found: no document path (template No Document installed without its document).",
          kComplete,
          "inform: Import Complete\rDocuments not found in the package: 1 (those templates were installed without "
          "their document)."},
         "No Document|PROB|doc",
         ""},
        {"RefusedRowSharesItsKey",
         templateRow("105", "Hostile") + templateRow("105", "Hostile", "PROB", "\\Data\\..\\..\\x.doc"),
         {},
         {"result: Template not installed: Hostile (it shares its package key 105 with a template that was refused).",
          "result: Template not installed: Hostile (it shares its package key 105 with a template that was refused).",
          kComplete, "inform: Import Complete\rTemplates not installed because their document was refused: 2."},
         "",
         ""},

        {"MergeFieldsForKeysNoTemplateHas",
         "",
         {{"dcTemplateMergeFields.csv", listLine({"999", "Nowhere", "Matter", "", "X", "", "999"}) +
                                            listLine({"1", "Into Practice 1", "Contacts", "Client", "X", "", "1"}) +
                                            listLine({"6", "Into Practice 6", "Matter", "", "X", "", ""}) +
                                            listLine({"-5", "Negative", "Matter", "", "X", "", "-5"})}},
         {"result: Temp Merge Fields import complete... (4 rows)", kComplete, "inform: Import Complete"},
         "",
         ""},
    };
}

// The cases are built when googletest registers the tests, before a fixture exists. That is why
// they carry placeholders and prepare functions instead of real folders. The names from caseName
// must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packages, HostilePackageTest, ::testing::ValuesIn(hostileCases()), caseName);

} // namespace
