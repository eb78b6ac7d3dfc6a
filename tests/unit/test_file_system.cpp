// The file layer on real files: what it refuses to read, where a write may go,
// and what a failed write leaves behind.
#include "TestHelpers.h"
#include "site/Errors.h"
#include "site/platform/DryRunFileSystem.h"
#include "site/platform/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// A package folder "root" with one document, and a secret beside it.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root() + "/Templates"));
        writeFile(root() + "/Templates/Letter.doc", "letter");
        writeFile(outside(), "secret");
    }

    QString root() const { return m_dir.path() + "/root"; }
    QString outside() const { return m_dir.path() + "/secret.dat"; }

    // The error text of a call, or "" when it works.
    static QString errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const FileError &e) {
            return e.text();
        }
        return {};
    }

    QTemporaryDir m_dir;
    LocalFileSystem fs;
};

struct ReadCase {
    const char *label;
    std::function<void(const QString &root, const QString &outside)> make; // makes root/Templates/X.doc
    QString reason; // the end of the error; "" when the read works
};
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.label;
}

class ReadTest : public FileSystemTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, ReadsOnlyRegularFilesInsideTheRoot)
{
    const ReadCase &c = GetParam();
    const QString path = root() + "/Templates/X.doc";
    c.make(root(), outside());

    const QString error = errorOf([&] { fs.readWithin(root(), path); });

    const QString reason = QString(c.reason).replace("%1", root());
    if (reason.isEmpty()) {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(fs.readWithin(root(), path), "letter");
    } else {
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot ")) && error.contains(path) && error.endsWith(reason))
            << qPrintable(error);
    }
}

void link(const QString &target, const QString &name)
{
    ASSERT_TRUE(QFile::link(target, name));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(
        ReadCase{"RegularFile", [](const QString &r, const QString &) { writeFile(r + "/Templates/X.doc", "letter"); },
                 ""},
        ReadCase{"LinkInsideTheRoot",
                 [](const QString &r, const QString &) { link(r + "/Templates/Letter.doc", r + "/Templates/X.doc"); },
                 ""},
        ReadCase{"LinkOutOfTheRoot", [](const QString &r, const QString &o) { link(o, r + "/Templates/X.doc"); },
                 "it lies outside \"%1\""},
        ReadCase{"Fifo",
                 [](const QString &r, const QString &) {
                     ASSERT_EQ(::mkfifo(QFile::encodeName(r + "/Templates/X.doc").constData(), 0600), 0);
                 },
                 "it is not a regular file"},
        ReadCase{"Device", [](const QString &r, const QString &) { link("/dev/zero", r + "/Templates/X.doc"); },
                 "it is not a regular file"},
        ReadCase{"Folder", [](const QString &r, const QString &) { QDir().mkpath(r + "/Templates/X.doc"); },
                 "it is not a regular file"},
        ReadCase{"Missing", [](const QString &, const QString &) {}, "No such file or directory"}),
    caseName);

TEST_F(FileSystemTest, AFolderLinkedOutOfTheRootCannotBeReadThrough)
{
    link(m_dir.path(), root() + "/Templates/up");
    const QString error = errorOf([&] { fs.readWithin(root(), root() + "/Templates/up/secret.dat"); });
    EXPECT_TRUE(error.endsWith(QStringLiteral("it lies outside \"%1\"").arg(root()))) << qPrintable(error);
    // Without a root only the kind of file counts.
    EXPECT_EQ(fs.readAll(root() + "/Templates/up/secret.dat"), "secret");
}

TEST_F(FileSystemTest, ReadingStopsAtTheLimit)
{
    EXPECT_EQ(fs.readAll(root() + "/Templates/Letter.doc", 3), "let");
}

struct WithinCase {
    const char *label;
    QString path; // below the temporary folder; root is "root"
    bool within;
    bool regular; // isRegularFileWithin, and readWithin reads it
};
void PrintTo(const WithinCase &c, std::ostream *os)
{
    *os << c.label;
}

class WithinTest : public FileSystemTest, public ::testing::WithParamInterface<WithinCase> {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        // Beside the root: away/sub, and a secret Letter.doc in away.
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/away/sub"));
        writeFile(m_dir.path() + "/away/Letter.doc", "secret letter");
        ASSERT_TRUE(QDir().mkpath(root() + "/Templates/A/B"));
        link(m_dir.path(), root() + "/Templates/up");
        link(outside(), root() + "/Templates/secret-link");
        link(m_dir.path() + "/away/sub", root() + "/Templates/away");
        link(root() + "/Templates/A/B", root() + "/Templates/deeper");
        symlink("away", root() + "/Templates/chain");
        symlink("loopB", root() + "/Templates/loopA");
        symlink("loopA", root() + "/Templates/loopB");
    }

    // A link whose target stays as written, relative ones too.
    static void symlink(const QString &target, const QString &name)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    }
};

// The name is not followed for a write, move or delete; a read follows it.
// Each folder step's link is followed before a ".." after it.
TEST_P(WithinTest, ResolvesAsTheSystemDoes)
{
    const WithinCase &c = GetParam();
    const QString path = m_dir.path() + "/" + c.path;
    EXPECT_EQ(fs.isWithin(root(), path), c.within);
    EXPECT_EQ(fs.isRegularFileWithin(root(), path), c.regular);
    QByteArray read;
    EXPECT_EQ(errorOf([&] { read = fs.readWithin(root(), path); }).isEmpty(), c.regular);
    if (c.regular) {
        EXPECT_EQ(read, "letter");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WithinTest,
    ::testing::Values(WithinCase{"FileInside", "root/Templates/Letter.doc", true, true},
                      WithinCase{"FoldersNotYetMade", "root/DB1/2026/12/Templates/1.doc", true, false},
                      WithinCase{"DotDotOut", "root/Templates/../../secret.dat", false, false},
                      WithinCase{"DotDotBackIn", "root/Templates/../Templates/Letter.doc", true, true},
                      WithinCase{"ThroughALinkedFolder", "root/Templates/up/secret.dat", false, false},
                      WithinCase{"ALinkItself", "root/Templates/secret-link", true, false},
                      WithinCase{"TheRootItself", "root", false, false},
                      WithinCase{"BesideTheRoot", "rootless/x.doc", false, false},
                      // As text root/Templates/Letter.doc; the system reaches away/Letter.doc.
                      WithinCase{"LinkOutThenDotDot", "root/Templates/away/../Letter.doc", false, false},
                      // As text root/Letter.doc; the system reaches root/Templates/Letter.doc.
                      WithinCase{"LinkInThenDotDot", "root/Templates/deeper/../../Letter.doc", true, true},
                      // As text outside the root, which the system never leaves.
                      WithinCase{"LinkInThenDotDotPastTheText", "root/Templates/deeper/../../../x.doc", true, false},
                      WithinCase{"ChainOfLinksThenDotDot", "root/Templates/chain/../Letter.doc", false, false},
                      WithinCase{"LoopOfLinks", "root/Templates/loopA/x.doc", false, false},
                      WithinCase{"LoopOfLinksThenDotDot", "root/Templates/loopA/../Letter.doc", false, false},
                      WithinCase{"ALoopItself", "root/Templates/loopA", true, false}),
    caseName);

// Where every step exists the system's own answer is taken; where one is
// missing, or links loop, the steps are taken one at a time. Either way the
// path is the place the system reaches.
TEST_F(WithinTest, ResolvedPathIsWhereTheSystemArrives)
{
    symlink("nowhere/y.doc", root() + "/Templates/dangling");
    const QString real = QFileInfo(m_dir.path()).canonicalFilePath();
    const struct {
        const char *path; // below the temporary folder
        QString resolved; // below its real path; "" for none
    } cases[] = {
        {"root/Templates/deeper/../../Letter.doc", "/root/Templates/Letter.doc"},
        {"root/Templates/chain/../Letter.doc", "/away/Letter.doc"},
        {"root/Templates/secret-link", "/secret.dat"},
        {"root/Templates/deeper/../missing/x.doc", "/root/Templates/A/missing/x.doc"},
        {"root/Templates/up/root/../away/new.doc", "/away/new.doc"},
        {"root/Templates/dangling", "/root/Templates/nowhere/y.doc"},
        {"root/Templates/loopA/x.doc", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs.resolvedPath(m_dir.path() + "/" + c.path), c.resolved.isEmpty() ? QString() : real + c.resolved);
    }
}

struct NewDirCase {
    const char *label;
    const char *path; // below the temporary folder
    const char *root; // below the temporary folder; nullptr: none given
    const char *made; // "existed", "created", "outside", or "error" for a FileError
};

void PrintTo(const NewDirCase &c, std::ostream *os)
{
    *os << c.label;
}

class NewDirTest : public FileSystemTest, public ::testing::WithParamInterface<NewDirCase> {};

// One level only, and a root is checked before creating, never for a folder
// that is already there.
TEST_P(NewDirTest, CreatesOneMissingLevel)
{
    const NewDirCase &c = GetParam();
    link(m_dir.path(), root() + "/Templates/up");
    const QString path = m_dir.path() + "/" + c.path;
    QString made = "error";
    try {
        const FileSystem::NewDir outcome =
            c.root ? fs.createMissingDir(path, *c.root ? m_dir.path() + "/" + c.root : QString())
                   : fs.createMissingDir(path);
        made = outcome == FileSystem::NewDir::Existed   ? "existed"
               : outcome == FileSystem::NewDir::Created ? "created"
                                                        : "outside";
    } catch (const FileError &) {
    }
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(QFileInfo(path).isDir(), made == "existed" || made == "created");
}

INSTANTIATE_TEST_SUITE_P(Folders, NewDirTest,
                         ::testing::Values(NewDirCase{"Missing", "root/DB1", "root", "created"},
                                           NewDirCase{"There", "root/Templates", "root", "existed"},
                                           NewDirCase{"ParentMissing", "root/DB1/Templates", nullptr, "error"},
                                           NewDirCase{"ThroughALinkOut", "root/Templates/up/made", "root", "outside"},
                                           NewDirCase{"ThereThroughALinkOut", "root/Templates/up/root", "root",
                                                      "existed"},
                                           NewDirCase{"EmptyRoot", "root/DB1", "", "outside"},
                                           NewDirCase{"NoRoot", "root/Templates/up/made", nullptr, "created"}),
                         caseName);

TEST_F(FileSystemTest, WritingReplacesOnlyTheTarget)
{
    const QString folder = root() + "/Templates/";
    writeFile(folder + "Letter.doc.part", "a real document");
    const QString longName = QString(250, 'n') + ".doc";

    fs.writeAll(folder + "Letter.doc", "new letter");
    fs.writeAll(folder + longName, "long");

    EXPECT_EQ(readFile(folder + "Letter.doc"), "new letter");
    EXPECT_EQ(readFile(folder + "Letter.doc.part"), "a real document");
    EXPECT_EQ(readFile(folder + longName), "long");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(FileSystemTest, ATemporaryFileIsNewAndBesideItsTarget)
{
    const QString target = root() + "/Templates/Letter.doc";
    const QString first = fs.writeTemporary(target, "one");
    const QString second = fs.writeTemporary(target, "two");

    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_LE(QFileInfo(first).fileName().size(), 20);
    EXPECT_EQ(readFile(target), "letter");
    fs.rename(first, target);
    EXPECT_EQ(readFile(target), "one");
    EXPECT_FALSE(QFile::exists(first));
}

// A real full disk: a small tmpfs. Skipped where mounting is not allowed.
TEST_F(FileSystemTest, AFullDiskSaysSoAndKeepsTheOldFile)
{
    const QString disk = m_dir.path() + "/disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{QFile::encodeName(disk)};
    writeFile(disk + "/Letter.doc", "old");

    const QString error = errorOf([&] { fs.writeAll(disk + "/Letter.doc", QByteArray(1 << 20, 'x')); });

    EXPECT_TRUE(error.endsWith(QStringLiteral("No space left on device"))) << qPrintable(error);
    EXPECT_EQ(readFile(disk + "/Letter.doc"), "old");
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{"Letter.doc"});
}

// Two writers appending at once, as two copies of the program write the audit
// log: every line arrives whole.
TEST_F(FileSystemTest, AppendsFromTwoWritersNeverInterleave)
{
    const QString log = m_dir.path() + "/log";
    const auto writer = [&](char mark) {
        LocalFileSystem own;
        const QByteArray line = QByteArray(20000, mark) + '\n';
        for (int i = 0; i < 300; ++i)
            own.append(log, line);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    const QList<QByteArray> lines = readFile(log).split('\n');
    ASSERT_EQ(lines.size(), 601);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(lines[i].size(), 20000) << "line " << i;
        ASSERT_EQ(lines[i].count(lines[i].at(0)), 20000) << "line " << i;
    }
}

struct NotRegularCase {
    const char *label;
    std::function<void(const QString &path)> make;
    bool writeReplacesIt; // a link is a name that a write replaces
};
void PrintTo(const NotRegularCase &c, std::ostream *os)
{
    *os << c.label;
}

// The file opened for reading without waiting, for as long as it lives.
class Reader {
public:
    explicit Reader(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {}
    ~Reader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

private:
    int m_fd;
};

class NotRegularTest : public FileSystemTest, public ::testing::WithParamInterface<NotRegularCase> {};

// Where a file to append to or to write should be: refused with the file's
// name, at once, and left as it is.
TEST_P(NotRegularTest, IsRefusedNotWaitedOn)
{
    const NotRegularCase &c = GetParam();
    const QString path = root() + "/Logs.log";
    c.make(path);
    const QFileInfo before(path);
    // A FIFO's reader, held so that even an open that waits for one cannot hang.
    const Reader reader(path);

    const QString appended = errorOf([&] { fs.append(path, "line\n"); });
    const QString written = errorOf([&] { fs.writeAll(path, "file"); });

    const QString refused = "Cannot write file \"" + path + "\": it is not a regular file";
    EXPECT_EQ(appended, refused);
    if (c.writeReplacesIt) {
        EXPECT_EQ(written, QString());
        EXPECT_EQ(readFile(path), "file");
        return;
    }
    EXPECT_EQ(written, refused);
    EXPECT_TRUE(QFileInfo::exists(path) && !QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).isDir(), before.isDir());
    EXPECT_EQ(QDir(root()).entryList({".~tdx*"}, QDir::Files | QDir::Hidden), QStringList());
}

void makeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotRegularTest,
    ::testing::Values(NotRegularCase{"Fifo", makeFifo, false},
                      NotRegularCase{"Folder", [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); }, false},
                      NotRegularCase{"LinkToADevice", [](const QString &path) { link("/dev/null", path); }, true}),
    caseName);

// A flush takes what was written since the last one, also when some of it
// has moved or gone since.
TEST_F(FileSystemTest, FlushingTakesWhatWasWrittenAndHasGoneSince)
{
    fs.writeAll(root() + "/kept.txt", "kept");
    fs.rename(fs.writeTemporary(root() + "/moved.txt", "moved"), root() + "/moved.txt");
    fs.writeAll(root() + "/gone.txt", "gone");
    fs.deleteFile(root() + "/gone.txt");
    fs.forceDirectories(root() + "/new/folder");
    EXPECT_EQ(errorOf([&] { fs.flush(); }), QString());
    EXPECT_EQ(errorOf([&] { fs.flush(); }), QString());
    EXPECT_EQ(readFile(root() + "/moved.txt"), QByteArray("moved"));
}

// A dry run reads the real files, changes none, and answers later reads,
// questions and listings as if its writes and deletes had happened.
TEST_F(FileSystemTest, ADryRunRecordsItsChangesAndMakesNone)
{
    DryRunFileSystem dry(fs);
    const QString folder = root() + "/DB1/2026/3/Templates";
    dry.forceDirectories(folder);
    EXPECT_TRUE(dry.directoryExists(folder));
    EXPECT_TRUE(dry.isWithin(root(), folder + "/1.doc"));
    const QString temporary = dry.writeTemporary(folder + "/1.doc", "new");
    dry.rename(temporary, folder + "/1.doc");
    EXPECT_TRUE(dry.fileExists(folder + "/1.doc"));
    EXPECT_FALSE(dry.fileExists(temporary));
    EXPECT_EQ(dry.readWithin(root(), folder + "/1.doc"), QByteArray("new"));
    EXPECT_EQ(dry.readWithin(root(), root() + "/Templates/Letter.doc"), QByteArray("letter"));
    dry.deleteFile(root() + "/Templates/Letter.doc");
    EXPECT_FALSE(dry.fileExists(root() + "/Templates/Letter.doc"));
    EXPECT_NE(errorOf([&] { dry.readAll(root() + "/Templates/Letter.doc"); }), QString());
    dry.writeAll(outside(), "changed");
    dry.append(outside(), "+more");
    EXPECT_EQ(dry.readAll(outside()), QByteArray("changed+more"));
    dry.setReadOnly(outside(), true);
    dry.flush();
    EXPECT_EQ(dry.filesBelow(root(), "*.doc"), QStringList({folder + "/1.doc"}));

    EXPECT_FALSE(QFileInfo::exists(root() + "/DB1"));
    EXPECT_EQ(readFile(root() + "/Templates/Letter.doc"), QByteArray("letter"));
    EXPECT_EQ(readFile(outside()), QByteArray("secret"));
    EXPECT_TRUE(QFile::permissions(outside()) & QFile::WriteOwner);
    EXPECT_EQ(dry.operations(),
              QStringList({"create folder " + root() + "/DB1", "create folder " + root() + "/DB1/2026",
                           "create folder " + root() + "/DB1/2026/3", "create folder " + folder,
                           "write " + folder + "/1.doc", "delete " + root() + "/Templates/Letter.doc",
                           "write " + outside(), "append " + outside(), "set read-only " + outside(), "flush"}));
    EXPECT_EQ(dry.writtenFiles(), QStringList({folder + "/1.doc", outside()}));
    EXPECT_EQ(dry.deletedFiles(), QStringList({root() + "/Templates/Letter.doc"}));
}

// What the disk would refuse the dry run refuses; what it does not model it
// refuses too, and nothing reaches the disk either way.
TEST_F(FileSystemTest, ADryRunRefusesWhatTheDiskWouldAndWhatItCannotModel)
{
    DryRunFileSystem dry(fs);
    const QString longName = root() + "/" + QString(256, QLatin1Char('n')) + ".doc";
    EXPECT_TRUE(errorOf([&] { dry.writeAll(longName, "x"); }).contains("File name too long"));
    EXPECT_TRUE(errorOf([&] { dry.writeAll(root() + "/missing/1.doc", "x"); }).contains("No such file"));
    EXPECT_TRUE(errorOf([&] { dry.createDir(outside()); }).contains("in the way"));
    for (const auto &call :
         std::vector<std::function<void()>>{[&] { (void)dry.exchangeFolders(root(), root() + "/Templates"); },
                                            [&] { dry.rename(root() + "/Templates", root() + "/Moved"); }}) {
        EXPECT_THROW(call(), Error);
    }
    EXPECT_TRUE(QFileInfo(root() + "/Templates").isDir());
    EXPECT_TRUE(dry.writtenFiles().isEmpty());
}

// A deleted tree never reaches through a link to what lies outside.
TEST_F(FileSystemTest, TreesLeaveLinksAlone)
{
    ASSERT_TRUE(QFile::link(outside(), root() + "/Templates/Secret.doc"));
    ASSERT_TRUE(QFile::link(m_dir.path(), root() + "/Above"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root() + "/Templates/pipe").constData(), 0600), 0);

    fs.deleteTree(root());
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_EQ(readFile(outside()), "secret");
}

// A link given as the tree goes as a name; what it leads to stays whole.
TEST_F(FileSystemTest, ATreeThatIsALinkLosesOnlyTheLink)
{
    for (const QString &target : {root(), outside()}) {
        SCOPED_TRACE(qPrintable(target));
        const QString name = m_dir.path() + "/linked";
        link(target, name);
        fs.deleteTree(name);
        EXPECT_FALSE(QFileInfo(name).isSymLink());
    }
    EXPECT_EQ(readFile(root() + "/Templates/Letter.doc"), "letter");
    EXPECT_EQ(readFile(outside()), "secret");
}

// Made only where nothing has the name: another run's folder is never shared.
TEST_F(FileSystemTest, ANewFolderIsNeverOneThatWasThere)
{
    link(m_dir.path() + "/nowhere", root() + "/dangling");
    EXPECT_TRUE(fs.createNewDir(root() + "/DB1"));
    EXPECT_TRUE(QFileInfo(root() + "/DB1").isDir());
    for (const char *taken : {"/DB1", "/Templates", "/Templates/Letter.doc", "/dangling"})
        EXPECT_FALSE(fs.createNewDir(root() + taken)) << taken;
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + "/nowhere"));
    EXPECT_TRUE(errorOf([&] { (void)fs.createNewDir(root() + "/missing/DB1"); }).endsWith("No such file or directory"));
}

TEST_F(FileSystemTest, FoldersTradePlacesInOneStep)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/other"));
    writeFile(m_dir.path() + "/other/x", "x");
    if (!fs.exchangeFolders(root(), m_dir.path() + "/other"))
        GTEST_SKIP() << "this system cannot exchange two folders";
    EXPECT_EQ(readFile(root() + "/x"), "x");
    EXPECT_EQ(readFile(m_dir.path() + "/other/Templates/Letter.doc"), "letter");
}

TEST_F(FileSystemTest, RegularFileWithinFollowsLinks)
{
    ASSERT_TRUE(QFile::link(outside(), root() + "/Templates/Secret.doc"));
    ASSERT_TRUE(QFile::link(root() + "/Templates/Letter.doc", root() + "/Templates/Again.doc"));
    ASSERT_TRUE(QFile::link("/dev/zero", root() + "/Templates/Zero.doc"));
    EXPECT_TRUE(fs.isRegularFileWithin(root(), root() + "/Templates/Letter.doc"));
    EXPECT_TRUE(fs.isRegularFileWithin(root(), root() + "/Templates/Again.doc"));
    EXPECT_FALSE(fs.isRegularFileWithin(root(), root() + "/Templates/Secret.doc"));
    EXPECT_FALSE(fs.isRegularFileWithin(root(), root() + "/Templates/Zero.doc"));
    EXPECT_FALSE(fs.isRegularFileWithin(root(), root() + "/Templates"));
    EXPECT_FALSE(fs.isRegularFileWithin(root(), root() + "/Templates/missing.doc"));
}

} // namespace
