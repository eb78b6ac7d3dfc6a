// The built program run as a process on a demo site: the commands, their
// options and exit statuses, plan against install, the export round trip,
// every database in turn and the questions asked through a pseudo-terminal.
#include "DemoSite.h"
#include "OtherCopy.h"
#include "TestHelpers.h"
#include "site/db/ServerTypes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The build passes both paths as string literals. Tests start the copies made by SetUp, not these
// files.
const QString kBuiltProgram = QStringLiteral(TANDRIX_PROGRAM);
const QString kBuiltWindows = QStringLiteral(TANDRIX_WINDOWS);

// What one run of the program left behind. The status stays -1 when it crashed or had to be
// killed, a value none of the tests expects.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

void ensureApplication()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    // The object is never deleted and serves the tests that follow; one that already exists is
    // left alone.
    static int argc = 1;
    static char name[] = "cli-tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Makes the parent folders and replaces what the file held. A failed ASSERT leaves just this
// function: the test is marked as failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives each test a temporary folder of its own with a demo site, a sample package and a copy of
// the program. Tests start that copy with run() and then look at the result past the program,
// through rows() on the SQLite files and siteFingerprint() on the whole site. Nothing carries over
// from one test to the next.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(m_dir.isValid());
        site = demo::makeSite(m_dir.filePath(QStringLiteral("site")));
        demo::writeSamplePackage(m_dir.filePath(QStringLiteral("program")));
        package = m_dir.filePath(QStringLiteral("program/Data"));
        // A copy of its own, so its Logs and Backups land in the test's folder.
        for (const QString &built : {kBuiltProgram, kBuiltWindows}) {
            // QFile::copy keeps the permissions, so the copy can be executed. The windows module
            // goes into the same folder, where the program looks for it.
            ASSERT_TRUE(QFile::copy(built, m_dir.filePath(QStringLiteral("program/") + QFileInfo(built).fileName())));
        }
        program = m_dir.filePath(QStringLiteral("program/") + QFileInfo(kBuiltProgram).fileName());
    }

    // The program's environment: the demo site and no display at all.
    QStringList environment() const
    {
        // Variables of the developer's desktop are dropped, so a test behaves the same with and
        // without a display. XDG_CONFIG_DIRS is dropped too, since it is added again below and
        // must lead to the demo site alone.
        QStringList env;
        for (const QString &entry : QProcess::systemEnvironment()) {
            // The name ends at the first "="; the value may contain more of them.
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            if (name != QLatin1String("DISPLAY") && name != QLatin1String("WAYLAND_DISPLAY") &&
                name != QLatin1String("QT_QPA_PLATFORM") && name != QLatin1String("XDG_CONFIG_DIRS"))
                env << entry;
        }
        env << QStringLiteral("XDG_CONFIG_DIRS=") + site.xdgConfigDir;
        return env;
    }

    // Runs the program to its end and collects what it printed. The site is reached through the
    // environment alone, so no argument has to name it.
    Outcome run(const QStringList &arguments)
    {
        QProcess process;
        process.setEnvironment(environment());
        process.setWorkingDirectory(m_dir.path());
        // An empty input that is no terminal: a command that wants to ask must refuse instead of
        // waiting for an answer that cannot come.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        Outcome result;
        // A program that hangs is killed and waited for, so it cannot hold on to the test's
        // folder, and the test fails with the arguments shown.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not finish: " << arguments.join(' ').toStdString();
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Opens a database file directly, beside the program. The counter makes each connection name
    // new, as in cli-DB1-1 and then cli-DB2-2, because Qt would replace an existing connection of
    // the same name.
    QSqlDatabase open(const QString &database)
    {
        const QString name = QStringLiteral("cli-%1-%2").arg(database).arg(++m_connections);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(site.databaseFile(database));
        EXPECT_TRUE(db.open());
        // The demo tables compare text with the server's collation.
        EXPECT_EQ(registerServerTypes(db), QString());
        return db;
    }

    // Every row of a select, fields joined by "|", in the order returned.
    QStringList rows(const QString &database, const QString &select)
    {
        QStringList result;
        {
            // The inner block ends the life of the query and the connection object before
            // removeDatabase below, which Qt requires of a connection that is to be removed. A
            // statement that returns no rows, such as an UPDATE, can be run here as well and gives
            // an empty list.
            QSqlDatabase db = open(database);
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(select)) << select.toStdString();
            while (query.next()) {
                QStringList fields;
                // A null gets a mark of its own, so that it does not compare equal to an empty
                // text.
                for (int i = 0; i < query.record().count(); ++i)
                    fields << (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
                result << fields.join(QLatin1Char('|'));
            }
            db.close();
        }
        // Builds again the name open() has just used. This holds because no other connection is
        // opened in between; a second open() inside the block would make it remove the wrong one.
        QSqlDatabase::removeDatabase(QStringLiteral("cli-%1-%2").arg(database).arg(m_connections));
        return result;
    }

    // Every row of every table of every database, and every file of the
    // document store with its content: equal before and after means nothing
    // was written. Without the records, the program's folder (Logs, Backups),
    // the identity counters and the empty folders are left out: what an undo
    // keeps.
    QString siteFingerprint(bool withRecords = true)
    {
        // Feeds everything into one hash, so two states can be compared as a single text. It tells
        // that something changed but not what.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString database : {"DB1", "DB2", "DB3"}) {
            for (const QString &table :
                 rows(database, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
                // SQLite keeps the last number given out for each AUTOINCREMENT table here, and it
                // stays raised after the rows themselves are deleted again.
                if (!withRecords && table == QLatin1String("sqlite_sequence"))
                    continue;
                QStringList tableRows = rows(database, QStringLiteral("SELECT * FROM [%1]").arg(table));
                // The rows come without an ORDER BY, so they are sorted here; otherwise the same
                // content in another order would look like a change.
                tableRows.sort();
                hash.addData((database + table + tableRows.join(QLatin1Char('\n'))).toUtf8());
            }
        }
        QStringList files;
        // The program's folder holds the package, Logs and Backups.
        QStringList folders{site.docRoot};
        if (withRecords)
            folders << QFileInfo(program).absolutePath();
        for (const QString &folder : folders) {
            // With the records, folders are listed too, so even a new empty folder changes the
            // hash. Hidden entries count in both modes, which brings in the journal, whose name
            // starts with a dot.
            const QDir::Filters kinds = withRecords ? QDir::AllEntries : QDir::Files;
            QDirIterator it(folder, kinds | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        // A directory iterator promises no order. The path goes into the hash beside the content,
        // so a renamed file is noticed as well.
        files.sort();
        for (const QString &file : files)
            hash.addData(file.toUtf8() + readFile(file));
        return QString::fromLatin1(hash.result().toHex());
    }

    // The rows of the template table an install or plan prints.
    static QStringList templateRows(const QString &out)
    {
        // Picks the lines that plan and install are expected to have in common, so that the two
        // lists can be compared as they are. A new kind of result line that fits none of the
        // prefixes below would go unnoticed here.
        QStringList result;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            // Only install keeps a backup; plan writes nothing.
            if (line.startsWith(QLatin1String("Backup of the replaced templates: ")))
                continue;
            if (line.startsWith(QLatin1String("  ")) || line.contains(QLatin1String(" templates: ")) ||
                line.startsWith(QLatin1String("UDF template ")) ||
                line.startsWith(QLatin1String("Calculation template ")))
                result << line;
        }
        return result;
    }

    // The backup folder of the newest install, as history names it.
    QString newestRun() const
    {
        // The last name in sorted order is taken as the newest, which works as long as the folder
        // names sort by time. Without any backup the result is a null text.
        const QStringList runs = QDir(QFileInfo(program).absolutePath() + QStringLiteral("/Backups"))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return runs.isEmpty() ? QString() : runs.last();
    }

    // A package whose first template's document lies outside it and whose
    // second has no document.
    QString damagedPackage()
    {
        // Works on a second package, so the good one stays usable in the same test.
        const QString damaged = m_dir.filePath(QStringLiteral("damaged/Data"));
        demo::writeSamplePackage(m_dir.filePath(QStringLiteral("damaged")));
        QByteArray list = readFile(damaged + QStringLiteral("/dcTemplates.csv"));
        // The new path climbs out of the package with "..", which makes the program refuse the
        // template. The replacement does nothing if the sample list no longer holds the old path,
        // and the tests that expect a refusal would then fail.
        list.replace("\\Data\\Templates\\PROB\\Letter to Executor.doc", "\\Data\\..\\..\\site\\server\\tandrix.dat");
        writeFile(damaged + QStringLiteral("/dcTemplates.csv"), list);
        // The row for this document stays in the list, so the template goes in without its
        // document instead of being refused.
        QFile::remove(damaged + QStringLiteral("/Templates/PROB/Application for Probate.doc"));
        return damaged;
    }

    // Removes the whole folder, with the site and the program's copy, when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    demo::Site site;
    QString package;
    QString program; // the copy in the test's folder
    // Counts the connections opened so far; open() and rows() build connection names from it.
    int m_connections = 0;
};

// ---------------------------------------------------------------------------
// Commands, options and exit statuses.

struct Case {
    // Becomes part of the test's name, so it has to be unique within the list below and made of
    // letters and digits.
    const char *name;
    QStringList arguments; // %P is the sample package, %T a folder in the test's folder
    int status;
    QString out;         // a text standard output holds
    QString err;         // a text standard error holds
    QString notOut = {}; // a text standard output must not hold
};
// GoogleTest finds this function through the type's namespace and prints the name of a case
// instead of its raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the fixture with a table row, so that each row runs on a fresh site.
class CommandCaseTest : public CommandLineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandCaseTest, GivesTheStatusAndOutput)
{
    const Case &c = GetParam();
    QStringList arguments;
    // The loop takes a copy of each argument because replace() works in place and the parameter is
    // constant. The folders differ from run to run, so the table can hold only marks for them.
    for (QString argument : c.arguments)
        arguments << argument.replace(QLatin1String("%P"), package).replace(QLatin1String("%T"), m_dir.path());
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    // A text that is empty would be found in any output, so a case without this field has to skip
    // the test.
    if (!c.notOut.isEmpty()) {
        EXPECT_FALSE(r.out.contains(c.notOut)) << r.out.toStdString();
    }
    // The demo login's password appears nowhere.
    EXPECT_FALSE(r.out.contains(demo::demoPassword()));
    // Checked for each row of the table, so a new command is covered by adding a case.
    EXPECT_FALSE(r.err.contains(demo::demoPassword()));
    // A usage error says so on standard error; nothing else does.
    EXPECT_EQ(r.err.contains(QLatin1String("usage:")), c.status == 2);
}

// Status 2 stands for a command line that is turned down, 1 for a command that started and failed.
// The numbers follow from the demo data: the sample package has four templates, of which DB1
// already knows one by name, hence 3 new and 1 replaced, while DB2 knows none, hence 4 new.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandCaseTest,
    ::testing::Values(
        Case{"Help", {"--help"}, 0, "tandrix-importer plan", ""},
        Case{"HelpAfterACommand", {"install", "--help"}, 0, "--package DIR", ""},
        Case{"PlanHelpNeedsNoAnswer", {"plan", "--help"}, 0, "writing nothing and asking nothing", ""},
        Case{"Version", {"--version"}, 0, "tandrix-importer", ""},
        Case{"UnknownCommand", {"frobnicate"}, 2, "", "error: unknown command"},
        Case{"UnknownOption", {"install", "--yes", "--force"}, 2, "", "--force"},
        Case{"OptionOfAnotherCommand", {"plan", "--yes", "--quiet"}, 2, "", "--quiet"},
        Case{"YesAndNo", {"install", "--yes", "--no"}, 2, "", "--yes and --no"},
        Case{"NoAnswersWithoutATerminal", {"install", "--package", "%P"}, 2, "", "give --yes or --no"},
        Case{"PlanWithoutAnAnswer",
             {"plan", "--package", "%P"},
             0,
             "  would ask                   PROB       Letter to Client  (Yes replaces IDSEQ",
             "",
             "Import Complete"},
        Case{"DatabaseWithoutValue", {"convert", "--database"}, 2, "", "--database needs a value"},
        Case{"DatabaseTwice", {"convert", "--database", "DB1", "--database=DB2"}, 2, "", "more than once"},
        Case{"UnknownDatabase", {"install", "--yes", "--database", "DB9"}, 2, "", "the site lists: DB1, DB2, DB3"},
        Case{"DatabaseInAnotherCase", {"convert", "--database", "db2"}, 2, "", "unknown database \"db2\""},
        Case{"ExportWithoutMatterType", {"export"}, 2, "", "MATTERTYPE"},
        Case{"ExportToAll", {"export", "FAM", "--database", "all"}, 2, "", "--database all"},
        Case{"StrayArgument", {"databases", "DB1"}, 2, "", "takes no argument"},
        Case{"Install", {"install", "--yes", "--package", "%P"}, 0, "Import Complete", ""},
        Case{"InstallIntoAnotherDatabase",
             {"install", "--no", "--database=DB2", "--package", "%P"},
             0,
             "DB2: 4 templates: 4 new",
             ""},
        Case{"InstallQuietly",
             {"install", "--yes", "--quiet", "--package", "%P"},
             0,
             "DB1: 4 templates: 3 new, 1 replaced",
             "",
             "Attempting to connect"},
        Case{"InstallWithoutAPackage",
             {"install", "--yes", "--package", "%T/nowhere"},
             1,
             "",
             "error: Cannot open file"},
        Case{"Plan", {"plan", "--no", "--package", "%P"}, 0, "kept (answered No)", "", "Import Complete"},
        Case{"ExportUnknownMatterType", {"export", "NOPE", "--to", "%T/out"}, 1, "", "error: Matter Type not found."},
        Case{"ExportUnknownTemplate",
             {"export", "FAM", "--to", "%T/out", "--template", "No Such Template"},
             1,
             "",
             "No Such Template"},
        Case{"ExportOneTemplate",
             {"export", "FAM", "--to", "%T/out", "--template", "Affidavit"},
             0,
             "Export complete.",
             ""},
        Case{"Convert", {"convert", "--database", "DB2"}, 0, "Conversion Complete.", ""},
        Case{"Databases", {"databases"}, 0, "DB3  connects", ""},
        Case{"CheckACleanSite",
             {"check", "--database", "all", "--package", "%P"},
             0,
             "DB1: nothing found.\n== DB2 ==\nDB2: nothing found.",
             "",
             "Connection successful"},
        Case{"CheckTakesNoAnswers", {"check", "--yes"}, 2, "", "check does not take the option --yes"}),
    caseName);

// The commands and options the program defines, as its usage lists them:
// each command's own help, the README, the man page and the completion
// name the same.
TEST_F(CommandLineTest, EveryDefinedCommandAndOptionIsDocumented)
{
    // The general help is the source of truth here: commands and options are read from it, so a
    // new one is tested without a change to this test.
    const Outcome help = run({"--help"});
    ASSERT_EQ(help.status, 0);
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(TANDRIX_SOURCE "/README.md")));
    const QString manual = QString::fromUtf8(readFile(QStringLiteral(TANDRIX_SOURCE "/packaging/tandrix-importer.1")));
    const QString completion =
        QString::fromUtf8(readFile(QStringLiteral(TANDRIX_SOURCE "/packaging/tandrix-importer.bash-completion")));
    // Takes the lines of the usage that start with two spaces and the program's name. The first
    // group is the command, the second the rest of the line with its options.
    const QRegularExpression synopsis(QStringLiteral("^  tandrix-importer (\\w+)(.*)$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    int commands = 0;
    for (auto it = synopsis.globalMatch(help.out); it.hasNext();) {
        const QRegularExpressionMatch command = it.next();
        const QString name = command.captured(1);
        ++commands;
        QStringList options;
        // Collects the options in the order of the usage line, which the comparison with the
        // completion below depends on.
        for (auto o = option.globalMatch(command.captured(2)); o.hasNext();)
            options << o.next().captured();
        const Outcome own = run({name, "--help"});
        EXPECT_EQ(own.status, 0);
        // The command's own help must open with the very same line, including the two spaces in
        // front, which are part of the match.
        EXPECT_TRUE(own.out.startsWith("usage:\n" + command.captured())) << own.out.toStdString();
        // The README shows the line without the indent and with any number of spaces after the
        // command. The rest is escaped because usage text may hold characters with a meaning in a
        // pattern, such as brackets.
        EXPECT_TRUE(readme.contains(
            QRegularExpression(QStringLiteral("^tandrix-importer %1 *%2$")
                                   .arg(name, QRegularExpression::escape(command.captured(2).trimmed())),
                               QRegularExpression::MultilineOption)))
            << name.toStdString();
        EXPECT_TRUE(manual.contains(".B tandrix-importer " + name)) << name.toStdString();
        for (const QString &o : options) {
            EXPECT_TRUE(readme.contains("`" + o)) << o.toStdString();
            // The man page source writes each hyphen as "\-", so --yes has to be looked for as
            // \-\-yes. The copy is needed because replace() changes the text it is called on.
            EXPECT_TRUE(manual.contains(QString(o).replace("-", "\\-"))) << o.toStdString();
        }
        // Finds the branch of the completion script for this command and takes the quoted list of
        // options from it. The lists are compared whole, so an extra option or another order fails
        // as well as a missing one.
        const QRegularExpression completed(QStringLiteral("^ +%1\\) options=\"([^\"]*)\"").arg(name),
                                           QRegularExpression::MultilineOption);
        EXPECT_EQ(completed.match(completion).captured(1).split(' ', Qt::SkipEmptyParts), options)
            << name.toStdString();
    }
    // If the layout of the help changed and the pattern matched nothing, the loop would not run
    // and the test would pass without testing; this prevents it.
    EXPECT_GT(commands, 0) << help.out.toStdString();
}

// With no argument the program is the windows: the module beside it loads.
TEST_F(CommandLineTest, NoArgumentLoadsTheWindowsModule)
{
    QProcess windows;
    QStringList env = environment();
    // The common environment has no display and no platform choice, so the windows need Qt's
    // offscreen platform to start at all.
    env << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    windows.setEnvironment(env);
    windows.setWorkingDirectory(m_dir.path());
    windows.start(program, {});
    ASSERT_TRUE(windows.waitForStarted());
    // On Linux this file lists what is mapped into the process. The full path of the module in it
    // shows that the copy beside the program was loaded, not one from elsewhere.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(windows.processId());
    const QString module = m_dir.filePath(QStringLiteral("program/") + QFileInfo(kBuiltWindows).fileName());
    bool loaded = false;
    // Looks again every 50 milliseconds until the module appears or the program ends. The wait
    // also lets QProcess notice the end, as no event loop runs here.
    while (!loaded && windows.state() == QProcess::Running) {
        loaded = readFile(maps).contains(QFile::encodeName(module));
        if (!loaded)
            windows.waitForFinished(50);
    }
    EXPECT_TRUE(loaded) << windows.readAllStandardError().toStdString();
    // The windows would stay open without end, so the test has to stop them.
    windows.kill();
    windows.waitForFinished();
}

TEST_F(CommandLineTest, SomeTemplatesRefusedOrWithoutDocumentGiveThree)
{
    // Status 3 means that the command ran through but the result is not whole. The package has one
    // template of each kind, refused and without its document, and both must be named.
    const Outcome r = run({"install", "--yes", "--quiet", "--package", damagedPackage()});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("refused: Letter to Executor")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("without its document: Application for Probate")) << r.out.toStdString();
    // Refused has to mean that no row was added, not just that a message was printed.
    EXPECT_TRUE(rows("DB1", "SELECT NAME FROM dcTemplates WHERE NAME = 'Letter to Executor'").isEmpty());
}

// A package line the staging refuses never becomes a row: the summary counts
// it and the status says the install is not whole.
TEST_F(CommandLineTest, AnUnstagedPackageLineGivesThree)
{
    const QString broken = m_dir.filePath(QStringLiteral("broken/Data"));
    demo::writeSamplePackage(m_dir.filePath(QStringLiteral("broken")));
    QByteArray list = readFile(broken + QStringLiteral("/dcTemplates.csv"));
    // The added line has text where the others have a number and also fewer fields. The valid
    // lines before it are untouched, so the install still has work to do.
    list += "\"not a number\",\"Letter\",\"Broken\",\"1\"\r\n";
    writeFile(broken + QStringLiteral("/dcTemplates.csv"), list);
    // The plan has to foresee the same count and the same status as the install that follows it.
    for (const QString command : {"plan", "install"}) {
        const Outcome r = run({command, "--yes", "--package", broken});
        EXPECT_EQ(r.status, 3) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("  1 package line(s) could not be staged")) << r.out.toStdString();
    }
}

TEST_F(CommandLineTest, ADatabaseThatDoesNotConnectIsAnError)
{
    // SQLite would create a missing file on opening, so the program must notice the absence itself
    // and must not go on with an empty database.
    QFile::remove(site.databaseFile("DB2"));
    const Outcome install = run({"install", "--yes", "--database", "DB2", "--package", package});
    EXPECT_EQ(install.status, 1);
    EXPECT_TRUE(install.err.contains("error: Cannot connect to DB2: the database file \"" + site.databaseFile("DB2") +
                                     "\" does not exist."))
        << install.err.toStdString();

    // The list is still given in full. One database that does not connect makes the status 3 here,
    // while a command aimed at that database alone gives 1.
    const Outcome databases = run({"databases"});
    EXPECT_EQ(databases.status, 3);
    // Why, as the connection tells it.
    EXPECT_TRUE(databases.out.contains("DB1  connects\nDB2  does not connect: the database file \"" +
                                       site.databaseFile("DB2") + "\" does not exist\nDB3  connects"))
        << databases.out.toStdString();

    // The file exists but does not begin as an SQLite file does, which must give another message
    // than a missing file.
    writeFile(site.databaseFile("DB3"), QByteArray(4096, 'x'));
    const Outcome convert = run({"convert", "--database", "DB3"});
    EXPECT_EQ(convert.status, 1);
    EXPECT_TRUE(convert.err.contains("error: Cannot connect to DB3: \"" + site.databaseFile("DB3") +
                                     "\" is not a database file."))
        << convert.err.toStdString();
}

// What a power cut left is reported, each as a row and in the counts, and
// stays as it was: check writes nothing, not even the settlement of a journal.
TEST_F(CommandLineTest, CheckReportsWhatItFindsAndChangesNothing)
{
    QFile::remove(site.docRoot + "/DB1/Templates/FAM/Affidavit.doc");
    // This journal holds no open entry, so a settlement would simply delete it. That makes it a
    // sharp test: its mere presence is a finding, and it must still be there at the end.
    writeFile(site.docRoot + "/DB1/.tandrix-importer.journal", "{\"done\":1}\n");
    // Taken after the damage was done, so the comparison at the end shows just what the two checks
    // changed.
    const QString before = siteFingerprint();

    const Outcome plain = run({"check", "--package", package});
    EXPECT_EQ(plain.status, 3) << plain.err.toStdString();
    // The id is read from the database, since the report has to name the row that still points to
    // the removed document.
    const QString id = rows("DB1", "SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Affidavit'").value(0);
    EXPECT_TRUE(plain.out.contains("  missing document      \\DB1\\Templates\\FAM\\Affidavit.doc  (template " + id +
                                   " Affidavit)\n"))
        << plain.out.toStdString();
    // One missing document and one journal add up to the 2 findings. No database was named, and
    // the command took DB1.
    EXPECT_TRUE(plain.out.contains("DB1: 2 findings: 1 missing document, 1 unsettled journal.\n"))
        << plain.out.toStdString();

    const Outcome json = run({"check", "--json", "--database", "all", "--package", package});
    EXPECT_EQ(json.status, 3) << json.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    // With all databases the document is an array with one report each, in the order of the site's
    // list. The size is asserted first because the lines below reach into it by position.
    const QJsonArray reports = document.array();
    ASSERT_EQ(reports.size(), 3);
    const QJsonObject db1 = reports.at(0).toObject();
    EXPECT_EQ(db1.value("database").toString(), "DB1");
    EXPECT_EQ(db1.value("counts").toObject().value("missingDocument").toInt(), 1);
    EXPECT_EQ(db1.value("counts").toObject().value("unsettledJournal").toInt(), 1);
    const QJsonObject missing = db1.value("findings").toArray().at(0).toObject();
    EXPECT_EQ(missing.value("kind").toString(), "missingDocument");
    EXPECT_EQ(missing.value("path").toString(), "\\DB1\\Templates\\FAM\\Affidavit.doc");
    EXPECT_EQ(missing.value("idseq").toInt(), id.toInt());
    EXPECT_EQ(missing.value("template").toString(), "Affidavit");
    // DB2 was not damaged, so its report must be there and be empty rather than be left out.
    EXPECT_TRUE(reports.at(1).toObject().value("findings").toArray().isEmpty());

    // Covers the program's own folder too, so a check may not even add a line to the audit log.
    EXPECT_EQ(siteFingerprint(), before);
}

// A database another copy works on says so, on standard error, whatever the
// command, quiet or planning; databases lists it as held.
TEST_F(CommandLineTest, ADatabaseHeldByAnotherCopySaysSo)
{
    // A second process takes the database. Its answer is awaited before anything else starts,
    // otherwise the commands below could get to DB2 first.
    OtherCopy holder(QStringLiteral(HOLD_DATABASE), site.workstationDir, "DB2");
    ASSERT_EQ(holder.answer(), "held");
    const QString held = "error: Another copy of the Tandrix Template Importer is working on DB2.";
    // Each command has to end with 1 and put the message at the very start of standard error, even
    // with --quiet, which silences ordinary output.
    for (const QStringList &arguments :
         {QStringList{"install", "--yes", "--quiet", "--database", "DB2", "--package", package},
          QStringList{"plan", "--database", "DB2", "--package", package}, QStringList{"convert", "--database", "DB2"},
          QStringList{"check", "--database", "DB2"}, QStringList{"undo", "--yes", "--database", "DB2"}}) {
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(held)) << arguments.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
    // Asked about all databases, the program names the holder for DB2 and still goes on to DB3.
    const Outcome databases = run({"databases"});
    EXPECT_EQ(databases.status, 3);
    EXPECT_TRUE(databases.out.contains("DB2  held by another copy: Another copy of the Tandrix Template Importer is "
                                       "working on DB2.\nDB3  connects"))
        << databases.out.toStdString();
    holder.finish();
}

// A template whose document lies outside the store is left alone: convert
// names it, exits 3, and leaves the database unconverted; --json says the same.
TEST_F(CommandLineTest, ConvertThatLeavesTemplatesAloneSaysWhichAndExitsThree)
{
    // The changed path climbs above the store with "..". The statement goes through rows(), whose
    // empty result is of no interest here.
    rows("DB2", "UPDATE dcTemplates SET DOC_PATH = '\\DB2\\..\\..\\outside.doc' WHERE NAME = 'Welcome Letter'");
    const Outcome text = run({"convert", "--database", "DB2"});
    EXPECT_EQ(text.status, 3) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains("  left as it is: Welcome Letter (its document lies outside the document store)"))
        << text.out.toStdString();
    // The database may be marked as converted only when no template was left behind, so the count
    // of such marks has to be 0.
    EXPECT_EQ(rows("DB2", "SELECT COUNT(*) FROM SystemControl WHERE DocTemp_StoreMethod = 1"), QStringList{"0"});

    // The same command can be repeated because the first run left the template and the mark as
    // they were.
    const Outcome json = run({"convert", "--json", "--database", "DB2"});
    EXPECT_EQ(json.status, 3) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // The status is given twice, by the process and inside the document, and the two have to
    // agree.
    EXPECT_EQ(object["exitStatus"], 3);
    EXPECT_EQ(object["counts"].toObject()["kept"], 1);
    const QJsonObject row = object["rows"].toArray().first().toObject();
    EXPECT_EQ(row["template"], "Welcome Letter");
    EXPECT_EQ(row["matterType"], "FAM");
    EXPECT_EQ(row["action"], "kept");
    EXPECT_EQ(row["reason"], "its document lies outside the document store");
}

// A copy that cannot lock the database says why, naming the lock file.
TEST_F(CommandLineTest, ALockFileThatIsNoFileIsNamed)
{
    const QString lockFile = site.databaseFile("DB1") + ".lock";
    // A folder under the name of the lock file cannot be opened as a file, which fails the lock
    // without any change to permissions.
    ASSERT_TRUE(QDir().mkdir(lockFile));
    const Outcome r = run({"convert"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("error: The lock file \"" + lockFile + "\" is a folder")) << r.err.toStdString();
}

TEST_F(CommandLineTest, UnreadableSiteSettingsAreAnError)
{
    // CMPNO gets a word instead of a number. The settings are read before any database, so even
    // the plain list of databases cannot be given.
    writeFile(site.serverDir + "/control.ini", "[SERVER]\r\nCMPNO=three\r\n");
    const Outcome r = run({"databases"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith("error: The site settings could not be read")) << r.err.toStdString();
}

// ---------------------------------------------------------------------------
// A signal stops an install between templates.

// The audit log beside the program, shared by every run of it: the lines
// from offset on, as objects.
QList<QJsonObject> auditLinesFrom(const QString &logFile, qint64 offset)
{
    // Used while the program is still writing. A log that does not exist yet gives an empty list,
    // and a line that is only half there does not parse and is skipped; the caller reads from the
    // same offset again and gets it whole.
    QFile log(logFile);
    QList<QJsonObject> lines;
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return lines;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            lines << document.object();
    }
    return lines;
}

TEST_F(CommandLineTest, InterruptedInstallEndsAfterTheTemplateInHand)
{
    // Enough templates that the install is still going when the signal comes.
    QByteArray list = readFile(package + "/dcTemplates.csv");
    // Adds 3000 templates with the numbers 1001 to 4000, each with a small document of its own. In
    // the pattern %1 is the number, used twice, and %2 the name, used in the name field and in the
    // path.
    for (int i = 1; i <= 3000; ++i) {
        const QString name = QStringLiteral("Bulk Letter %1").arg(i);
        list += QStringLiteral("\"%1\",\"Letter\",\"%2\",\"1\",\"0\",,\"PROB\",\"\\Data\\Templates\\PROB\\%2.doc\","
                               "\"doc\",\"%1\",\"0\",\"0\"\r\n")
                    .arg(1000 + i)
                    .arg(name)
                    .toLatin1();
        writeFile(package + "/Templates/PROB/" + name + ".doc", "{\\rtf1 " + name.toLatin1() + "\\par}\r\n");
    }
    writeFile(package + "/dcTemplates.csv", list);
    const QString logFile = QFileInfo(program).absolutePath() + "/Logs/tandrix-importer.log";
    // The size is 0 while there is no log. Reading from here leaves out lines of earlier runs,
    // should there be any.
    const qint64 offset = QFileInfo(logFile).size();

    // Started by hand because run() waits for the end, and here the signal has to arrive in the
    // middle.
    QProcess install;
    install.setEnvironment(environment());
    install.setWorkingDirectory(m_dir.path());
    install.setStandardInputFile(QProcess::nullDevice());
    install.start(program, {"install", "--yes", "--quiet", "--package", package});
    ASSERT_TRUE(install.waitForStarted());
    // Once a template of this run is in, the run is told to stop.
    QString runId;
    QElapsedTimer waited;
    waited.start();
    // Waits for the first logged row of a bulk template, which proves that the install is past its
    // preparations. The line also gives the run's id, needed later to pick out its lines.
    while (runId.isEmpty() && install.state() == QProcess::Running && waited.elapsed() < 60000) {
        for (const QJsonObject &line : auditLinesFrom(logFile, offset)) {
            if (line["record"] == "row" && line["table"] == "dcTemplates" &&
                line["template"].toString().startsWith("Bulk Letter"))
                runId = line["run"].toString();
        }
        QThread::msleep(10);
    }
    ASSERT_FALSE(runId.isEmpty()) << "no template went in";
    ::kill(pid_t(install.processId()), SIGINT);
    // The time allowed covers the template in hand; a program that ignored the signal would run
    // into it and be killed.
    if (!install.waitForFinished(60000)) {
        install.kill();
        install.waitForFinished();
        FAIL() << "the install did not stop";
    }
    EXPECT_EQ(install.exitStatus(), QProcess::NormalExit);
    // A shell's way to report an end by signal: 128 plus the number of the signal, which is 2 for
    // SIGINT. The process still exits by itself, as the line above checks.
    EXPECT_EQ(install.exitCode(), 130);
    EXPECT_EQ(QString::fromUtf8(install.readAllStandardError()),
              "error: stopped by SIGINT after the template in hand; nothing is half-done.\n");

    int logged = 0;
    QJsonObject runLine;
    // Read again from the start, now that the run has ended, because rows were added after the
    // signal was sent.
    for (const QJsonObject &line : auditLinesFrom(logFile, offset)) {
        if (line["run"] != runId)
            continue;
        if (line["record"] == "run")
            runLine = line;
        else if (line["table"] == "dcTemplates" && line["template"].toString().startsWith("Bulk Letter"))
            ++logged;
    }
    // The closing line comes from the handler for a stopped run in auditedRun, which passes the
    // name of the signal as the detail.
    EXPECT_EQ(runLine["outcome"], "stopped");
    EXPECT_EQ(runLine["detail"], "SIGINT");

    // Every template that went in has its document, and the log says so.
    const QStringList paths = rows("DB1", "SELECT DOC_PATH FROM dcTemplates WHERE NAME LIKE 'Bulk Letter %'");
    // The database and the log must agree to the last template. Fewer than 3000 shows that the
    // signal really cut the install short.
    EXPECT_EQ(paths.size(), logged);
    EXPECT_LT(paths.size(), 3000);
    // Stored paths use backslashes and start below the store, so \DB1\Templates becomes
    // /DB1/Templates under its root.
    for (const QString &path : paths)
        EXPECT_TRUE(QFile::exists(site.docRoot + QString(path).replace('\\', '/'))) << path.toStdString();

    // The lock went with the run.
    EXPECT_FALSE(QFile::exists(site.databaseFile("DB1") + ".lock"));
    // A later command must get in at once, without anyone having to clean up first.
    const Outcome next = run({"databases"});
    EXPECT_TRUE(next.out.contains("DB1  connects")) << next.out.toStdString() << next.err.toStdString();
}

// ---------------------------------------------------------------------------
// Every database in turn.

TEST_F(CommandLineTest, AllDatabasesRunEachUnderItsHeadingAndGiveTheWorstStatus)
{
    Outcome r = run({"install", "--yes", "--database", "all", "--package", package});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The positions of the headings are compared, which tests presence and order together: indexOf
    // gives -1 for one that is missing.
    const int db1 = r.out.indexOf("== DB1 ==");
    const int db2 = r.out.indexOf("== DB2 ==");
    const int db3 = r.out.indexOf("== DB3 ==");
    EXPECT_TRUE(db1 >= 0 && db1 < db2 && db2 < db3) << r.out.toStdString();
    for (const QString database : {"DB1", "DB2", "DB3"})
        EXPECT_EQ(rows(database, "SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), QStringList{"4"});

    // One database that fails stops neither the others nor the report.
    QFile::remove(site.databaseFile("DB2"));
    // Status 1 is expected although the damaged package alone gives 3 in another test. The worst
    // status is therefore not the highest number: a database that fails outweighs templates that
    // were refused.
    r = run({"plan", "--no", "--database", "all", "--package", damagedPackage()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Cannot connect to DB2")) << r.err.toStdString();
    // DB3 comes after the failed DB2 in the list, so its counts prove that the command went on.
    EXPECT_TRUE(r.out.contains("DB3: 4 templates:")) << r.out.toStdString();

    QFile::remove(site.databaseFile("DB1"));
    QFile::remove(site.databaseFile("DB3"));
    r = run({"convert", "--database", "all"});
    EXPECT_EQ(r.status, 1);
    // Each of the three reports its own error; the first does not end the command.
    EXPECT_EQ(r.err.count("error: Cannot connect"), 3);
}

// ---------------------------------------------------------------------------
// plan writes nothing and says what install then does.

struct PlanCase {
    const char *name;
    QString answer;
    QString database;
    bool damaged;
    bool installWrites; // whether the install after the plan changes anything
};
void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the same comparison of plan and install for each answer and package in the table below.
class PlanTest : public CommandLineTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanTest, WritesNothingAndMatchesTheInstall)
{
    const PlanCase &c = GetParam();
    // Only the compared runs use the damaged package. The first install takes the good one, so
    // that all templates are in place before.
    const QString source = c.damaged ? damagedPackage() : package;
    // A first install, so the second meets templates of the same name and type.
    ASSERT_EQ(run({"install", "--yes", "--database", c.database, "--package", package}).status, 0);

    const QString before = siteFingerprint();
    // The plan runs between two fingerprints and before the install. Both get the same answer,
    // database and package, so any difference in their rows is a false forecast.
    const Outcome plan = run({"plan", c.answer, "--database", c.database, "--package", source});
    EXPECT_EQ(siteFingerprint(), before);
    const Outcome install = run({"install", c.answer, "--database", c.database, "--package", source});

    EXPECT_EQ(plan.status, install.status) << plan.err.toStdString() << install.err.toStdString();
    EXPECT_EQ(plan.status, c.damaged ? 3 : 0);
    const QStringList planned = templateRows(plan.out);
    EXPECT_GE(planned.size(), 7) << plan.out.toStdString(); // 4 templates, UDF, calculation, counts
    // Compared as lists, so the order of the rows has to agree too.
    EXPECT_EQ(planned, templateRows(install.out));
    // Shows that the install had something to do and the plan was no empty exercise. Where the
    // flag is false, nothing is claimed about the site after the install.
    if (c.installWrites) {
        EXPECT_NE(siteFingerprint(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PlanTest,
                         ::testing::Values(PlanCase{"Yes", "--yes", "DB1", false, true},
                                           PlanCase{"No", "--no", "DB1", false, false},
                                           PlanCase{"YesDamaged", "--yes", "DB1", true, true},
                                           PlanCase{"YesWithoutNodeIdOrFamlaw", "--yes", "DB3", false, true}),
                         caseName);

TEST_F(CommandLineTest, PlanRowsNameWhatIsReplaced)
{
    const Outcome r = run({"plan", "--yes", "--package", package});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The demo site has this name twice in DB1, so one package line replaces two rows. The ids are
    // sorted because the plan is expected to list them in ascending order.
    const QStringList ids = rows("DB1", "SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Letter to Client' ORDER BY IDSEQ");
    ASSERT_EQ(ids.size(), 2);
    // The columns are padded, hence " +" between them. With the ids 3 and 5 the text in brackets
    // would read "replaces IDSEQ 3, 5".
    EXPECT_TRUE(r.out.contains(QRegularExpression(
        QStringLiteral("replace same name +PROB +Letter to Client  \\(replaces IDSEQ %1, %2\\)").arg(ids[0], ids[1]))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("UDF template Probate UDF: new")) << r.out.toStdString();
}

// Without an answer the rows where the install would ask say what Yes would
// do, and the counts do not call them kept: the plan only answered No.
TEST_F(CommandLineTest, PlanWithoutAnAnswerSaysWhatYesWouldDo)
{
    const Outcome r = run({"plan", "--package", package});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The same two rows as under --yes, but now the line must give both outcomes, since nobody has
    // answered.
    const QStringList ids = rows("DB1", "SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Letter to Client' ORDER BY IDSEQ");
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(r.out.contains(QRegularExpression(
        QStringLiteral("would ask +PROB +Letter to Client  \\(Yes replaces IDSEQ %1, %2; No keeps them\\)")
            .arg(ids[0], ids[1]))))
        << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains(QRegularExpression("DB1: \\d+ templates: \\d+ new, \\d+ replaced, [1-9]\\d* would ask, ")))
        << r.out.toStdString();
    // The word must not appear at all, although such a plan treats the open questions as No
    // inside, which --json does show.
    EXPECT_FALSE(r.out.contains("kept")) << r.out.toStdString();
}

// The files a plan lists are the install's; the log of an install it did not
// do is no part of them, nor the folder made only for that log.
TEST_F(CommandLineTest, PlanListsNoAuditLog)
{
    const Outcome r = run({"plan", "--yes", "--json", "--package", package});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject files = QJsonDocument::fromJson(r.out.toUtf8()).object()["files"].toObject();
    // Makes sure that the plan lists files in the first place; with empty lists the loop below
    // would prove nothing.
    EXPECT_FALSE(files["written"].toArray().isEmpty()) << r.out.toStdString(); // the backup it would make
    const QString logs = QFileInfo(program).absolutePath() + "/Logs";
    // Both lists are searched, as the folder for the log would show up in the second one even when
    // the log itself was left out of the first.
    for (const char *list : {"written", "createdFolders"}) {
        for (const QJsonValue path : files[list].toArray()) {
            EXPECT_FALSE(path.toString().startsWith(logs)) << list << ": " << path.toString().toStdString();
        }
    }
    EXPECT_FALSE(r.err.contains("tandrix-importer.log")) << r.err.toStdString();
}

// ---------------------------------------------------------------------------
// Export, then install what it wrote into another database.

TEST_F(CommandLineTest, ExportThenInstallElsewhereGivesEqualTemplates)
{
    const QString exported = m_dir.filePath("exported/Data");
    const Outcome out = run({"export", "FAM", "--to", exported});
    ASSERT_EQ(out.status, 0) << out.err.toStdString();
    // The file names the matter type and its description, one per line with Windows line ends,
    // which the install of the package reads back.
    EXPECT_EQ(readFile(exported + "/MattType.txt"), QByteArray("FAM\r\nFamily Law\r\n"));

    // DB3 gets the export of DB1, so the package alone has to carry everything the comparison
    // below looks at.
    const Outcome in = run({"install", "--yes", "--quiet", "--database", "DB3", "--package", exported});
    ASSERT_EQ(in.status, 0) << in.out.toStdString() << in.err.toStdString();

    // The type's case follows each database's dcTypes.
    const QString templates =
        "SELECT lower(t.TYPE), t.NAME, t.[MERGE], t.GENERAL, t.DOC_EXTENSION, t.TX_MERGE, t.DOC_PATH, "
        "(SELECT group_concat(MERGE_NAME || '/' || TABLE_NAME || '/' || IFNULL(TP_TYPE, '') || "
        "'/' || FIELD_NAME, ';') FROM (SELECT * FROM dcTemplateMergeFields m WHERE "
        "m.dcTemplates_IDSEQ = t.IDSEQ ORDER BY MERGE_NAME)) FROM dcTemplates t WHERE "
        "t.MATT_TYPE = 'FAM' AND IFNULL(t.DELETED_TEMPLATE, 0) = 0 ORDER BY t.NAME";
    // Makes rows of two databases comparable. The stored path holds the name of the database and
    // so must differ; column 6, counted from 0, is taken out and a hash of the document's content
    // is put at the end instead. The row can be split at "|" because the joined merge fields use
    // "/" and ";".
    const auto withDocuments = [&](const QString &database) {
        QStringList result;
        for (const QString &row : rows(database, templates)) {
            QStringList fields = row.split('|');
            const QString path = site.docRoot + QString(fields.takeAt(6)).replace('\\', '/');
            fields << QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            result << fields.join('|');
        }
        return result;
    };
    const QStringList source = withDocuments("DB1");
    // Without this, two empty lists would count as equal.
    EXPECT_GE(source.size(), 3);
    EXPECT_EQ(withDocuments("DB3"), source);
}

// ---------------------------------------------------------------------------
// The questions, asked on a pseudo-terminal.

class Terminal {
public:
    // Starts the program on a pseudo-terminal, where it believes a person is sitting. All memory
    // is prepared before the fork, so the child has nothing left to do but to call execve. The two
    // pointer lists refer to the byte arrays and end with a null, as execve demands.
    Terminal(const QString &program, const QStringList &arguments, const QStringList &environment)
    {
        std::vector<QByteArray> args{QFile::encodeName(program)};
        for (const QString &a : arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<QByteArray> env;
        for (const QString &e : environment)
            env.push_back(e.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Returns in both processes: 0 in the child, whose input, output and errors are now the
        // terminal, and the child's id in the parent, which keeps the other end in m_master.
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve failed. _exit skips the exit handlers and buffers copied from
            // the test process; 127 is what shells use for a command that cannot be run.
            _exit(127);
        }
    }
    ~Terminal()
    {
        // A test that leaves early through an ASSERT still ends its program here and collects it,
        // so neither a running process nor a zombie remains.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            close(m_master);
    }

    // Tells that the fork worked. A program that could not be executed shows up later, as exit
    // status 127.
    bool started() const { return m_pid > 0; }

    // Reads until the output holds text (counting from what was already
    // matched), or the time is up.
    bool waitFor(const QString &text, int timeoutMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The search starts behind the last match. The same prompt comes several times, and
            // without this the second wait would be satisfied by the first prompt and the answer
            // typed too early.
            const int at = output.indexOf(text, m_matched);
            if (at >= 0) {
                m_matched = at + text.size();
                return true;
            }
            // What is left of the time is worked out anew in each round, so output that trickles
            // in cannot stretch the limit.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(int(left.count())))
                return false;
        }
    }

    void type(const QByteArray &keys)
    {
        // A write that takes only part of the keys fails the test, since the program would then
        // wait for the rest of the answer.
        ASSERT_EQ(write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }

    // Reads to the end and gives the exit status.
    int finish(int timeoutMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Reads on while waiting, because a program whose output nobody takes can block on a full
        // terminal and never end.
        while (std::chrono::steady_clock::now() < deadline && readSome(200)) {
        }
        // With 20000 milliseconds this makes up to 400 rounds of about 50 each. WNOHANG lets a
        // round pass when the program is still running.
        for (int i = 0; i < timeoutMs / 50; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                // Output written just before the end may still be in the terminal, so it is
                // collected after the program is gone.
                while (readSome(50)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // After the end of the program the terminal reads as closed at once.
            if (!readSome(50))
                usleep(50000);
        }
        // The time is up and the program still runs; the destructor will kill it.
        return -1;
    }

    QString output;

private:
    bool readSome(int timeoutMs)
    {
        pollfd fd{m_master, POLLIN, 0};
        // Waits for at most the given time and then reads once, so a call returns as soon as there
        // is anything. False stands for both silence and a closed terminal; callers that must tell
        // them apart ask waitpid.
        if (poll(&fd, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got <= 0)
            return false; // EIO once the program has ended
        output += QString::fromUtf8(buffer, int(got));
        return true;
    }

    int m_master = -1;
    pid_t m_pid = -1;
    // Set once waitpid has collected the program. Its id may then belong to another process, so
    // the destructor must not send a signal to it.
    bool m_reaped = false;
    // The end of the last match in the output; waitFor() searches from here.
    int m_matched = 0;
};

TEST_F(CommandLineTest, AsksEachQuestionOnTheTerminal)
{
    // DB2 has none of the sample's templates at first. This install puts them there, so the next
    // one has to ask about each kind.
    ASSERT_EQ(run({"install", "--yes", "--database", "DB2", "--package", package}).status, 0);

    // No --yes or --no is given, which is accepted here because the input is a terminal. The waits
    // below also fix the order: UDF, then calculation, then the documents.
    Terminal terminal(program, {"install", "--database", "DB2", "--package", package}, environment());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("UDF Template 'Probate UDF' already exists.")) << terminal.output.toStdString();
    ASSERT_TRUE(terminal.waitFor("[y]es or [n]o? "));
    terminal.type("y\n");
    ASSERT_TRUE(terminal.waitFor("Calc Template 'Probate Calc' already exists.")) << terminal.output.toStdString();
    ASSERT_TRUE(terminal.waitFor("[y]es or [n]o? "));
    terminal.type("n\n");
    ASSERT_TRUE(terminal.waitFor("Document: Letter to Executor")) << terminal.output.toStdString();
    ASSERT_TRUE(terminal.waitFor("[y]es, [n]o or [a]ll? "));
    terminal.type("maybe\n"); // not an answer: asked again
    ASSERT_TRUE(terminal.waitFor("[y]es, [n]o or [a]ll? ")) << terminal.output.toStdString();
    terminal.type("n\n");
    ASSERT_TRUE(terminal.waitFor("Document: Application for Probate")) << terminal.output.toStdString();
    ASSERT_TRUE(terminal.waitFor("[y]es, [n]o or [a]ll? "));
    terminal.type("a\n"); // All: no more questions of this kind
    EXPECT_EQ(terminal.finish(), 0) << terminal.output.toStdString();

    const QString out = terminal.output;
    // The first template is asked about twice, since "maybe" is no answer, and the second once,
    // which makes 3. After "a" the other two templates are not asked about.
    EXPECT_EQ(out.count("[y]es, [n]o or [a]ll? "), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("kept \\(answered No\\) +PROB +Letter to Executor")));
    // This template was never asked about, so its replacement shows that All reached beyond the
    // question where it was given.
    EXPECT_TRUE(out.contains(QRegularExpression("replace same name and type +PROB +Schedule of Assets")));
    EXPECT_TRUE(out.contains("UDF template Probate UDF: overwrite"));
    EXPECT_TRUE(out.contains("Calculation template Probate Calc: kept (answered No)"));
    // The progress line is drawn on a terminal.
    EXPECT_TRUE(out.contains("Installing templates: 1 / 4")) << out.toStdString();
    // Replaced templates must not be added beside the old ones, so the number stays at the 4 of
    // the first install.
    EXPECT_EQ(rows("DB2", "SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), QStringList{"4"});
}

TEST_F(CommandLineTest, NoProgressLineInAPipe)
{
    const Outcome r = run({"install", "--yes", "--package", package});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.out.contains("Installing templates:"));
    // The progress line redraws itself with a carriage return, so its absence shows that no part
    // of it got into the pipe.
    EXPECT_FALSE(r.out.contains('\r'));
}

// ---------------------------------------------------------------------------
// undo takes an install back; history lists the runs.

struct UndoCase {
    // One way to call undo after an install, with what it must print and whether the site goes
    // back.
    const char *name;
    QString database;      // the install's
    QStringList arguments; // %R is the install's backup folder name
    int status;
    bool restores;    // the databases and the store as before the install
    QString out;      // a text standard output holds
    QString err = {}; // a text standard error holds
};
void PrintTo(const UndoCase &c, std::ostream *os)
{
    *os << c.name;
}

// Gives each way of calling undo a fresh site and an install of its own.
class UndoTest : public CommandLineTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoTest, TakesTheInstallBackOnlyWhenAnswered)
{
    const UndoCase &c = GetParam();
    // Records are left out, because an undo adds to the log and keeps the backup; with them the
    // site could never look as before.
    const QString before = siteFingerprint(false);
    const Outcome install = run({"install", "--yes", "--database", c.database, "--package", package});
    ASSERT_EQ(install.status, 0) << install.err.toStdString();
    // The name of the run is known only after the install, so the arguments that contain it are
    // filled in further down.
    const QString runName = newestRun();
    ASSERT_FALSE(runName.isEmpty()) << install.out.toStdString();
    const QString installed = siteFingerprint(false);
    // If the install changed nothing, a restored site and an untouched one would look alike and
    // the end of this test would prove nothing.
    ASSERT_NE(installed, before);

    QStringList arguments;
    for (QString argument : c.arguments)
        arguments << argument.replace(QLatin1String("%R"), runName);
    const Outcome undo = run(arguments);
    EXPECT_EQ(undo.status, c.status) << undo.out.toStdString() << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains(c.out)) << undo.out.toStdString();
    EXPECT_TRUE(undo.err.contains(c.err)) << undo.err.toStdString();
    // The site has to equal one of the two states exactly, so an undo that stops halfway fails in
    // either case.
    EXPECT_EQ(siteFingerprint(false), c.restores ? before : installed);
}

// An undo answered with No still lists what it would remove and ends with 0, yet restores nothing.
// On DB2 the sample replaced no template, which is why nothing is put back there, while on DB1 one
// template returns.
INSTANTIATE_TEST_SUITE_P(
    Answers, UndoTest,
    ::testing::Values(
        UndoCase{
            "Yes", "DB1", {"undo", "--yes"}, 0, true, "put back  dcTemplates           PROB       Letter to Client"},
        UndoCase{
            "No", "DB1", {"undo", "--no"}, 0, false, "removed   dcTemplates           PROB       Letter to Executor"},
        UndoCase{"NoTerminal", "DB1", {"undo"}, 2, false, "", "give --yes or --no"},
        // Named, the run is undone on the database it was made on.
        UndoCase{
            "NamedRunOnItsDatabase", "DB2", {"undo", "%R", "--yes", "--quiet"}, 0, true, ": 10 removed, 0 put back"},
        UndoCase{"OnAnotherDatabase", "DB2", {"undo", "%R", "--yes", "--database", "DB3"}, 1, false, "", "not on DB3"}),
    caseName);

TEST_F(CommandLineTest, HistoryListsARunUntilAndAfterItIsUndone)
{
    const Outcome install = run({"install", "--yes", "--package", package});
    ASSERT_EQ(install.status, 0) << install.err.toStdString();
    const QString runName = newestRun();
    const QString folder = QFileInfo(program).absolutePath() + QStringLiteral("/Backups/") + runName;

    Outcome history = run({"history"});
    EXPECT_EQ(history.status, 0) << history.err.toStdString();
    // The folder is escaped because a path may hold characters with a meaning in a pattern. The
    // line has to end with "not undone" before the undo.
    EXPECT_TRUE(history.out.contains(
        QRegularExpression(QStringLiteral("== DB1 ==\n  [-0-9T:]+  4 templates, 2 UDF/calculation  %1  not undone\n"
                                          "DB1: 1 install run recorded.\n")
                               .arg(QRegularExpression::escape(folder)))))
        << history.out.toStdString();
    // A database without any install is listed too, with a count of 0.
    EXPECT_TRUE(history.out.contains("DB2: 0 install runs recorded.")) << history.out.toStdString();

    ASSERT_EQ(run({"undo", "--yes", "--quiet"}).status, 0);
    history = run({"history", "--database", "DB1"});
    // The run stays in the history. The two groups take the time of the undo and the id of the run
    // that did it, which the refusal of a second undo has to repeat.
    const QRegularExpressionMatch undone =
        QRegularExpression(QStringLiteral("  %1  undone (\\S+) by (\\S+)\n").arg(QRegularExpression::escape(folder)))
            .match(history.out);
    ASSERT_TRUE(undone.hasMatch()) << history.out.toStdString();

    // Undone once; the second says when and by which run.
    const Outcome again = run({"undo", runName, "--yes"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("The install %1 was undone on %2 by run %3.")
                                       .arg(runName, undone.captured(1), undone.captured(2))))
        << again.err.toStdString();
    // Without a name the command looks for an install that can still be taken back. The only one
    // is already undone, so it must fail rather than do nothing with status 0.
    const Outcome none = run({"undo", "--yes"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("No install on DB1 is left to undo.")) << none.err.toStdString();
}

// ---------------------------------------------------------------------------
// --json: one document on standard output, the text on standard error.

// A value inside a document: "rows/0/action".
QJsonValue at(const QJsonValue &document, const QString &path)
{
    QJsonValue value = document;
    for (const QString &step : path.split(QLatin1Char('/'))) {
        bool index = false;
        // A step that is a number picks from an array, any other is a key. A step that leads
        // nowhere gives an undefined value instead of an error, and Qt does not treat that as
        // equal to null: a case that expects QJsonValue() demands that the key is there.
        const int i = step.toInt(&index);
        value = index ? value.toArray().at(i) : value.toObject().value(step);
    }
    return value;
}

// One command with --json and the places in its document that have to hold given values.
struct JsonCase {
    const char *name;
    bool installFirst;
    QStringList arguments; // %P is the sample package, %T a folder in the test's folder
    int status;
    QList<std::pair<QString, QJsonValue>> values; // a path into the document and its value
};
void PrintTo(const JsonCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the table of documents below, each on a fresh site.
class JsonTest : public CommandLineTest, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(JsonTest, PrintsOneDocumentThatAgreesWithTheDatabase)
{
    const JsonCase &c = GetParam();
    if (c.installFirst) {
        // Goes into DB1, as no database is named, and gives undo and history something to work on.
        ASSERT_EQ(run({"install", "--yes", "--package", package}).status, 0);
    }
    QStringList arguments;
    for (QString argument : c.arguments)
        arguments << argument.replace(QLatin1String("%P"), package).replace(QLatin1String("%T"), m_dir.path());
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    // Parsing the whole output proves that nothing else was printed there: a stray line before or
    // after the document would be an error.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    // Commands over several databases print an array, the others an object; at() takes both once
    // they are wrapped as a value.
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    for (const auto &[path, expected] : c.values)
        EXPECT_EQ(at(root, path), expected) << path.toStdString() << "\n" << r.out.toStdString();
    // What a run says for people went to standard error.
    EXPECT_FALSE(r.out.contains(QLatin1String("Attempting to connect")));
    // Every template a row names as in is in the database under its matter type.
    for (const QJsonValue row : at(root, "rows").toArray()) {
        const QJsonObject object = row.toObject();
        // Rows for UDF and calculation templates belong to other tables and have no matter type to
        // search by.
        if (object["table"] != "dcTemplates")
            continue;
        const QStringList found =
            rows("DB1", QStringLiteral("SELECT COUNT(*) FROM dcTemplates WHERE NAME = '%1' AND MATT_TYPE = '%2'")
                            .arg(object["template"].toString(), object["matterType"].toString()));
        const bool in = object["action"] == "inserted" || object["action"] == "replaced";
        // A plan uses the same words for what it would do, so the database is consulted only for a
        // real install.
        if (in && at(root, "operation") == "install") {
            EXPECT_NE(found, QStringList{"0"}) << object["template"].toString().toStdString();
        }
        // An undo answered with No lists its rows as removed although nothing was, hence the look
        // at "applied".
        if (object["action"] == "removed" && at(root, "applied") == true) {
            EXPECT_EQ(found, QStringList{"0"}) << object["template"].toString().toStdString();
        }
    }
}

// The path rows/2 is the third row, Letter to Client, the one template of the four that DB1
// already has: 3 inserted and 1 replaced. Paths that start with a number go into an array of
// databases, so 1/database is the second. The failed install still has to print a document that
// names its database and its status.
INSTANTIATE_TEST_SUITE_P(
    Commands, JsonTest,
    ::testing::Values(
        JsonCase{"Install",
                 false,
                 {"install", "--yes", "--json", "--package", "%P"},
                 0,
                 {{"operation", "install"},
                  {"counts/inserted", 3},
                  {"counts/replaced", 1},
                  {"rows/2/template", "Letter to Client"},
                  {"rows/2/action", "replaced"},
                  {"rows/2/replaces", "same name"},
                  {"exitStatus", 0}}},
        JsonCase{
            "PlanUnanswered",
            false,
            {"plan", "--json", "--package", "%P"},
            0,
            {{"operation", "plan"}, {"rows/2/action", "kept"}, {"rows/2/asks", true}, {"backupFolder", QJsonValue()}}},
        JsonCase{"PlanEveryDatabase",
                 false,
                 {"plan", "--no", "--json", "--database", "all", "--package", "%P"},
                 0,
                 {{"1/database", "DB2"}, {"1/counts/inserted", 4}, {"2/exitStatus", 0}}},
        JsonCase{"Undo",
                 true,
                 {"undo", "--yes", "--json"},
                 0,
                 {{"operation", "undo"}, {"applied", true}, {"counts/put back", 1}, {"counts/left", 0}}},
        JsonCase{"UndoAnsweredNo", true, {"undo", "--no", "--json"}, 0, {{"applied", false}, {"counts/removed", 8}}},
        JsonCase{"History",
                 true,
                 {"history", "--json"},
                 0,
                 {{"0/database", "DB1"},
                  {"0/runs/0/templates", 4},
                  {"0/runs/0/undone", QJsonValue()},
                  {"1/runs", QJsonArray()}}},
        JsonCase{"Export",
                 false,
                 {"export", "FAM", "--json", "--to", "%T/out"},
                 0,
                 {{"operation", "export"}, {"matterType", "FAM"}, {"notExported", QJsonArray()}}},
        JsonCase{"Convert",
                 false,
                 {"convert", "--json", "--database", "DB2"},
                 0,
                 {{"operation", "convert"}, {"exitStatus", 0}}},
        JsonCase{"AFailedDatabase",
                 false,
                 {"install", "--yes", "--json", "--package", "%T/nowhere"},
                 1,
                 {{"database", "DB1"}, {"exitStatus", 1}}},
        JsonCase{"Databases",
                 false,
                 {"databases", "--json"},
                 0,
                 {{"databases/2/database", "DB3"}, {"databases/2/state", "connects"}, {"exitStatus", 0}}}),
    caseName);

} // namespace
