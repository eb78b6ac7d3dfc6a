// An install that replaces templates, killed at any moment (before or after
// any file operation or statement), then started again: the start settles
// what the killed run left. Every committed template has its whole document,
// no document lies in the store without its row, a replaced document goes
// only where its backup copy is on the disk, and nothing half-written stays.
#include "DemoFixture.h"

#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/records/RunJournal.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, fileBytes(path));
    }
    return files;
}

// A demo site with the sample package beside the program; each start is a
// new context that connects as the program does.
struct InstallSite {
    QTemporaryDir dir;
    demo::Site site;
    YesToAllUi ui;
    FixedRegistry registry;
    FaultyFileSystem fs;
    std::unique_ptr<Context> ctx;

    InstallSite()
    {
        ensureApplication();
        site = demo::makeSite(dir.path() + QStringLiteral("/site"));
        demo::writeSamplePackage(program());
        registry.wsControlPath = site.workstationDir;
        start();
    }

    QString program() const { return dir.path() + QStringLiteral("/program"); }

    void start()
    {
        ctx.reset();
        ctx = std::make_unique<Context>(ui, registry, fs, program());
        ctx->CurrentDatabase = QStringLiteral("DB1");
        ConnectDatabase(*ctx, QStringLiteral("DB1"));
        stagingTables(*ctx, QStringLiteral("create"));
    }

    // The install, replacing every template of the same name.
    bool runKilledAt(int killAt, bool after = false)
    {
        fs.killAfter = after;
        return runAndKillAt(fs, ctx->conDestination, killAt, [this] { u_DocImport::installPackage(*ctx); });
    }

    // IDSEQ -> NAME|MATT_TYPE|DOC_PATH of every template.
    QMap<QString, QString> templates()
    {
        QMap<QString, QString> rows;
        Query q(ctx->conDestination);
        openSQL(q, QStringLiteral("SELECT IDSEQ, NAME, MATT_TYPE, DOC_PATH FROM dcTemplates"));
        for (q.First(); !q.Eof(); q.Next())
            rows.insert(q.FieldByName("IDSEQ").asString(), q.FieldByName("NAME").asString() + '|' +
                                                               q.FieldByName("MATT_TYPE").asString() + '|' +
                                                               q.FieldByName("DOC_PATH").asString());
        return rows;
    }

    QString document(const QString &docPath) const { return nativePath(site.docRoot + docPath); }
    QByteArray packageDocument(const QString &name) const
    {
        const QDir folder(program() + "/Data/Templates/PROB");
        return fileBytes(folder.filePath(folder.entryList({name + ".*"}).value(0)));
    }
};

// What the store and the database were before the run.
struct Before {
    QMap<QString, QString> templates;
    QMap<QString, QByteArray> store;
};

// Every way the site can be half-done, each as a line naming the fault.
QStringList faults(InstallSite &site, const Before &before)
{
    QStringList found;
    const QMap<QString, QString> now = site.templates();
    QSet<QString> named;
    for (auto row = now.cbegin(); row != now.cend(); ++row) {
        const QString docPath = row.value().section('|', 2);
        if (docPath.isEmpty())
            continue;
        const QString file = site.document(docPath);
        named.insert(file);
        const QByteArray expected = before.templates.contains(row.key())
                                        ? before.store.value(file)
                                        : site.packageDocument(row.value().section('|', 0, 0));
        if (!QFileInfo::exists(file) && before.store.contains(file))
            found << "document missing: " + row.value();
        else if (QFileInfo::exists(file) && fileBytes(file) != expected)
            found << "document not whole: " + row.value();
    }
    const QMap<QString, QByteArray> backups = filesBelow(site.program() + "/Backups");
    for (auto row = before.templates.cbegin(); row != before.templates.cend(); ++row) {
        const QString docPath = row.value().section('|', 2);
        if (now.contains(row.key()) || docPath.isEmpty() || !before.store.contains(site.document(docPath)))
            continue;
        const QString file = site.document(docPath);
        if (!named.contains(file) && QFileInfo::exists(file))
            found << "replaced document left without its row: " + docPath;
        if (!backups.values().contains(before.store.value(file)))
            found << "replaced document without its backup copy: " + docPath;
    }
    const QMap<QString, QByteArray> store = filesBelow(site.site.docRoot + "/DB1");
    for (auto file = store.cbegin(); file != store.cend(); ++file) {
        if (!named.contains(file.key()) && !before.store.contains(file.key()))
            found << "a file no template names: " + file.key();
    }
    for (const QString &file : filesBelow(site.program()).keys()) {
        if (file.contains("/.~tdx"))
            found << "a temporary left: " + file;
    }
    return found;
}

Before snapshot(InstallSite &site)
{
    return {site.templates(), filesBelow(site.site.docRoot)};
}

QStringList packageTemplatesInstalled(InstallSite &site)
{
    QStringList names;
    for (const QString &row : site.templates()) {
        if (row.section('|', 1, 1) == "PROB")
            names << row.section('|', 0, 0);
    }
    names.sort();
    return names;
}

} // namespace

TEST(InstallKillTest, TheNextStartSettlesWhatAKilledRunLeft)
{
    InstallSite whole;
    const Before before = snapshot(whole);
    ASSERT_FALSE(whole.runKilledAt(0));
    ASSERT_TRUE(whole.ui.results.contains("Import Complete.")) << qPrintable(whole.ui.results.join('\n'));
    ASSERT_EQ(faults(whole, before), QStringList());
    const QStringList installed = packageTemplatesInstalled(whole);
    ASSERT_EQ(installed.size(), 4);
    ASSERT_FALSE(QFileInfo::exists(RunJournal::file(*whole.ctx, "DB1")));

    for (const bool after : {false, true}) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(testing::Message() << (after ? "after " : "at ") << killAt);
            InstallSite site;
            const Before before = snapshot(site);
            const bool killed = site.runKilledAt(killAt, after);
            site.start();
            EXPECT_EQ(faults(site, before), QStringList());
            EXPECT_FALSE(QFileInfo::exists(RunJournal::file(*site.ctx, "DB1")));
            if (!killed)
                break;
            // A second run ends as one whole run does.
            site.ui.results.clear();
            ASSERT_FALSE(site.runKilledAt(0));
            EXPECT_EQ(packageTemplatesInstalled(site), installed) << qPrintable(site.ui.results.join('\n'));
            EXPECT_EQ(faults(site, before), QStringList());
        }
    }
}

// After the commit nothing stops a template half-done: a rename or a delete
// that fails is reported, the run goes on, and the next start finishes it.
struct AfterCommitCase {
    const char *label;
    QString failing; // the operation that fails once the template is committed
};
void PrintTo(const AfterCommitCase &c, std::ostream *os)
{
    *os << c.label;
}

class AfterCommitTest : public ::testing::TestWithParam<AfterCommitCase> {};

TEST_P(AfterCommitTest, TheRunGoesOnAndTheNextStartFinishes)
{
    InstallSite site;
    const Before before = snapshot(site);
    if (GetParam().failing == "rename")
        site.fs.failRename = true;
    else
        site.fs.failDelete = true;
    ASSERT_FALSE(site.runKilledAt(0));
    EXPECT_TRUE(site.ui.results.contains("Import Complete.")) << qPrintable(site.ui.results.join('\n'));
    EXPECT_FALSE(site.ui.log.filter("finished at the next start").isEmpty()) << qPrintable(site.ui.log.join('\n'));
    EXPECT_EQ(packageTemplatesInstalled(site).size(), 4);
    // The new bytes are never thrown away: they wait under their temporary name.
    EXPECT_TRUE(QFileInfo::exists(RunJournal::file(*site.ctx, "DB1")));

    site.fs.failRename = false;
    site.fs.failDelete = false;
    site.ui.results.clear();
    site.start();
    EXPECT_EQ(faults(site, before), QStringList());
    EXPECT_FALSE(QFileInfo::exists(RunJournal::file(*site.ctx, "DB1")));
    EXPECT_FALSE(site.ui.results.filter("Settled what the last run on DB1 left").isEmpty())
        << qPrintable(site.ui.results.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(Failures, AfterCommitTest,
                         ::testing::Values(AfterCommitCase{"RenameFails", "rename"},
                                           AfterCommitCase{"DeleteFails", "delete"}),
                         caseName);

QStringList temporariesBelow(const QString &folder)
{
    QStringList found;
    for (const QString &file : filesBelow(folder).keys()) {
        if (file.contains("/.~tdx"))
            found << file;
    }
    return found;
}

// What the settlement cannot decide it leaves as it is, and says so.
TEST(InstallSettleTest, LeavesWhatItCannotDecide)
{
    InstallSite site;
    site.fs.failRename = true;
    ASSERT_FALSE(site.runKilledAt(0));
    site.fs.failRename = false;
    ASSERT_EQ(temporariesBelow(site.site.docRoot).size(), 4);
    // Both a waiting copy and a file at its document's name: which is right?
    QString target;
    for (const QString &row : site.templates()) {
        if (row.startsWith("Letter to Executor|PROB|"))
            target = site.document(row.section('|', 2));
    }
    site.fs.writeAll(target, "someone else's");
    site.ui.results.clear();
    site.start();
    EXPECT_FALSE(site.ui.results.filter("Left as it is: template").isEmpty()) << qPrintable(site.ui.results.join('\n'));
    EXPECT_EQ(fileBytes(target), QByteArray("someone else's"));
    EXPECT_EQ(temporariesBelow(site.site.docRoot).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(RunJournal::file(*site.ctx, "DB1")));
}
