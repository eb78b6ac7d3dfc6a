/*
 * Runs ConvertDocPaths against a demo site and checks what it leaves behind: the stored paths, the
 * files in the document store, the progress messages and the DocTemp_StoreMethod mark. ConvertTest
 * prepares the connection and the expected rows, and its helpers change rows or files before a run
 * and read them back after it. The parameterised classes build on it, with a table of cases each.
 * A test that converts twice needs the mark still unset, or reset, because a marked database is
 * not converted. KillSite stands apart from the fixture, since its test needs a fresh site for
 * each point at which a run is broken off.
 */
#include "DemoFixture.h"

#include "convert/u_TemplatePathConvert.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

using u_TemplatePathConvert::ConvertDocPaths;

namespace {

// DB1's templates and their stored paths after a full conversion; Letter to
// Client and Affidavit of FAM are already in place in the demo site.
struct ConvertedPath {
    // Name and matter type together find the row, because Letter to Client exists under both FAM
    // and CONV.
    const char *name;
    // The empty string is the matter type of Client's Instructions, whose folder is General
    // Templates.
    const char *mattType;
    const char *path;
};
// The order here does not matter, because SetUp sorts by IDSEQ. The count does: tests that add
// templates compare the first eight stored rows with this table, so a new entry means changing
// those too.
const ConvertedPath kConvertedTemplates[]{
    {"Letter to Client", "FAM", "\\DB1\\Templates\\FAM\\Letter to Client.doc"},
    {"Affidavit", "FAM", "\\DB1\\Templates\\FAM\\Affidavit.doc"},
    {"Consent Orders", "FAM", "\\DB1\\Templates\\FAM\\Consent Orders.docx"},
    {"Old Letter", "FAM", "\\DB1\\Templates\\FAM\\Old Letter.doc"},
    {"Contract of Sale", "CONV", "\\DB1\\Templates\\CONV\\Contract of Sale.doc"},
    {"Letter to Client", "CONV", "\\DB1\\Templates\\CONV\\Letter to Client.doc"},
    {"File Note", "LIT", "\\DB1\\Templates\\LIT\\File Note.doc"},
    {"Client's Instructions", "", "\\DB1\\Templates\\General Templates\\Client's Instructions.doc"},
};

// A null pointer becomes the SQL word NULL without quotes, while an empty string becomes a quoted
// empty text. The case tables rely on that difference to test a missing matter type apart from an
// empty one.
QString sqlText(const char *value)
{
    return value ? QuotedStr(QString::fromUtf8(value)) : QStringLiteral("NULL");
}

} // namespace

class ConvertTest : public DemoFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before the connection is used.
        DemoFixture::SetUp();
        if (HasFatalFailure())
            return;
        connectQuietly();
        std::vector<std::pair<int, QString>> converted;
        for (const ConvertedPath &c : kConvertedTemplates) {
            const QString id = templateId(QString::fromUtf8(c.name), QString::fromUtf8(c.mattType));
            // Stops at a template the demo data does not have; its empty id would otherwise turn
            // into number 0 and put a wrong row into the expected list.
            ASSERT_FALSE(id.isEmpty()) << c.name << " of " << c.mattType;
            converted.emplace_back(id.toInt(), id + QLatin1Char('|') + QString::fromUtf8(c.path));
        }
        // Sorts by the number, not by the text of the row: as text "10|..." would come before
        // "9|...", while storedPaths() orders by the numeric IDSEQ.
        std::sort(converted.begin(), converted.end());
        for (const auto &[id, row] : converted)
            convertedPaths << row;
    }

    // DB1's stored paths after a full conversion, as storedPaths() gives them.
    QStringList convertedPaths;

    u_TemplatePathConvert::ConvertOutcome run(const QString &database = QStringLiteral("DB1"))
    {
        // The conversion works on the connection in ctx, and the database name is passed
        // separately. The name decides the folder and the company number, so a test can pass DB12
        // while connected to the demo database.
        return ConvertDocPaths(*ctx, database);
    }

    // Runs the conversion and returns every statement it sent.
    QStringList runCapturing(const QString &database = QStringLiteral("DB1"))
    {
        QStringList statements;
        // The hook appends to the local list by reference, hence the empty hook set before the
        // return. Statements that a test sends before this call are not in the list.
        ctx->conDestination.setStatementHook([&statements](const QString &sql) { statements << sql; });
        run(database);
        ctx->conDestination.setStatementHook({});
        return statements;
    }

    // A failing statement is recorded as a test failure but does not stop the test.
    void exec(const QString &statement) { EXPECT_SQL_OK(RunSQL(*ctx, statement)); }

    // The messages show this root joined directly to a stored path, so the expected texts are
    // built from it rather than from the native form that local() gives.
    QString root() const { return ctx->site.DocPath; }
    // A stored path as a file of the test's file system.
    QString local(const QString &storedPath) const { return nativePath(root() + storedPath); }
    // True for regular files only, so a folder at the path counts as absent. Links are followed.
    bool exists(const QString &storedPath) const { return QFileInfo(local(storedPath)).isFile(); }
    // The names in a folder of the store, sorted.
    QStringList entries(const QString &storedFolder) const
    {
        // Hidden entries are listed too, so that a temporary file left in the folder would show up
        // in a comparison.
        return QDir(local(storedFolder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QByteArray content(const QString &storedPath) const
    {
        QFile file(local(storedPath));
        // The marker text keeps a file that cannot be opened apart from an empty one, which gives
        // no bytes at all.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void put(const QString &storedPath, const QByteArray &bytes)
    {
        fs.forceDirectories(QFileInfo(local(storedPath)).path());
        fs.writeAll(local(storedPath), bytes);
    }

    // Each row is read as IDSEQ, a bar and the path, for example "5|\DB1\Templates\CONV\Contract
    // of Sale.doc". convertedPaths is built in the same form, so that the two lists compare
    // directly.
    QStringList storedPaths() { return rows(QStringLiteral("SELECT IDSEQ, DOC_PATH FROM dcTemplates ORDER BY IDSEQ")); }
    QString docPath(int idseq)
    {
        return value(QStringLiteral("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = %1").arg(idseq));
    }
    QString docPath(const QString &idseq) { return docPath(idseq.toInt()); }
    // Every stored document's bytes, by IDSEQ.
    std::map<int, QByteArray> documents()
    {
        // The bytes are read from wherever the row points at the time of the call. Equal maps
        // before and after a run therefore show that every template still leads to its own
        // document, even though the paths changed.
        std::map<int, QByteArray> result;
        for (const QString &row : storedPaths()) {
            const QString id = row.section(QLatin1Char('|'), 0, 0);
            result[id.toInt()] = content(row.section(QLatin1Char('|'), 1));
        }
        return result;
    }

    // Adds a template with its document in the old layout; gives its IDSEQ.
    int addTemplate(const char *mattType, const QString &name, const QString &extension, const QString &storedPath,
                    const QByteArray &bytes)
    {
        // The four values go in through one arg() call, which replaces the markers in a single
        // pass. Chained calls would also replace a "%1" that happened to stand in a template's
        // name.
        exec(
            QStringLiteral("INSERT INTO dcTemplates (NAME, MATT_TYPE, DOC_EXTENSION, DOC_PATH) VALUES (%1, %2, %3, %4)")
                .arg(QuotedStr(name), sqlText(mattType), QuotedStr(extension), QuotedStr(storedPath)));
        put(storedPath, bytes);
        // The row just inserted is taken to have the highest IDSEQ. Tests use the same order to
        // know which of two added templates is walked first.
        return value(QStringLiteral("SELECT MAX(IDSEQ) FROM dcTemplates")).toInt();
    }
};

// Follows a whole run on untouched demo data. The two templates already in place produce no
// message, and a matter folder is announced once, before the first document that goes into it; FAM
// exists already and is not announced.
TEST_F(ConvertTest, ConvertsTheDemoDatabase)
{
    const QStringList oldPaths = storedPaths();
    const std::map<int, QByteArray> oldDocuments = documents();

    run();

    const QString r = root();
    EXPECT_EQ(ui.results, QStringList({
                              QStringLiteral("Converting DB1..."),
                              "Moving: " + r + "\\DB1\\2024\\3\\Templates\\3.docx...",
                              "Moving: " + r + "\\DB1\\2019\\1\\Templates\\4.doc...",
                              "Creating: " + r + "\\DB1\\Templates\\CONV\\...",
                              "Moving: " + r + "\\DB1\\2024\\3\\Templates\\5.doc...",
                              "Moving: " + r + "\\DB1\\2024\\3\\Templates\\6.doc...",
                              "Creating: " + r + "\\DB1\\Templates\\LIT\\...",
                              "Moving: " + r + "\\DB1\\2023\\5\\Templates\\7.doc...",
                              "Creating: " + r + "\\DB1\\Templates\\General Templates\\...",
                              "Moving: " + r + "\\DB1\\2023\\5\\Templates\\8.doc...",
                              QStringLiteral("Conversion Complete."),
                          }));
    EXPECT_EQ(storedPaths(), convertedPaths);
    EXPECT_EQ(documents(), oldDocuments);
    // The old files must still be there with their old bytes: although the messages say "Moving",
    // the conversion copies and leaves the source alone.
    for (const QString &row : oldPaths) {
        SCOPED_TRACE(qPrintable(row));
        const QString path = row.section(QLatin1Char('|'), 1);
        EXPECT_EQ(content(path), oldDocuments.at(row.section(QLatin1Char('|'), 0, 0).toInt()));
    }
    // Exactly these four names, hidden entries included, so no temporary file stays behind and no
    // template got a second copy.
    EXPECT_EQ(entries(QStringLiteral("\\DB1\\Templates\\FAM")),
              QStringList({"Affidavit.doc", "Consent Orders.docx", "Letter to Client.doc", "Old Letter.doc"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Company, DocTemp_StoreMethod FROM SystemControl")),
              QStringList{QStringLiteral("1|1")});
}

// With no rows to convert the "Converting" line is not sent, but the database is still marked, so
// the next run stops at the mark.
TEST_F(ConvertTest, EmptyTemplateListOnlyMarksTheDatabase)
{
    exec(QStringLiteral("DELETE FROM dcTemplates"));

    run();

    EXPECT_EQ(ui.results,
              QStringList({QStringLiteral("No templates in table."), QStringLiteral("Conversion Complete.")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Company, DocTemp_StoreMethod FROM SystemControl")),
              QStringList{QStringLiteral("1|1")});
}

// ---------------------------------------------------------------------------
// The database's mark decides whether anything happens.

struct MarkCase {
    const char *name;
    const char *setup; // statement run before the conversion, or nullptr
    // When true, the run must send its single message and change nothing; when false, it must
    // convert fully.
    bool alreadyConverted;
    // The one SystemControl row expected afterwards, as Company and mark. "1|2" shows that an
    // existing mark of 2 is kept and not reduced to 1.
    const char *systemControlAfter;
};
// GoogleTest finds this overload through the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct. It has to stay in the same namespace as the struct.
void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertMarkTest : public ConvertTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ConvertMarkTest, ConvertsOnlyAnUnmarkedDatabase)
{
    if (GetParam().setup)
        exec(QString::fromUtf8(GetParam().setup));
    // Taken after the setup statement, so that the comparison covers the run alone.
    const QString before = databaseFingerprint();

    run();

    if (GetParam().alreadyConverted) {
        EXPECT_EQ(ui.results, QStringList{QStringLiteral("Already using new template storage system.")});
        EXPECT_EQ(databaseFingerprint(), before);
        // The CONV folder is one that a conversion would create, so its absence shows that the
        // file system was left alone as well as the database.
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("\\DB1\\Templates\\CONV"))));
    } else {
        EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
        EXPECT_EQ(storedPaths(), convertedPaths);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT Company, DocTemp_StoreMethod FROM SystemControl")),
              QStringList{QString::fromUtf8(GetParam().systemControlAfter)});
}

// A NULL mark and a missing row both count as unconverted. With the row deleted the run has to add
// one, and the 1 in its Company column comes from the name DB1.
INSTANTIATE_TEST_SUITE_P(
    Marks, ConvertMarkTest,
    ::testing::Values(MarkCase{"MarkedOne", "UPDATE SystemControl SET DocTemp_StoreMethod = 1", true, "1|1"},
                      MarkCase{"MarkedTwo", "UPDATE SystemControl SET DocTemp_StoreMethod = 2", true, "1|2"},
                      MarkCase{"Unmarked", nullptr, false, "1|1"},
                      MarkCase{"MarkIsNull", "UPDATE SystemControl SET DocTemp_StoreMethod = NULL", false, "1|1"},
                      MarkCase{"NoSystemControlRow", "DELETE FROM SystemControl", false, "1|1"}),
    caseName);

// ---------------------------------------------------------------------------
// Where a template goes, by its matter type and name.

struct FolderCase {
    const char *name;
    const char *mattType; // nullptr: NULL
    const char *templateName;
    // The full stored path expected, with the cleaned folder and file name. Backslashes are
    // doubled here only because of the C++ literal.
    const char *newPath;
};
void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertFolderTest : public ConvertTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ConvertFolderTest, FilesTheDocumentInItsMatterFolder)
{
    const FolderCase &c = GetParam();
    // With the demo rows gone the added template is the only one, so its folder is new and the
    // "Creating" message checked below must come from it.
    exec(QStringLiteral("DELETE FROM dcTemplates"));
    const QString oldPath = QStringLiteral("\\DB1\\2023\\5\\Templates\\99.doc");
    const int id =
        addTemplate(c.mattType, QString::fromUtf8(c.templateName), QStringLiteral("doc"), oldPath, "memo bytes");

    run();

    const QString newPath = QString::fromUtf8(c.newPath);
    EXPECT_EQ(docPath(id), newPath);
    EXPECT_EQ(content(newPath), QByteArray("memo bytes"));
    EXPECT_EQ(content(oldPath), QByteArray("memo bytes"));
    // Cuts off the last part: "\DB1\Templates\PRN_\Memo.doc" gives "\DB1\Templates\PRN_", and the
    // file name below is then "Memo.doc".
    const QString folder = newPath.section(QLatin1Char('\\'), 0, -2);
    EXPECT_TRUE(ui.results.contains("Creating: " + root() + folder + "\\..."));
    // Nothing lands beside the matter folders or above them.
    const QString fileName = newPath.section(QLatin1Char('\\'), -1);
    // These two places are where an uncleaned matter type would lead: "." would put Memo.doc
    // directly into Templates, and ".." would put it into DB1.
    EXPECT_FALSE(exists("\\DB1\\Templates\\" + fileName));
    EXPECT_FALSE(exists("\\DB1\\" + fileName));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// Three rules show in these rows. A refused character becomes one underscore each, so "Yes/No?
// *Now*!" gives "Yes_No_ _Now__". A folder name ending in a dot or a space gets an underscore at
// its end, because Windows drops such endings and "FAM." would mean FAM. A device name gets the
// underscore before its extension, so "LPT9.x" gives "LPT9_.x", since Windows takes the name for
// the device with an extension too.
INSTANTIATE_TEST_SUITE_P(
    Folders, ConvertFolderTest,
    ::testing::Values(
        FolderCase{"NoMatterType", nullptr, "Memo", "\\DB1\\Templates\\General Templates\\Memo.doc"},
        FolderCase{"EmptyMatterType", "", "Memo", "\\DB1\\Templates\\General Templates\\Memo.doc"},
        FolderCase{"DeviceNamePRN", "PRN", "Memo", "\\DB1\\Templates\\PRN_\\Memo.doc"},
        FolderCase{"DeviceNameNUL", "NUL", "Memo", "\\DB1\\Templates\\NUL_\\Memo.doc"},
        FolderCase{"QuotesInMatterTypeAndName", "O'Neil", "Client's Letter",
                   "\\DB1\\Templates\\O'Neil\\Client's Letter.doc"},
        FolderCase{"CleanedCharacters", "A/B\\C", "Yes/No? *Now*!", "\\DB1\\Templates\\A_B_C\\Yes_No_ _Now__.doc"},
        FolderCase{"ParentFolderName", "..", "Memo", "\\DB1\\Templates\\.._\\Memo.doc"},
        FolderCase{"OwnFolderName", ".", "Memo", "\\DB1\\Templates\\._\\Memo.doc"},
        FolderCase{"DotsAndSpaces", ". .", "Memo", "\\DB1\\Templates\\. ._\\Memo.doc"},
        FolderCase{"TrailingDot", "FAM.", "Memo", "\\DB1\\Templates\\FAM._\\Memo.doc"},
        FolderCase{"TrailingSpace", "FAM ", "Memo", "\\DB1\\Templates\\FAM _\\Memo.doc"},
        FolderCase{"DeviceNameInLowerCase", "con", "Memo", "\\DB1\\Templates\\con_\\Memo.doc"},
        FolderCase{"DeviceNameCOM1", "COM1", "Memo", "\\DB1\\Templates\\COM1_\\Memo.doc"},
        FolderCase{"DeviceNameWithExtension", "LPT9.x", "Memo", "\\DB1\\Templates\\LPT9_.x\\Memo.doc"},
        FolderCase{"CharactersWindowsRefuses", "A<B>:C\"D|E", "Memo", "\\DB1\\Templates\\A_B__C_D_E\\Memo.doc"},
        FolderCase{"ControlCharacter", "A\tB", "Memo", "\\DB1\\Templates\\A_B\\Memo.doc"}),
    caseName);

// ---------------------------------------------------------------------------
// A template already at its target is left alone; only a to z match in any case.

struct PlaceCase {
    const char *name;
    const char *templateName;
    const char *storedPath;
    // True when the stored path counts as the template's own target, so that neither the row nor
    // the file may be touched.
    bool inPlace;
};
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertPlaceTest : public ConvertTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ConvertPlaceTest, RecognisesATemplateInPlace)
{
    const PlaceCase &c = GetParam();
    const QString storedPath = QString::fromUtf8(c.storedPath);
    const QString id = templateId(QStringLiteral("Letter to Client"), QStringLiteral("FAM"));
    ASSERT_FALSE(id.isEmpty());
    // Runs before the capture starts, so this UPDATE is not mistaken below for one sent by the
    // conversion.
    exec(QStringLiteral("UPDATE dcTemplates SET NAME = %1, DOC_PATH = %2 WHERE IDSEQ = %3")
             .arg(QuotedStr(QString::fromUtf8(c.templateName)), QuotedStr(storedPath), id));
    put(storedPath, "placed");

    const QStringList statements = runCapturing();

    // Looks for an update of this row only. The number is tied to the end of the statement, so
    // IDSEQ 1 does not match a statement that ends in "= 11".
    const bool updated =
        statements.contains(QRegularExpression(QStringLiteral("^UPDATE dcTemplates .* = %1$").arg(id)));
    const bool moved = ui.results.contains("Moving: " + root() + storedPath + "...");
    EXPECT_EQ(updated, !c.inPlace);
    EXPECT_EQ(moved, !c.inPlace);
    const QString target = "\\DB1\\Templates\\FAM\\" + QString::fromUtf8(c.templateName) + ".doc";
    // A template in place keeps the spelling it was stored with, even in other letter case; the
    // path is not rewritten to the target's spelling.
    EXPECT_EQ(docPath(id), c.inPlace ? storedPath : target);
}

// The accented row is the counterexample: É and é do not match, so the stored path names another
// file and the document has to be moved. Folding the whole of Unicode instead of a to z would
// break this case.
INSTANTIATE_TEST_SUITE_P(Places, ConvertPlaceTest,
                         ::testing::Values(PlaceCase{"SameText", "Letter to Client",
                                                     "\\DB1\\Templates\\FAM\\Letter to Client.doc", true},
                                           PlaceCase{"OtherLetterCase", "Letter to Client",
                                                     "\\db1\\TEMPLATES\\fam\\LETTER TO CLIENT.DOC", true},
                                           PlaceCase{"AccentedLetterInOtherCase", "Lettre à Élise",
                                                     "\\DB1\\Templates\\FAM\\Lettre à élise.doc", false}),
                         caseName);

// ---------------------------------------------------------------------------
// Documents that are not there.

struct MissingCase {
    const char *name;
    const char *storedPath; // nullptr: NULL
};
void PrintTo(const MissingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertMissingTest : public ConvertTest, public ::testing::WithParamInterface<MissingCase> {};

// A missing document does not hold the conversion up: the row gets its new path, no file is made
// there and the other templates follow as usual.
TEST_P(ConvertMissingTest, PointsToTheNewPlaceAnyway)
{
    const QString fileNote = templateId(QStringLiteral("File Note"), QStringLiteral("LIT"));
    ASSERT_FALSE(fileNote.isEmpty());
    exec(QStringLiteral("UPDATE dcTemplates SET DOC_PATH = %1 WHERE IDSEQ = %2")
             .arg(sqlText(GetParam().storedPath), fileNote));

    run();

    // With no stored path the text after the root is empty, so the message is expected to name the
    // bare document root.
    const QString current = root() + QString::fromUtf8(GetParam().storedPath);
    EXPECT_TRUE(ui.results.contains(current + " - does not exist...")) << qPrintable(ui.results.join('\n'));
    EXPECT_EQ(docPath(fileNote), QStringLiteral("\\DB1\\Templates\\LIT\\File Note.doc"));
    EXPECT_FALSE(exists(QStringLiteral("\\DB1\\Templates\\LIT\\File Note.doc")));
    EXPECT_EQ(storedPaths(), convertedPaths);
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

INSTANTIATE_TEST_SUITE_P(Missing, ConvertMissingTest,
                         ::testing::Values(MissingCase{"FileGone", "\\DB1\\2023\\5\\Templates\\gone.doc"},
                                           MissingCase{"NoStoredPath", nullptr}),
                         caseName);

// ---------------------------------------------------------------------------
// Targets that are taken: by another template of the run, or by a file that
// was there before.

TEST_F(ConvertTest, TemplatesWhoseNamesCleanAlikeKeepTheirOwnDocuments)
{
    // Both names clean to Note_1. The template added first has the lower IDSEQ, is walked first
    // and keeps the plain name; the other gets its number before the extension, so with IDSEQ 10
    // it becomes Note_1_10.doc.
    const int first = addTemplate("FAM", QStringLiteral("Note/1"), QStringLiteral("doc"),
                                  QStringLiteral("\\DB1\\2024\\4\\Templates\\20.doc"), "first");
    const int second = addTemplate("FAM", QStringLiteral("Note?1"), QStringLiteral("doc"),
                                   QStringLiteral("\\DB1\\2024\\4\\Templates\\21.doc"), "second");

    run();

    const QString firstPath = QStringLiteral("\\DB1\\Templates\\FAM\\Note_1.doc");
    const QString secondPath = QStringLiteral("\\DB1\\Templates\\FAM\\Note_1_%1.doc").arg(second);
    EXPECT_EQ(docPath(first), firstPath);
    EXPECT_EQ(docPath(second), secondPath);
    EXPECT_EQ(content(firstPath), QByteArray("first"));
    EXPECT_EQ(content(secondPath), QByteArray("second"));

    // A run after this one finds every template in its place.
    exec(QStringLiteral("UPDATE SystemControl SET DocTemp_StoreMethod = 0"));
    // The mark is reset first, because otherwise the run would stop there and prove nothing. The
    // numbered name has to be recognised as the template's place; if only the plain name counted,
    // each run would try to move the second template again.
    const QStringList again = runCapturing();
    EXPECT_FALSE(again.contains(QRegularExpression(QStringLiteral("^UPDATE dcTemplates"))))
        << qPrintable(again.join('\n'));
    EXPECT_EQ(docPath(second), secondPath);
}

// The file at one template's target is another template's present document,
// not yet copied: replacing it first would give that template the wrong bytes.
TEST_F(ConvertTest, TargetHoldingAnotherTemplatesDocumentIsNotReplaced)
{
    // Note has the lower IDSEQ and is walked while Note.doc is still the only copy of Other's
    // document. It therefore has to take a numbered name, although Other moves away later in the
    // same run.
    const int note = addTemplate("FAM", QStringLiteral("Note"), QStringLiteral("doc"),
                                 QStringLiteral("\\DB1\\2024\\4\\Templates\\30.doc"), "note");
    const int other = addTemplate("FAM", QStringLiteral("Other"), QStringLiteral("doc"),
                                  QStringLiteral("\\DB1\\Templates\\FAM\\Note.doc"), "other");

    run();

    const QString notePath = QStringLiteral("\\DB1\\Templates\\FAM\\Note_%1.doc").arg(note);
    const QString otherPath = QStringLiteral("\\DB1\\Templates\\FAM\\Other.doc");
    EXPECT_EQ(docPath(note), notePath);
    EXPECT_EQ(docPath(other), otherPath);
    EXPECT_EQ(content(notePath), QByteArray("note"));
    EXPECT_EQ(content(otherPath), QByteArray("other"));
    // The source stays after its copy was made, so Note.doc still holds Other's bytes even though
    // no row names it any more.
    EXPECT_EQ(content(QStringLiteral("\\DB1\\Templates\\FAM\\Note.doc")), QByteArray("other"));
}

// Reserving a target has to look at the stored paths of templates not yet walked, and without
// regard to letter case: "affidavit.DOC" and "Affidavit.doc" differ as text but are one file on
// Windows.
TEST_F(ConvertTest, TemplateNamedLikeOnePlacedLaterDoesNotReplaceIt)
{
    // Letter to Client is walked first and now takes the name of Affidavit,
    // which is already in place at FAM\Affidavit.doc.
    const QString letter = templateId(QStringLiteral("Letter to Client"), QStringLiteral("FAM"));
    const QString affidavit = templateId(QStringLiteral("Affidavit"), QStringLiteral("FAM"));
    ASSERT_FALSE(letter.isEmpty() || affidavit.isEmpty());
    // The clash is only tested when the renamed template is walked before the one in place, so the
    // order in the demo data is checked first.
    ASSERT_LT(letter.toInt(), affidavit.toInt());
    exec(QStringLiteral("UPDATE dcTemplates SET NAME = 'affidavit', DOC_EXTENSION = 'DOC' WHERE IDSEQ = %1")
             .arg(letter));
    const std::map<int, QByteArray> oldDocuments = documents();

    run();

    // The number goes between the name and the extension, and both keep the letter case of the
    // row.
    EXPECT_EQ(docPath(letter), QStringLiteral("\\DB1\\Templates\\FAM\\affidavit_%1.DOC").arg(letter));
    EXPECT_EQ(docPath(affidavit), QStringLiteral("\\DB1\\Templates\\FAM\\Affidavit.doc"));
    EXPECT_EQ(documents(), oldDocuments);
}

// A file at the target that no template names is not the run's to replace.
TEST_F(ConvertTest, FileAlreadyAtTheTargetIsKept)
{
    const QString target = QStringLiteral("\\DB1\\Templates\\CONV\\Contract of Sale.doc");
    put(target, "someone else's contract");
    // Read before the run, as the expected bytes for the numbered file.
    const QByteArray document = content(QStringLiteral("\\DB1\\2024\\3\\Templates\\5.doc"));
    const QString sale = templateId(QStringLiteral("Contract of Sale"), QStringLiteral("CONV"));
    ASSERT_FALSE(sale.isEmpty());

    run();

    EXPECT_EQ(content(target), QByteArray("someone else's contract"));
    EXPECT_EQ(docPath(sale), QStringLiteral("\\DB1\\Templates\\CONV\\Contract of Sale_%1.doc").arg(sale));
    EXPECT_EQ(content(docPath(sale)), document);
    // The source is announced once, although its first choice of name was refused.
    EXPECT_EQ(ui.results.filter(QStringLiteral("\\5.doc...")).size(), 1);
}

// A file at the target holding the template's own bytes, as a run that broke
// off between the copy and the update leaves it, is the template's.
TEST_F(ConvertTest, FileAtTheTargetWithTheSameBytesIsTaken)
{
    const QString target = QStringLiteral("\\DB1\\Templates\\CONV\\Contract of Sale.doc");
    put(target, content(QStringLiteral("\\DB1\\2024\\3\\Templates\\5.doc")));
    const QString sale = templateId(QStringLiteral("Contract of Sale"), QStringLiteral("CONV"));
    ASSERT_FALSE(sale.isEmpty());

    run();

    EXPECT_EQ(docPath(sale), target);
    // One file per template: equal bytes at the target are taken over, and no numbered copy is
    // made beside them.
    EXPECT_EQ(entries(QStringLiteral("\\DB1\\Templates\\CONV")),
              QStringList({"Contract of Sale.doc", "Letter to Client.doc"}));
}

// ---------------------------------------------------------------------------
// Stored paths are compared as the file system resolves them.

struct SpellingCase {
    const char *name;
    const char *storedPath; // \DB1\Templates\FAM\Letter.doc spelt otherwise
};
void PrintTo(const SpellingCase &c, std::ostream *os)
{
    *os << c.name;
}

// The two tests use the same spellings from both sides: once the path belongs to another template
// and blocks the target, once it belongs to the template itself and needs no move.
class ConvertSpellingTest : public ConvertTest, public ::testing::WithParamInterface<SpellingCase> {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        // Leaves just the templates a test adds, so that the messages and the captured statements
        // can be compared exactly.
        exec(QStringLiteral("DELETE FROM dcTemplates"));
    }
    QString spelt() const { return QString::fromUtf8(GetParam().storedPath); }
};

// The document of "Other" lies at the target of "Letter", walked first.
TEST_P(ConvertSpellingTest, DocumentAtAnotherTemplatesTargetKeepsItsBytes)
{
    // Letter is added first and so walked first, while its target still holds Other's only copy
    // under a different spelling. A comparison of plain text would miss that and overwrite the
    // document.
    const int letter = addTemplate("FAM", QStringLiteral("Letter"), QStringLiteral("doc"),
                                   QStringLiteral("\\DB1\\2024\\4\\Templates\\40.doc"), "letter");
    const int other = addTemplate("FAM", QStringLiteral("Other"), QStringLiteral("doc"), spelt(), "other");

    run();

    EXPECT_EQ(content(docPath(letter)), QByteArray("letter"));
    EXPECT_EQ(content(docPath(other)), QByteArray("other"));
    EXPECT_EQ(content(QStringLiteral("\\DB1\\Templates\\FAM\\Letter.doc")), QByteArray("other"));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// A path that resolves to the target counts as in place whatever its spelling, so it stays as
// stored and neither a statement nor a message is sent for it.
TEST_P(ConvertSpellingTest, DocumentAtItsOwnTargetIsInPlace)
{
    const int letter = addTemplate("FAM", QStringLiteral("Letter"), QStringLiteral("doc"), spelt(), "letter");

    const QStringList statements = runCapturing();

    EXPECT_EQ(docPath(letter), spelt());
    EXPECT_FALSE(statements.contains(QRegularExpression(QStringLiteral("^UPDATE dcTemplates"))));
    EXPECT_EQ(ui.results, QStringList({QStringLiteral("Converting DB1..."), QStringLiteral("Conversion Complete.")}));
}

// Each spelling resolves to \DB1\Templates\FAM\Letter.doc: "." stays in Templates, slashes count
// as backslashes, a doubled separator counts once, and "2024\.." leads back to DB1.
INSTANTIATE_TEST_SUITE_P(Spellings, ConvertSpellingTest,
                         ::testing::Values(SpellingCase{"OwnFolderStep", "\\DB1\\Templates\\.\\FAM\\Letter.doc"},
                                           SpellingCase{"ForwardSlashes", "/DB1/Templates/FAM/Letter.doc"},
                                           SpellingCase{"DoubledSeparator", "\\DB1\\Templates\\FAM\\\\Letter.doc"},
                                           SpellingCase{"ParentFolderStep",
                                                        "\\DB1\\2024\\..\\Templates\\FAM\\Letter.doc"}),
                         caseName);

TEST_F(ConvertTest, StoredPathLeavingTheStoreIsLeftAlone)
{
    // The first ".." leads from DB1 to the document root and the second one above it, so the file
    // lies beside the store and not in it.
    const QString stored = QStringLiteral("\\DB1\\..\\..\\outside.doc");
    put(stored, "outside");
    const QString fileNote = templateId(QStringLiteral("File Note"), QStringLiteral("LIT"));
    ASSERT_FALSE(fileNote.isEmpty());
    exec(QStringLiteral("UPDATE dcTemplates SET DOC_PATH = %1 WHERE IDSEQ = %2").arg(QuotedStr(stored), fileNote));

    run();

    EXPECT_TRUE(ui.results.contains(root() + stored + " - lies outside the document store, left as it is..."))
        << qPrintable(ui.results.join('\n'));
    // Unlike a missing document, one outside the store keeps its row unchanged; pointing the row
    // to a new path without copying would lose the way to the document.
    EXPECT_EQ(docPath(fileNote), stored);
    EXPECT_FALSE(exists(QStringLiteral("\\DB1\\Templates\\LIT\\File Note.doc")));
    // Every other template is converted.
    QStringList expected = convertedPaths;
    // Puts the unchanged path into the expected list for this one row; the bar has to be kept, as
    // storedPaths() gives it.
    for (QString &row : expected) {
        if (row.section(QLatin1Char('|'), 0, 0) == fileNote)
            row = fileNote + QLatin1Char('|') + stored;
    }
    EXPECT_EQ(storedPaths(), expected);
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// A name and extension that clean to no file name of their own: the
// template's number names the file, and the templates after it are converted.
TEST_F(ConvertTest, NameOfNoFileTakesTheTemplateNumber)
{
    struct Case {
        QString name, extension, fileName; // %1 in fileName: the template's IDSEQ
    };
    // Names made of nothing but dots and spaces take the number alone, without an extension: IDSEQ
    // 12 gives the file "12". An extension with letters is enough for a name, so an empty name
    // with "doc" gives ".doc".
    const std::vector<Case> cases{{"", "", "%1"},   {".", "", "%1"},     {"..", "", "%1"},     {"", ".", "%1"},
                                  {" ", " ", "%1"}, {"", "doc", ".doc"}, {".", "doc", "..doc"}};
    struct Added {
        int id;
        QString fileName;
        QByteArray bytes;
    };
    std::vector<Added> added;
    for (const Case &c : cases) {
        // The index makes each source path different, and the path also serves as the document's
        // bytes. A document that ended up with the wrong template would be noticed.
        const QString stored = QStringLiteral("\\DB1\\2024\\4\\Templates\\%1.x").arg(added.size());
        const int id = addTemplate("FAM", c.name, c.extension, stored, stored.toUtf8());
        added.push_back({id, c.fileName.arg(id), stored.toUtf8()});
    }

    run();

    for (const Added &a : added) {
        SCOPED_TRACE(qPrintable(a.fileName));
        EXPECT_EQ(docPath(a.id), "\\DB1\\Templates\\FAM\\" + a.fileName);
        EXPECT_EQ(content(docPath(a.id)), a.bytes);
    }
    // The added templates have higher numbers than the demo ones, so the first eight rows must be
    // the demo templates, converted as usual.
    EXPECT_EQ(storedPaths().mid(0, 8), convertedPaths);
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// A target needs a name Windows takes for a file, no entry of any kind in its
// place, and a stored path that Doc_Path holds whole.
TEST_F(ConvertTest, TargetNameFitsWindowsTheFolderAndTheColumn)
{
    const QString folder = QStringLiteral("\\DB1\\Templates\\FAM\\");
    // A folder stands where the template Blocked would go. A check for files alone would not see
    // it and the write would fail.
    ASSERT_TRUE(QDir().mkpath(local(folder + "Blocked.doc")));
    // Doc_Path holds 255 characters, as NAME does: the folder leaves less for the file.
    const QString longName(250, QLatin1Char('L'));
    struct Case {
        QString name, fileName; // %1 in fileName: the template's IDSEQ; "<cut>": the long name cut
    };
    // The device check ignores letter case and trailing spaces, and the underscore goes right
    // after the device name: "lpt1.old" gives "lpt1_.old" and "Com9 " gives "Com9_ ". The two long
    // names differ only in length, so both are cut to the same letters and the number has to keep
    // them apart.
    const std::vector<Case> cases{
        {"CON", "CON_.doc"},           {"nul", "nul_.doc"}, {"lpt1.old", "lpt1_.old.doc"}, {"Com9 ", "Com9_ .doc"},
        {"Blocked", "Blocked_%1.doc"}, {longName, "<cut>"}, {longName + "x", "<cut>"}};
    std::vector<std::pair<int, QString>> added;
    for (const Case &c : cases) {
        const QString stored = QStringLiteral("\\DB1\\2024\\4\\Templates\\%1.x").arg(added.size());
        const int id = addTemplate("FAM", c.name, QStringLiteral("doc"), stored, stored.toUtf8());
        QString fileName = c.fileName.contains("%1") ? c.fileName.arg(id) : c.fileName;
        if (c.fileName == "<cut>") {
            const QString number = "_" + QString::number(id);
            // The cut name fills the column exactly. For IDSEQ 14 that is 255 - 19 - 4 - 3 = 229
            // letters, then "_14" and ".doc". The number is never cut, since it makes the name
            // unique.
            fileName = QString(255 - folder.size() - 4 - number.size(), QLatin1Char('L')) + number + ".doc";
        }
        added.emplace_back(id, fileName);
    }

    run();

    for (int i = 0; i < int(added.size()); ++i) {
        const auto &[id, fileName] = added[i];
        SCOPED_TRACE(qPrintable(fileName));
        EXPECT_EQ(docPath(id), folder + fileName);
        // Reads the value back from the table, so the limit is checked on what was really stored.
        EXPECT_LE(docPath(id).size(), 255);
        EXPECT_EQ(content(docPath(id)), QStringLiteral("\\DB1\\2024\\4\\Templates\\%1.x").arg(i).toUtf8());
    }
    // The blocking folder must not be replaced or removed to make room.
    EXPECT_TRUE(QFileInfo(local(folder + "Blocked.doc")).isDir());
    // Names that had to be changed do not count as templates left alone, so the database is
    // marked.
    EXPECT_EQ(value(QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl")), QStringLiteral("1"));
}

// A template left alone keeps the database unmarked, so that a later run,
// once its path is put right, converts it.
TEST_F(ConvertTest, TemplateLeftAloneIsConvertedByALaterRun)
{
    const QString outside = QStringLiteral("\\DB1\\..\\..\\outside.doc");
    put(outside, "outside");
    const QString fileNote = templateId(QStringLiteral("File Note"), QStringLiteral("LIT"));
    ASSERT_FALSE(fileNote.isEmpty());
    // Kept so that the path can be put right before the second run.
    const QString original = docPath(fileNote);
    exec(QStringLiteral("UPDATE dcTemplates SET DOC_PATH = %1 WHERE IDSEQ = %2").arg(QuotedStr(outside), fileNote));

    const u_TemplatePathConvert::ConvertOutcome first = run();
    // The outcome lists the skipped templates with a reason, which lets a caller report them
    // without reading the messages. The ASSERT guards the first() calls that follow.
    ASSERT_EQ(first.leftAlone.size(), 1);
    EXPECT_EQ(first.leftAlone.first().idseq, fileNote.toInt());
    EXPECT_EQ(first.leftAlone.first().name, "File Note");
    EXPECT_EQ(first.leftAlone.first().reason, "its document lies outside the document store");
    EXPECT_TRUE(ui.results.contains(
        "1 template(s) left as they are; the database stays unconverted, so a later run converts them."))
        << qPrintable(ui.results.join('\n'));
    // The closing line is the same whether or not templates were left alone. What tells the two
    // apart is the mark, which stays 0, and the list in the outcome.
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
    EXPECT_EQ(value(QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl")), QStringLiteral("0"));

    exec(QStringLiteral("UPDATE dcTemplates SET DOC_PATH = %1 WHERE IDSEQ = %2").arg(QuotedStr(original), fileNote));
    // Without clearing, the first run's line about templates left as they are would still be found
    // by the last check.
    ui.results.clear();
    EXPECT_TRUE(run().leftAlone.isEmpty());
    EXPECT_EQ(storedPaths(), convertedPaths);
    EXPECT_EQ(value(QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl")), QStringLiteral("1"));
    EXPECT_TRUE(ui.results.filter("left as they are").isEmpty());
}

// ---------------------------------------------------------------------------
// Reads and writes stay inside the store.

struct HostileSourceCase {
    const char *name;
    // Null for the FIFO case, which makes no link.
    const char *linkTarget; // File Note's document becomes a link to this; "<outside>": a file beside the store
    bool fifo;
};
void PrintTo(const HostileSourceCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertHostileSourceTest : public ConvertTest, public ::testing::WithParamInterface<HostileSourceCase> {};

// A link out of the store, a FIFO or a device is no document: reported as
// missing, and nothing is read from it.
TEST_P(ConvertHostileSourceTest, IsReportedAsMissing)
{
    const HostileSourceCase &c = GetParam();
    const QString stored = QStringLiteral("\\DB1\\2023\\5\\Templates\\7.doc");
    // Lies in the test's temporary folder but not below the document root, so a link to it leads
    // out of the store.
    const QString outside = m_dir.path() + QStringLiteral("/outside.doc");
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // The demo document has to go first, because neither mkfifo nor a link can take the place of
    // an existing file.
    ASSERT_TRUE(QFile::remove(local(stored)));
    if (c.fifo) {
        // Opening a FIFO for reading normally waits for a writer, and there is none here. The type
        // of the file must therefore be checked without such an open; a run that tries it hangs.
        ASSERT_EQ(::mkfifo(QFile::encodeName(local(stored)).constData(), 0600), 0);
    } else {
        const QString target = QString::fromUtf8(c.linkTarget);
        ASSERT_TRUE(QFile::link(target == QLatin1String("<outside>") ? outside : target, local(stored)));
    }

    run();

    EXPECT_TRUE(ui.results.contains(root() + stored + " - does not exist...")) << qPrintable(ui.results.join('\n'));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("\\DB1\\Templates\\LIT\\File Note.doc"))));
    // As with any missing document, the row still gets its new path, and the run marks no
    // difference between the two in its result.
    EXPECT_EQ(storedPaths(), convertedPaths);
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// /dev/zero never ends, so reading it like a document would not come back. A link that stays
// inside the store is not among these cases.
INSTANTIATE_TEST_SUITE_P(Sources, ConvertHostileSourceTest,
                         ::testing::Values(HostileSourceCase{"LinkToAFileOutside", "<outside>", false},
                                           HostileSourceCase{"LinkToEtcHostname", "/etc/hostname", false},
                                           HostileSourceCase{"LinkToADevice", "/dev/zero", false},
                                           HostileSourceCase{"Fifo", nullptr, true}),
                         caseName);

// A matter folder that is a link to a folder outside: nothing is written
// there, and the template is reported and left alone.
TEST_F(ConvertTest, MatterFolderLinkedOutsideIsNotWrittenTo)
{
    const QString outside = m_dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(outside));
    // Templates has to exist before the link can be made in it.
    fs.forceDirectories(local(QStringLiteral("\\DB1\\Templates")));
    ASSERT_TRUE(QFile::link(outside, local(QStringLiteral("\\DB1\\Templates\\ZZ"))));
    const QString stored = QStringLiteral("\\DB1\\2023\\5\\Templates\\99.doc");
    const int id = addTemplate("ZZ", QStringLiteral("Memo"), QStringLiteral("doc"), stored, "memo");

    const u_TemplatePathConvert::ConvertOutcome outcome = run();
    ASSERT_EQ(outcome.leftAlone.size(), 1);
    EXPECT_EQ(outcome.leftAlone.first().idseq, id);
    EXPECT_EQ(outcome.leftAlone.first().reason, "its new folder lies outside the document store");

    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(docPath(id), stored);
    // The message names the target, not the source, since it is the new folder that leads out of
    // the store. Compare StoredPathLeavingTheStoreIsLeftAlone, where the source is named.
    EXPECT_TRUE(ui.results.contains(root() + "\\DB1\\Templates\\ZZ\\Memo.doc - lies outside the document store, "
                                             "left as it is..."))
        << qPrintable(ui.results.join('\n'));
    EXPECT_EQ(storedPaths().mid(0, 8), convertedPaths);
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// A document named as another's followed by ".part", and the longest name the
// stored path (varchar(255)) can hold: a write's temporary name is neither,
// and fits.
TEST_F(ConvertTest, DocumentNamesLeaveNoRoomForATemporaryName)
{
    // This document is already in place as Letter.doc.part. If a write to Letter.doc used the
    // temporary name Letter.doc.part, it would overwrite these bytes.
    const int part = addTemplate("FAM", QStringLiteral("Letter.doc"), QStringLiteral("part"),
                                 QStringLiteral("\\DB1\\Templates\\FAM\\Letter.doc.part"), "part");
    const int letter = addTemplate("FAM", QStringLiteral("Letter"), QStringLiteral("doc"),
                                   QStringLiteral("\\DB1\\2024\\4\\Templates\\50.doc"), "letter");
    // The folder and ".doc" take 23 characters, which leaves 232 letters and a path of exactly
    // 255. The file name alone is 236 characters, so on a file system that allows 255 a temporary
    // name has little room for anything longer.
    const QString longName(255 - int(qstrlen("\\DB1\\Templates\\FAM\\.doc")), QLatin1Char('L'));
    const int longOne = addTemplate("FAM", longName, QStringLiteral("doc"),
                                    QStringLiteral("\\DB1\\2024\\4\\Templates\\51.doc"), "long");

    run();

    EXPECT_EQ(content(docPath(part)), QByteArray("part"));
    EXPECT_EQ(content(docPath(letter)), QByteArray("letter"));
    EXPECT_EQ(docPath(longOne), "\\DB1\\Templates\\FAM\\" + longName + ".doc");
    EXPECT_EQ(content(docPath(longOne)), QByteArray("long"));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
}

// A real full disk: a small tmpfs as a matter folder. Skipped where mounting
// is not allowed.
TEST_F(ConvertTest, FullDiskGivesTheSystemsOwnText)
{
    const QString folder = local(QStringLiteral("\\DB1\\Templates\\BIG"));
    // The folder must exist to be a mount point. The conversion then finds its matter folder in
    // place and writes into the small file system.
    fs.forceDirectories(folder);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Unmounts on each way out of the test, including a failed check or an unexpected exception,
    // so that the temporary folder can be removed afterwards.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{QFile::encodeName(folder)};
    // Leaves Big as the one template to convert, so the error can only come from its copy: 200 KiB
    // do not fit into 64 KiB.
    exec(QStringLiteral("DELETE FROM dcTemplates"));
    addTemplate("BIG", QStringLiteral("Big"), QStringLiteral("doc"),
                QStringLiteral("\\DB1\\2024\\4\\Templates\\60.doc"), QByteArray(200 * 1024, 'x'));

    try {
        run();
        ADD_FAILURE() << "the conversion did not fail";
    } catch (const FileError &e) {
        EXPECT_TRUE(e.text().endsWith(QStringLiteral(": No space left on device"))) << e.what();
    }
    // The partly written file must be gone too, whatever its name; hidden files are included for
    // that reason.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// ---------------------------------------------------------------------------
// A run that fails half-way names the failing path; the next run finishes.

struct FailureCase {
    const char *name;
    const char *failCreateDir;
    const char *failWrite;
    // Checked inside the error text, after the document root. For a folder that cannot be made it
    // is the folder, for a copy that fails the target file.
    const char *failingPath; // below the document root, native
    // The source of the last "Moving" message before the failure, which shows how far the run had
    // come.
    const char *lastMessage; // below the document root, stored form
};
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertFailureTest : public ConvertTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertFailureTest, SecondRunFinishesTheJob)
{
    const FailureCase &c = GetParam();
    // Both are taken before the first run, as the state that the interrupted run may change only
    // in part.
    const std::map<int, QByteArray> oldDocuments = documents();
    const QStringList oldPaths = storedPaths();
    fs.failCreateDir = QString::fromUtf8(c.failCreateDir);
    fs.failWrite = QString::fromUtf8(c.failWrite);

    try {
        run();
        ADD_FAILURE() << "the conversion did not fail";
    } catch (const FileError &e) {
        EXPECT_TRUE(e.text().contains(site.docRoot + QString::fromUtf8(c.failingPath))) << e.what();
    }

    // A failing folder leaves the previous document's line last, so "Creating" is expected only
    // once the folder is made. A failing copy leaves its own line last, as "Moving" is sent before
    // the copy.
    EXPECT_EQ(ui.lastResult(), "Moving: " + root() + QString::fromUtf8(c.lastMessage) + "...");
    // Consent Orders and Old Letter were done, Contract of Sale failed, the
    // rest were not reached.
    EXPECT_EQ(storedPaths(), convertedPaths.mid(0, 4) + oldPaths.mid(4));
    EXPECT_FALSE(exists(QStringLiteral("\\DB1\\Templates\\CONV\\Contract of Sale.doc")));
    // The mark comes last. Set any earlier, it would make the next run stop and leave the
    // remaining templates unconverted.
    EXPECT_EQ(value(QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl")), QStringLiteral("0"));

    fs.failCreateDir.clear();
    fs.failWrite.clear();
    ui.results.clear();
    run();

    EXPECT_EQ(ui.lastResult(), QStringLiteral("Conversion Complete."));
    // Consent Orders was finished by the first run and is now in place, so the second run must not
    // copy it again.
    EXPECT_FALSE(ui.results.contains("Moving: " + root() + "\\DB1\\2024\\3\\Templates\\3.docx..."));
    EXPECT_EQ(storedPaths(), convertedPaths);
    EXPECT_EQ(documents(), oldDocuments);
    EXPECT_EQ(value(QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl")), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Failures, ConvertFailureTest,
                         ::testing::Values(FailureCase{"MatterFolderFails", "/CONV", "", "/DB1/Templates/CONV",
                                                       "\\DB1\\2019\\1\\Templates\\4.doc"},
                                           FailureCase{"CopyFails", "", "/CONV/Contract of Sale.doc",
                                                       "/DB1/Templates/CONV/Contract of Sale.doc",
                                                       "\\DB1\\2024\\3\\Templates\\5.doc"}),
                         caseName);

// ---------------------------------------------------------------------------
// A run killed at any point, and the run after it, end as one whole run does.

namespace {

// A demo site of its own with templates whose names collide, whose documents
// lie at other templates' targets, and one whose document is missing.
struct KillSite {
    // ctx is built on the members before it, so the order counts: members are destroyed in
    // reverse, which takes ctx away first and removes the folder last.
    QTemporaryDir dir;
    demo::Site site;
    ScriptedUi ui;
    FixedRegistry registry;
    FaultyFileSystem fs;
    std::unique_ptr<Context> ctx;

    KillSite()
    {
        site = demo::makeSite(dir.path() + QStringLiteral("/site"));
        // Has to be set before start(), which builds the Context on this registry; start() in turn
        // has to come before add(), which uses its connection.
        registry.wsControlPath = site.workstationDir;
        start();
        // Note wants the name under which Other's document lies, the two Memo names clean alike,
        // and Letter to Client has the name of a demo template in FAM. Gone has no file.
        add("Note", "\\DB1\\2024\\4\\Templates\\30.doc", "note");
        add("Other", "\\DB1\\Templates\\FAM\\Note.doc", "other");
        add("Memo/1", "\\DB1\\2024\\4\\Templates\\31.doc", "memo slash");
        add("Memo?1", "\\DB1\\2024\\4\\Templates\\32.doc", "memo question");
        add("Letter to Client", "\\DB1\\2024\\4\\Templates\\33.doc", "second letter");
        add("Gone", "\\DB1\\2024\\4\\Templates\\34.doc", {});
    }

    void add(const char *name, const QString &stored, const QByteArray &bytes)
    {
        RunSQL(*ctx, QStringLiteral("INSERT INTO dcTemplates (NAME, MATT_TYPE, DOC_EXTENSION, DOC_PATH) VALUES "
                                    "(%1, 'FAM', 'doc', %2)")
                         .arg(QuotedStr(QString::fromUtf8(name)), QuotedStr(stored)));
        // Null bytes mean that no file is written, which leaves a row without its document. An
        // empty but non-null array would still write an empty file.
        if (bytes.isNull())
            return;
        const QString native = nativePath(site.docRoot + stored);
        fs.forceDirectories(QFileInfo(native).path());
        fs.writeAll(native, bytes);
    }

    // A start of the program on DB1: it settles what a killed run left.
    void start()
    {
        // Destroys the old Context before the new one is built, as the end of a process would.
        // Assigning the new one directly would have both alive for a while.
        ctx.reset();
        ctx = std::make_unique<Context>(ui, registry, fs, dir.path() + QStringLiteral("/program"));
        ctx->CurrentDatabase = QStringLiteral("DB1");
        ConnectDatabase(*ctx, QStringLiteral("DB1"));
    }

    // Runs the conversion, killed at the nth operation; false when it ran to
    // its end before that.
    bool runKilledAt(int killAt)
    {
        // Passing 0 is how the test asks for a run that is not killed; the points to kill at are
        // counted from 1.
        return runAndKillAt(fs, ctx->conDestination, killAt, [this] { ConvertDocPaths(*ctx, QStringLiteral("DB1")); });
    }

    // The stored paths and every file below the document root with its bytes.
    QStringList outcome()
    {
        QStringList lines;
        Query q(ctx->conDestination);
        openSQL(q, QStringLiteral("SELECT IDSEQ, DOC_PATH FROM dcTemplates ORDER BY IDSEQ"));
        for (q.First(); !q.Eof(); q.Next())
            lines << q.FieldByName(QStringLiteral("IDSEQ")).asString() + " " +
                         q.FieldByName(QStringLiteral("DOC_PATH")).asString();
        QStringList files;
        // Looks at the whole store with hidden files, so a temporary file that a killed run left
        // and the next one did not remove makes the lists differ.
        QDirIterator it(site.docRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // The path is cut to the part below the document root, because each site has its own
            // temporary folder and full paths would never match.
            files << path.mid(site.docRoot.size()) + " " + QString::fromUtf8(file.readAll());
        }
        // QDirIterator promises no order, so the list is sorted before it can be compared between
        // sites.
        files.sort();
        return lines + files;
    }
};

} // namespace

TEST(ConvertKillTest, RunAfterAKillEndsAsOneWholeRun)
{
    ensureApplication();
    KillSite whole;
    // One run without interruption gives the result that each killed and repeated run is measured
    // against.
    ASSERT_FALSE(whole.runKilledAt(0));
    ASSERT_EQ(whole.ui.lastResult(), QStringLiteral("Conversion Complete."));
    const QStringList expected = whole.outcome();
    // Makes sure that the sites really bring about a name clash. Without a numbered file the
    // comparison would pass and leave the hardest case untested.
    ASSERT_FALSE(expected.filter(QRegularExpression(QStringLiteral("Note_\\d+\\.doc"))).isEmpty());

    // There is no fixed upper bound: the kill moves on by one operation each time until a run ends
    // before it. With 40 operations, the run for 41 is not killed, is checked like the others and
    // ends the loop.
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        // A fresh site each time, so that nothing from an earlier kill helps or hinders this one.
        KillSite site;
        const bool killed = site.runKilledAt(killAt);
        if (killed) {
            // The restart comes before the second run, since it settles what the killed run left.
            site.start();
            ASSERT_FALSE(site.runKilledAt(0));
        }
        EXPECT_EQ(site.ui.lastResult(), QStringLiteral("Conversion Complete."));
        EXPECT_EQ(site.outcome(), expected);
        if (!killed)
            break;
    }
}

// ---------------------------------------------------------------------------
// The statements, as the practice servers receive them: the texts are the same
// on both engines.

struct StatementCase {
    const char *name;
    // Decides how the mark is written: with a row it is updated, without one a row is inserted.
    bool systemControlRow;
    const char *mark;
};
void PrintTo(const StatementCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertStatementTest : public ConvertTest, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(ConvertStatementTest, SendsTheseTexts)
{
    const QString instructions = templateId(QStringLiteral("Client's Instructions"), QString());
    ASSERT_FALSE(instructions.isEmpty());
    // Leaves one template, and so exactly one UPDATE in the expected list.
    exec(QStringLiteral("DELETE FROM dcTemplates WHERE IDSEQ <> %1").arg(instructions));
    if (!GetParam().systemControlRow)
        exec(QStringLiteral("DELETE FROM SystemControl"));

    // DB12 differs from the connected database on purpose. It shows that the folder \DB12 and the
    // company number 12 both come from the name passed in.
    const QStringList statements = runCapturing(QStringLiteral("DB12"));

    // The list is compared whole, so an extra statement fails the test as well. The mark is read
    // twice: at the start to decide whether to convert, and at the end to choose between UPDATE
    // and INSERT. The apostrophe in the path is doubled for SQL.
    EXPECT_EQ(statements,
              QStringList({
                  QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl"),
                  QStringLiteral("SELECT IDSEQ, Doc_Path, Matt_Type, NAME, DOC_EXTENSION FROM dcTemplates"),
                  QStringLiteral("UPDATE dcTemplates SET Doc_Path = "
                                 "'\\DB12\\Templates\\General Templates\\Client''s Instructions.doc' WHERE IDSEQ = ") +
                      instructions,
                  QStringLiteral("SELECT DocTemp_StoreMethod FROM SystemControl"),
                  QString::fromUtf8(GetParam().mark),
              }));
    // The source is read through the path stored in the row, so the document is copied from \DB1
    // into the new \DB12 folder.
    EXPECT_EQ(content(QStringLiteral("\\DB12\\Templates\\General Templates\\Client's Instructions.doc")),
              content(QStringLiteral("\\DB1\\2023\\5\\Templates\\8.doc")));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ConvertStatementTest,
    ::testing::Values(StatementCase{"MarksTheRow", true, "UPDATE SystemControl SET DocTemp_StoreMethod = 1"},
                      StatementCase{"AddsTheRow", false,
                                    "INSERT INTO SystemControl (Company,DocTemp_StoreMethod) VALUES (12, 1)"}),
    caseName);

// With neither templates nor a SystemControl row, the run comes straight to adding the row, where
// it needs a company number. That number stands unquoted in the INSERT, so a name with anything
// after the digits must be refused with an exception.
TEST_F(ConvertTest, DatabaseNameWithoutACompanyNumberAddsNoRow)
{
    exec(QStringLiteral("DELETE FROM dcTemplates"));
    exec(QStringLiteral("DELETE FROM SystemControl"));

    EXPECT_THROW(run(QStringLiteral("DB1, 1); DELETE FROM MatterTypes; --")), ConversionError);

    // No row was added, not even one for company 1, although the name begins with DB1.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SystemControl")), QStringLiteral("0"));
    // The four demo matter types are still there, so the text after the number was not run as a
    // statement.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM MatterTypes")), QStringLiteral("4"));
}
