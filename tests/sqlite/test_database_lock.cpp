// Two copies of the program on one practice database, each in a process of
// its own: the one that comes second is turned away before it creates or
// drops a staging table, and installs nothing there; the database is free
// again once the first copy has ended, also when it was killed.
#include "DemoFixture.h"
#include "OtherCopy.h"

#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QStringList kStagingTables{"_DOCIMPTEMP_MatterUDFTemplate", "_DOCIMPTEMP_dcTemplateMergeFields",
                                 "_DOCIMPTEMP_dcTemplates", "_DOCIMPTEMP_dcTypes"};

QString inUse(const QString &database)
{
    return "Another copy of the Tandrix Template Importer is working on " + database + ".";
}

class DatabaseLockTest : public DemoFixture {
protected:
    std::unique_ptr<OtherCopy> otherCopy(const QString &database)
    {
        return std::make_unique<OtherCopy>(HOLD_DATABASE, site.workstationDir, database);
    }

    // Rows of a select on a connection of the test's own, which takes no lock
    // and leaves the program's connection as it is.
    QStringList inspect(const QString &database, const QString &select)
    {
        Connection other(QStringLiteral("inspect"));
        other.setParams({"Server Name=" + site.serverId, "Database Name=" + database});
        other.Open();
        Query q(other);
        q.setSQL(select);
        q.Open();
        QStringList result;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList fields;
            for (int c = 0; c < q.fieldCount(); ++c)
                fields << q.valueAt(r, c).asString();
            result << fields.join('|');
        }
        return result;
    }
    QStringList stagingTablesIn(const QString &database)
    {
        return inspect(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                                 "'\\_DOCIMPTEMP\\_%' ESCAPE '\\' ORDER BY name");
    }
};

TEST_F(DatabaseLockTest, SecondCopyIsTurnedAwayAndTouchesNothing)
{
    connect("DB2");
    const auto first = otherCopy("DB1");
    ASSERT_EQ(first->answer(), "held");
    const QStringList templatesBefore = inspect("DB1", "SELECT * FROM dcTemplates ORDER BY IDSEQ");
    const QStringList matterTypesBefore = inspect("DB1", "SELECT * FROM MatterTypes ORDER BY MATT_TYPE");

    // Picking DB1 leaves DB2, whose tables are this copy's own, and is turned away.
    ChangeDatabase(*ctx, "DB1");
    EXPECT_EQ(ui.lastResult(), inUse("DB1"));
    EXPECT_FALSE(ui.connected);
    EXPECT_FALSE(ctx->conDestination.Connected());
    EXPECT_EQ(stagingTablesIn("DB2"), QStringList());
    EXPECT_EQ(stagingTablesIn("DB1"), kStagingTables);
    EXPECT_EQ(inspect("DB1", "SELECT TYPE FROM _DOCIMPTEMP_dcTypes"), QStringList{"held by the other copy"});

    // The install says why it cannot run, and runs nothing there.
    try {
        u_DocImport::installPackage(*ctx);
        ADD_FAILURE() << "installed on a database another copy holds";
    } catch (const DatabaseInUseError &e) {
        EXPECT_EQ(e.text(), inUse("DB1"));
    }
    EXPECT_FALSE(ui.results.contains("Import Complete."));
    EXPECT_EQ(inspect("DB1", "SELECT * FROM dcTemplates ORDER BY IDSEQ"), templatesBefore);
    EXPECT_EQ(inspect("DB1", "SELECT * FROM MatterTypes ORDER BY MATT_TYPE"), matterTypesBefore);

    // Picking it again asks again.
    ChangeDatabase(*ctx, "DB1");
    EXPECT_EQ(ui.lastResult(), inUse("DB1"));
    EXPECT_EQ(inspect("DB1", "SELECT TYPE FROM _DOCIMPTEMP_dcTypes"), QStringList{"held by the other copy"});
}

// The failure this guards against: a second copy's start-up recreated the
// staging tables under an install that had staged its merge fields.
TEST_F(DatabaseLockTest, SecondCopysStartUpLeavesAnInstallsStagedRowsAlone)
{
    connectQuietly("DB1");
    u_dcTemplates::ImportDcTemplates(*ctx, true);
    u_dcTemplateMergeFields::ImportDcTemplateMergeFields(*ctx, true);
    const QStringList staged = rows("SELECT * FROM _DOCIMPTEMP_dcTemplateMergeFields ORDER BY 1, 2");
    ASSERT_EQ(staged.size(), 6);

    const auto second = otherCopy("DB1");
    EXPECT_EQ(second->answer(), "refused: " + inUse("DB1"));
    second->finish();

    EXPECT_EQ(rows("SELECT * FROM _DOCIMPTEMP_dcTemplateMergeFields ORDER BY 1, 2"), staged);
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTemplates"), "4");
}

struct EndCase {
    const char *label;
    bool killed;
};
void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.label;
}

class DatabaseLockEndTest : public DatabaseLockTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DatabaseLockEndTest, DatabaseIsFreeOnceTheFirstCopyHasEnded)
{
    auto first = otherCopy("DB1");
    ASSERT_EQ(first->answer(), "held");
    ConnectDatabase(*ctx, "DB1");
    ASSERT_EQ(ui.lastResult(), inUse("DB1"));

    if (GetParam().killed) {
        first->kill();
        // Left behind, naming a process that is gone.
        EXPECT_TRUE(QFile::exists(site.databaseFile("DB1") + ".lock"));
    } else {
        first->finish();
        EXPECT_EQ(stagingTablesIn("DB1"), QStringList());
        EXPECT_FALSE(QFile::exists(site.databaseFile("DB1") + ".lock"));
    }

    ConnectDatabase(*ctx, "DB1");
    EXPECT_EQ(ui.lastResult(), "Connection successful to DB1");
    EXPECT_TRUE(ctx->conDestination.Connected());
    // And now this copy holds it.
    EXPECT_EQ(otherCopy("DB1")->answer(), "refused: " + inUse("DB1"));
}

INSTANTIATE_TEST_SUITE_P(Ends, DatabaseLockEndTest,
                         ::testing::Values(EndCase{"FirstCopyCloses", false}, EndCase{"FirstCopyIsKilled", true}),
                         caseName);

// ---------------------------------------------------------------------------
// Whatever lies at the lock file's name: only a file this program wrote is
// taken, the rest is refused by name and left as it was. Each copy runs in a
// process of its own, so one that hung would fail the case, not the suite.

const QByteArray kOurHeading = "Tandrix Template Importer database lock\n";

struct LockFileCase {
    const char *label;
    // Puts something at the lock file's name; false when the system cannot.
    std::function<bool(const QString &lockFile, const QString &folder)> make;
    QString answer; // %L: the lock file
    bool liveHolder = false;
};
void PrintTo(const LockFileCase &c, std::ostream *os)
{
    *os << c.label;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString refusal(const QString &what)
{
    return "refused: The lock file \"%L\" " + what + ", so DB1 cannot be locked; remove it if nothing else uses it.";
}

// What lies at a path, without following a link: kind and content.
QString stateOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::symLinkTarget(path);
    if (!S_ISREG(info.st_mode))
        return QString("mode %1").arg(info.st_mode & S_IFMT, 0, 8);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "file " + QString::fromLatin1(file.readAll()) : "unreadable";
}

class LockFileTest : public DatabaseLockTest, public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(LockFileTest, OnlyAFileThisProgramWroteIsTaken)
{
    const LockFileCase &c = GetParam();
    const QString lockFile = site.databaseFile("DB1") + ".lock";
    std::unique_ptr<OtherCopy> holder;
    if (c.liveHolder) {
        holder = otherCopy("DB1");
        ASSERT_EQ(holder->answer(), "held");
    } else if (!c.make(lockFile, m_dir.path())) {
        GTEST_SKIP() << "the system cannot make this here";
    }
    const QString before = stateOf(lockFile);

    auto second = otherCopy("DB1");
    EXPECT_EQ(second->answer(), QString(c.answer).replace("%L", QDir::toNativeSeparators(lockFile)));
    if (c.answer != "held") {
        EXPECT_EQ(stateOf(lockFile), before);
        if (!c.liveHolder) {
            EXPECT_EQ(stagingTablesIn("DB1"), QStringList());
        }
        return;
    }
    EXPECT_TRUE(stateOf(lockFile).startsWith("file " + kOurHeading)) << stateOf(lockFile).toStdString();
    EXPECT_NE(stateOf(lockFile), before);
    // The copy that took it over removes it as it ends.
    second->finish();
    EXPECT_EQ(stateOf(lockFile), "missing");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockFileTest,
    ::testing::Values(LockFileCase{"Fifo",
                                   [](const QString &lock, const QString &) {
                                       return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0;
                                   },
                                   refusal("is a FIFO")},
                      LockFileCase{"Device",
                                   [](const QString &lock, const QString &) {
                                       // The null device's numbers: nothing happens even if it were opened.
                                       return ::mknod(QFile::encodeName(lock).constData(), S_IFCHR | 0600,
                                                      makedev(1, 3)) == 0;
                                   },
                                   refusal("is a device")},
                      LockFileCase{"Folder", [](const QString &lock, const QString &) { return QDir().mkdir(lock); },
                                   refusal("is a folder")},
                      LockFileCase{"DanglingLink",
                                   [](const QString &lock, const QString &folder) {
                                       return QFile::link(folder + "/nowhere/DB1.sqlite.lock", lock);
                                   },
                                   refusal("is a link")},
                      LockFileCase{"LinkToATextFile",
                                   [](const QString &lock, const QString &folder) {
                                       return writeText(folder + "/notes.txt", "keep me\n") &&
                                              QFile::link(folder + "/notes.txt", lock);
                                   },
                                   refusal("is a link")},
                      LockFileCase{"AnotherProgramsText",
                                   [](const QString &lock, const QString &) {
                                       return writeText(lock, "4242\nsomething-else\nhost\n");
                                   },
                                   refusal("holds text this program did not write")},
                      LockFileCase{"EmptyFile",
                                   [](const QString &lock, const QString &) { return writeText(lock, ""); }, "held"},
                      LockFileCase{"StaleRecordOfOurs",
                                   [](const QString &lock, const QString &) {
                                       // Its holder is gone: no process holds the file's lock.
                                       return writeText(lock, kOurHeading + "pid 999999\nhost elsewhere\n");
                                   },
                                   "held"},
                      LockFileCase{"LiveHolder", nullptr,
                                   "refused: Another copy of the Tandrix Template Importer is working on DB1.", true}),
    caseName);

} // namespace
