// The benchmark: install, replace-install, export and conversion of a package
// of N templates on the embedded engine, each beside its floor, plus statement
// counts, file counts, peak memory and start-up time. Each size runs in a
// child process of its own so its peak memory is its own.
#include "BenchSite.h"
#include "DemoSite.h"
#include "Floor.h"
#include "app/AppWindows.h"
#include "app/ErrorReport.h"
#include "app/QtUi.h"
#include "convert/u_TemplatePathConvert.h"
#include "data/StagingTables.h"
#include "export/ExportTemplates.h"
#include "export/TemplateSelectorModel.h"
#include "import/UndoRun.h"
#include "import/u_DocImport.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/LocalFileSystem.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <sys/resource.h>

namespace {

// Answers every question with All (or Yes) and shows nothing.
class BenchUi : public Ui {
public:
    void ShowResult(const QString &) override {}
    bool askYesNo(const QString &) override { return true; }
    Answer askYesNoAll(const QString &) override { return Answer::All; }
    void inform(const QString &) override {}
    // Whatever is asked for, the answer is the matter type of the benchmark package.
    QString inputText(const QString &, const QString &) override { return bench::matterType(); }
    void processEvents() override {}
    void setBusyCursor(bool) override {}
    void showConnectionStatus(bool) override {}
};

// Counts whole-file reads and writes, and times the flush to disk.
class CountingFileSystem : public LocalFileSystem {
public:
    // measure sets these to zero before a step and copies them into its Result afterwards, so they
    // count one step at a time.
    int reads = 0;
    int writes = 0;
    double flushSeconds = 0;
    void flush() override
    {
        // The time is added up over the calls, since a step may flush more than once.
        QElapsedTimer timer;
        timer.start();
        LocalFileSystem::flush();
        flushSeconds += timer.nsecsElapsed() / 1e9;
    }
    QByteArray readAll(const QString &path, qint64 maxBytes) const override
    {
        // The read is const in the interface but has to count. Casting const away is allowed
        // because the object itself, SizeRun's m_fs, is not declared const.
        ++const_cast<CountingFileSystem *>(this)->reads;
        return LocalFileSystem::readAll(path, maxBytes);
    }
    // Documents are read through the confined read.
    QByteArray readWithin(const QString &root, const QString &path) const override
    {
        ++const_cast<CountingFileSystem *>(this)->reads;
        return LocalFileSystem::readWithin(root, path);
    }
    void writeAll(const QString &path, const QByteArray &bytes) override
    {
        ++writes;
        LocalFileSystem::writeAll(path, bytes);
    }
    QString writeTemporary(const QString &target, const QByteArray &bytes) override
    {
        ++writes;
        return LocalFileSystem::writeTemporary(target, bytes);
    }
};

// One measured step. print writes the fields as a tab-separated line and the parent process reads
// them back by position, so a field that is added or moved must change in both places.
struct Result {
    QString operation;
    int n = 0;
    double seconds = 0;
    // Stays 0 for a step that has no floor; the parent then shows dashes for the floor, the ratio
    // and the peak.
    double floor = 0;
    qint64 batches = 0;
    qint64 statements = 0;
    int reads = 0;
    int writes = 0;
    long peakKb = 0;
    double flush = 0; // of seconds, spent forcing the run's writes to disk
};

// The resident size's peak since the last resetPeak: each step's own, not
// that of the heaviest step before it in the same child.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The line reads like "VmHWM:   51200 kB". Dropping the six characters of the label,
            // trimming and taking the first word gives 51200.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    // Used when the status file cannot be read or lacks the line. Linux gives ru_maxrss in
    // kilobytes too, so the unit stays the same.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void resetPeak()
{
    // Memory an earlier step freed goes back to the system first: kept by
    // the allocator it would count towards this step's peak, and a run of
    // the program is one step in a process of its own.
    malloc_trim(0);
    // Writing here makes the kernel start the VmHWM mark afresh from the present size. If the file
    // cannot be opened the step still runs, and its peak then includes the earlier steps.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Owns a temporary site, a package and a context for one size, and runs the steps over them in a
// fixed order, because most steps start from the state an earlier one left behind.
class SizeRun {
public:
    // The site and its database are made first, then the registry is pointed at the site, and
    // after that the context is built and connected. The staging tables need the open connection.
    // The latency hook comes last, so the set-up itself is not slowed down.
    SizeRun(int n, double latencyMs) : m_n(n)
    {
        m_site = demo::makeSite(m_dir.path() + QStringLiteral("/site"));
        demo::createPracticeDatabase(m_site.databaseFile(QStringLiteral("DB1")), {});
        bench::writePackage(program(), n);
        m_registry.wsControlPath = m_site.workstationDir;
        m_ctx = std::make_unique<Context>(m_ui, m_registry, m_fs, program());
        m_ctx->CurrentDatabase = QStringLiteral("DB1");
        ConnectDatabase(*m_ctx, QStringLiteral("DB1"));
        stagingTables(*m_ctx, QStringLiteral("create"));
        // A network's wait on every round trip, as to a server at that distance.
        if (latencyMs > 0) {
            // Milliseconds become microseconds, so a latency of 0.5 waits 500 for each call of the
            // hook.
            const unsigned long wait = qRound(latencyMs * 1000);
            m_ctx->conDestination.setStatementHook([wait](const QString &) { QThread::usleep(wait); });
        }
    }

    void runAll()
    {
        // The plan must come before any install, since it is meant to meet an empty DB1.
        print(plan());
        print(staging());
        // Without the backup and its undo record, then with them, each into
        // a new empty DB1: what the record costs.
        print(install(QStringLiteral("install-without-record"), false, false));
        emptyDatabase();
        print(install(QStringLiteral("install"), false));
        print(undo(QStringLiteral("undo")));
        // Puts the templates back after the undo, so that the next steps have something to
        // replace. Its Result is dropped, because this install was measured above.
        install(QStringLiteral("install"), false);
        // Gives each installed template two profile rows, one for P1 and one for P2, so a size of
        // 1000 adds 2000 rows that refer to the templates about to be replaced.
        RunSQL(*m_ctx, QStringLiteral("INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT 'P1', IDSEQ, 1 "
                                      "FROM dcTemplates UNION ALL SELECT 'P2', IDSEQ, 2 FROM dcTemplates"));
        print(install(QStringLiteral("replace-install"), true, false));
        // The same replacement again, saving every replaced template first.
        print(install(QStringLiteral("replace-install+backup"), true, true));
        print(undo(QStringLiteral("undo-replace")));
        print(exportAll());
        print(convert());
    }

private:
    QString program() const { return m_dir.path() + QStringLiteral("/program"); }

    // Runs the work once and collects what it cost. Counters, file counts and the memory peak are
    // reset before the timer starts, so resetting them is not timed. The floor is left at 0 for
    // the caller to fill in.
    template <typename Work> Result measure(const QString &operation, Work work)
    {
        m_ctx->conDestination.resetCounters();
        m_fs.reads = m_fs.writes = 0;
        m_fs.flushSeconds = 0;
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        work();
        Result r;
        r.operation = operation;
        r.n = m_n;
        // Read before the counters and the peak, so that collecting them adds nothing to the time.
        r.seconds = timer.nsecsElapsed() / 1e9;
        r.batches = m_ctx->conDestination.counters().batches;
        r.statements = m_ctx->conDestination.counters().statements;
        r.reads = m_fs.reads;
        r.writes = m_fs.writes;
        r.peakKb = peakKb();
        r.flush = m_fs.flushSeconds;
        return r;
    }

    Result install(const QString &operation, bool replacing, bool backups = true)
    {
        m_ctx->records.backups = backups;
        m_ctx->CurrentMatterType = bench::matterType();
        m_ctx->CurrentMatterDescription = QStringLiteral("Benchmark matters");
        // The floor runs after the measured install and outside measure, so its work reaches
        // neither the counts nor the peak of this Result.
        Result r = measure(operation, [this] { u_DocImport::ImportBatchProcessDocs(*m_ctx, true); });
        m_ctx->conDestination.Close();
        const QString floorDb = m_dir.path() + QStringLiteral("/floor.sqlite");
        demo::createPracticeDatabase(floorDb, {});
        // An untimed first floor puts n templates and their documents in place, so that the timed
        // one has rows to delete and files to write over. Its return value is not needed.
        if (replacing)
            bench::installFloor(floorDb, program(), m_dir.path() + QStringLiteral("/floor-docs"), m_n, false);
        r.floor = bench::installFloor(floorDb, program(), m_dir.path() + QStringLiteral("/floor-docs"), m_n, replacing);
        // The connection was closed for the floor; the next step expects it open again, with the
        // staging tables in place.
        ConnectDatabase(*m_ctx, QStringLiteral("DB1"));
        stagingTables(*m_ctx, QStringLiteral("create"));
        return r;
    }

    void emptyDatabase()
    {
        // The connection is closed before the database file beneath it is set up again. The
        // documents stored for DB1 are removed as well, so the next install does not meet those of
        // the last one.
        m_ctx->conDestination.Close();
        demo::createPracticeDatabase(m_site.databaseFile(QStringLiteral("DB1")), {});
        QDir(m_site.docRoot + QStringLiteral("/DB1")).removeRecursively();
        ConnectDatabase(*m_ctx, QStringLiteral("DB1"));
        stagingTables(*m_ctx, QStringLiteral("create"));
    }

    // The undo of the latest install; it has no floor of its own.
    Result undo(const QString &operation)
    {
        return measure(operation,
                       [this] { Undo::undoInstall(*m_ctx, Undo::runFolder(*m_ctx, QStringLiteral("DB1"), {})); });
    }

    // The command line's plan of the whole package into the empty DB1, run
    // as the program itself: it includes the process's start-up.
    Result plan()
    {
        // The child opens DB1 itself, so this process lets go of its own connection first and
        // takes it up again after the run.
        m_ctx->conDestination.Close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at the temporary site; without it the child would look for the site
        // configuration of the machine.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_site.xdgConfigDir);
        child.setProcessEnvironment(env);
        child.setStandardInputFile(QProcess::nullDevice());
        child.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tandrix-importer"),
                    {QStringLiteral("plan"), QStringLiteral("--yes"), QStringLiteral("--package"),
                     program() + QStringLiteral("/Data")});
        // -1 waits without a limit, as a large package may take longer than the default wait. The
        // work happens in another process, so the counts of this Result stay 0.
        child.waitForFinished(-1);
        Result r;
        r.operation = QStringLiteral("plan");
        r.n = m_n;
        r.seconds = timer.nsecsElapsed() / 1e9;
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            throw std::runtime_error("the plan failed");
        ConnectDatabase(*m_ctx, QStringLiteral("DB1"));
        stagingTables(*m_ctx, QStringLiteral("create"));
        return r;
    }

    // The install's staging of the two list files alone, which plan is held to.
    Result staging()
    {
        // Set here because staging runs before the first install, which would otherwise set it.
        m_ctx->CurrentMatterType = bench::matterType();
        return measure(QStringLiteral("staging"), [this] {
            u_dcTemplates::ImportDcTemplates(*m_ctx, true);
            u_dcTemplateMergeFields::ImportDcTemplateMergeFields(*m_ctx, true);
        });
    }

    Result exportAll()
    {
        // Built outside measure, so that creating the model is not part of the export's time.
        TemplateSelectorModel selector(m_ctx->conDestination);
        Result r = measure(QStringLiteral("export"), [&] {
            ExportTemplates::openExport(*m_ctx, selector);
            ExportTemplates::openingWork(*m_ctx, selector, bench::matterType());
            ExportTemplates::setAllTicks(*m_ctx, selector, true);
            ExportTemplates::exportRun(*m_ctx, selector, QString(), QString());
        });
        // This floor reads the real DB1 and not the separate floor database, so the connection is
        // closed while it runs.
        m_ctx->conDestination.Close();
        r.floor = bench::exportFloor(m_site.databaseFile(QStringLiteral("DB1")),
                                     program() + QStringLiteral("/Data/Templates/BENCH"),
                                     m_dir.path() + QStringLiteral("/floor-export"), m_n);
        ConnectDatabase(*m_ctx, QStringLiteral("DB1"));
        return r;
    }

    Result convert()
    {
        Result r = measure(QStringLiteral("convert"),
                           [this] { u_TemplatePathConvert::ConvertDocPaths(*m_ctx, QStringLiteral("DB1")); });
        // The database left by the floor of the last install, which holds the n templates whose
        // paths are updated here.
        const QString floorDb = m_dir.path() + QStringLiteral("/floor.sqlite");
        r.floor = bench::convertFloor(floorDb, program() + QStringLiteral("/Data/Templates/BENCH"),
                                      m_dir.path() + QStringLiteral("/floor-convert"), m_n);
        return r;
    }

    static void print(const Result &r)
    {
        // Ten fields in the order the parent indexes them: f[0] is the operation, f[3] the floor,
        // f[8] the peak and f[9] the flush time.
        std::printf("%s\t%d\t%.6f\t%.6f\t%lld\t%lld\t%d\t%d\t%ld\t%.6f\n", qPrintable(r.operation), r.n, r.seconds,
                    r.floor, static_cast<long long>(r.batches), static_cast<long long>(r.statements), r.reads, r.writes,
                    r.peakKb, r.flush);
        std::fflush(stdout);
    }

    int m_n;
    QTemporaryDir m_dir;
    demo::Site m_site;
    BenchUi m_ui;
    class : public Registry {
    public:
        std::optional<QString> wsControlPath;
        // Gives the same path whatever key is asked for. The constructor sets it before the
        // context is built.
        std::optional<QString> readString(const QString &, const QString &) const override { return wsControlPath; }
    } m_registry;
    CountingFileSystem m_fs;
    // Declared last, so it is destroyed first, while the user interface, registry and file system
    // it was built from still exist.
    std::unique_ptr<Context> m_ctx;
};

// Start-up to a shown install screen on a demo site, from the parent's clock.
int startupChild(int argc, char **argv, qint64 launchedAt)
{
    GuardedApplication app(argc, argv);
    LocalFileSystem fs;
    SystemRegistry registry(fs);
    QtUi ui;
    Context ctx(ui, registry, fs, QCoreApplication::applicationDirPath());
    AppWindows windows(ctx, ui);
    windows.frmMain.show();
    // The install screen appears some time after the main window, so events are processed, for up
    // to 5 ms a pass, until it is visible.
    while (!windows.frmClientScreen.isVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The parent passes its wall-clock time as a plain number, and this process subtracts it from
    // the same clock. Launching the process is therefore part of the result.
    std::printf("startup\t%.6f\n", (QDateTime::currentMSecsSinceEpoch() - launchedAt) / 1000.0);
    return 0;
}

QStringList runChild(const QStringList &arguments,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    // Error text goes straight to the terminal, which leaves standard output to the result lines
    // that are parsed.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    // A crash or a nonzero exit throws, so a partial set of results is not returned as if it were
    // whole.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("child run failed: " + arguments.join(' ').toStdString());
    return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

int parent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{100, 1000, 5000};
    QStringList latency; // --latency MS: a wait of MS milliseconds on every round trip
    QStringList given;
    for (int i = 1; i < argc; ++i) {
        // The value is taken together with the option by the extra ++i. Other arguments are read
        // as sizes and replace the default three.
        if (QByteArray(argv[i]) == "--latency" && i + 1 < argc)
            latency = {QStringLiteral("--latency"), QString::fromLocal8Bit(argv[++i])};
        else
            given << QString::fromLocal8Bit(argv[i]);
    }
    if (!given.isEmpty()) {
        sizes.clear();
        for (const QString &size : given)
            sizes << size.toInt();
    }
    QTextStream out(stdout);
    out << "| operation | N | seconds | floor s | ratio | round trips / template | statements / template | "
           "file reads | file writes | peak RSS MB | flush s |\n|---|---|---|---|---|---|---|---|---|---|---|\n";
    std::map<QString, std::map<int, double>> times;
    for (const int n : sizes) {
        // Each size gets its own child, started as "--size 1000", with "--latency MS" added when
        // it was given.
        for (const QString &line : runChild(QStringList{QStringLiteral("--size"), QString::number(n)} + latency)) {
            const QStringList f = line.split('\t');
            const double seconds = f[2].toDouble();
            const double floor = f[3].toDouble();
            times[f[0]][n] = seconds;
            // plan runs in a process of its own and staging is a part of install: no floor, no counts.
            const bool measuredAlone = floor > 0;
            const auto alone = [&](const QString &text) { return measuredAlone ? text : QStringLiteral("—"); };
            // Round trips and statements are divided by n, so 3000 statements for 1000 templates
            // show as 3.00. The peak goes from kilobytes to megabytes.
            out << "| " << f[0] << " | " << n << " | " << QString::number(seconds, 'f', 3) << " | "
                << alone(QString::number(floor, 'f', 3)) << " | " << alone(QString::number(seconds / floor, 'f', 2))
                << " | " << QString::number(f[4].toDouble() / n, 'f', 2) << " | "
                << QString::number(f[5].toDouble() / n, 'f', 2) << " | " << f[6] << " | " << f[7] << " | "
                << alone(QString::number(f[8].toDouble() / 1024, 'f', 1)) << " | "
                << QString::number(f.value(9).toDouble(), 'f', 3) << " |\n";
            out.flush();
        }
    }
    out << "\n| operation | time(5000) / time(1000) |\n|---|---|\n";
    for (const auto &[operation, byN] : times) {
        // Needs both sizes, so a run with other sizes leaves this table empty. Work that grows in
        // step with n gives about 5.
        if (byN.count(1000) && byN.count(5000))
            out << "| " << operation << " | " << QString::number(byN.at(5000) / byN.at(1000), 'f', 2) << " |\n";
    }

    out << "\n| N | plan s | staging s | plan / staging |\n|---|---|---|---|\n";
    for (const int n : sizes) {
        const double plan = times[QStringLiteral("plan")][n];
        const double staging = times[QStringLiteral("staging")][n];
        out << "| " << n << " | " << QString::number(plan, 'f', 3) << " | " << QString::number(staging, 'f', 3) << " | "
            << QString::number(plan / staging, 'f', 2) << " |\n";
    }

    QTemporaryDir siteDir;
    const demo::Site site = demo::makeSite(siteDir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), site.xdgConfigDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QList<double> startups;
    // Five separate launches, each given the moment just before it starts. The child's last line
    // is "startup", a tab and the seconds, and the last field is taken.
    for (int i = 0; i < 5; ++i) {
        const QString launched = QString::number(QDateTime::currentMSecsSinceEpoch());
        startups << runChild({QStringLiteral("--startup"), launched}, env).last().split('\t').last().toDouble();
    }
    // Sorting puts the median of the five at index 2.
    std::sort(startups.begin(), startups.end());
    out << "\nStart-up to a shown install screen (offscreen, median of 5): " << QString::number(startups.at(2), 'f', 3)
        << " s\n";

    // Headless: the command line's convert of a database already converted
    // sends one statement and ends, so the whole run bounds the start-up to
    // its first statement from above. No display at all.
    {
        // The inner block destroys this handle before removeDatabase is called, as Qt warns when a
        // connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-mark"));
        db.setDatabaseName(site.databaseFile(QStringLiteral("DB1")));
        db.open();
        // The old rows go first, so that the row marking the database as converted is the one row
        // there.
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM SystemControl"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO SystemControl (Company, DocTemp_StoreMethod) VALUES (1, 1)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-mark"));
    // The start-up runs above needed the offscreen platform; these runs go without a platform
    // setting or a display. The site setting stays in the environment.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QList<double> headless;
    for (int i = 0; i < 11; ++i) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tandrix-importer"),
                    {QStringLiteral("convert")});
        child.waitForFinished(-1);
        headless << timer.nsecsElapsed() / 1e9;
        if (child.exitCode() != 0)
            throw std::runtime_error("the headless convert failed");
    }
    // With eleven runs the median is at index 5.
    std::sort(headless.begin(), headless.end());
    out << "Headless start-up, launch to the end of a run of one statement (`convert` of a converted database, "
           "median of 11): "
        << QString::number(headless.at(5), 'f', 3) << " s\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        // The argument count is passed on as 1, so the application object does not see the
        // benchmark's own arguments.
        if (argc == 3 && QByteArray(argv[1]) == "--startup")
            return startupChild(1, argv, QByteArray(argv[2]).toLongLong());
        // The size is argv[2]. With five arguments the last one is the latency in milliseconds,
        // otherwise it is 0.
        if ((argc == 3 || argc == 5) && QByteArray(argv[1]) == "--size") {
            QCoreApplication app(argc, argv);
            SizeRun(QByteArray(argv[2]).toInt(), argc == 5 ? QByteArray(argv[4]).toDouble() : 0).runAll();
            return 0;
        }
        return parent(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tandrix-bench: %s\n", e.what());
        return 1;
    }
}
