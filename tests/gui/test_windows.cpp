/*
 * Drives the main window and the install screen offscreen through start-up, database changes,
 * commands and closing, and checks both what the windows show and which database files hold
 * staging tables. Each test sets up a demo site, spoils it if a failure is wanted, and only then
 * calls start(), because the settings are read there. Staging tables serve as the trace of a
 * connection: they exist in the connected database and go away when another is picked or the
 * program closes. Message boxes are recorded by a script that is renewed for each test, so an
 * unexpected box shows up as an entry in its list.
 */
#include "GuiProgram.h"
#include "app/MessageBoxes.h"
#include "app/QtUi.h"
#include "site/Errors.h"
#include "site/lib_Global.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// The results line shows this same text for several start-up faults, including a missing registry
// value and an unreadable CMPNO, so it does not identify the cause.
const QString kStartUpError =
    QStringLiteral("ERROR: Database connection failed. Please check that your username and password are correct.");

// The program with what the start-up tests look at.
struct WindowsProgram : Program {
    // Every text the windows show.
    QStringList screenTexts()
    {
        QStringList texts;
        // findChildren searches the whole widget tree below each window, so labels and lists
        // nested in group boxes are collected as well.
        for (QWidget *window : QList<QWidget *>{&main(), &client(), &windows->frmExport}) {
            texts << window->windowTitle();
            for (const QLabel *label : window->findChildren<QLabel *>())
                texts << label->text();
            for (const QGroupBox *group : window->findChildren<QGroupBox *>())
                texts << group->title();
            for (const QListWidget *list : window->findChildren<QListWidget *>())
                for (int i = 0; i < list->count(); ++i)
                    texts << list->item(i)->text();
            for (const QComboBox *combo : window->findChildren<QComboBox *>()) {
                // An editable combo box can show a text that is none of its entries, so the
                // current text is collected besides the items.
                texts << combo->currentText();
                for (int i = 0; i < combo->count(); ++i)
                    texts << combo->itemText(i);
            }
        }
        return texts;
    }

    // Replaces the whole server control.ini while keeping the site's document root. Call it before
    // start().
    void writeServerIni(const QString &serverId, const QString &cmpno)
    {
        QFile file(site.serverDir + QStringLiteral("/control.ini"));
        // On failure QVERIFY records the error and returns from this helper only; the calling test
        // goes on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The three values are filled in by one arg() call, so a percent sign inside one of them
        // is not taken for another placeholder.
        file.write(QStringLiteral("[SERVER]\r\nServerID=%1\r\nCMPNO=%2\r\n\r\n[COMPANY]\r\nDocPath=%3\r\n")
                       .arg(serverId, cmpno, site.docRoot)
                       .toUtf8());
    }
};

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The staging tables in a database file, read on a connection of their own.
QStringList stagingTablesIn(const Program &program, const QString &database)
{
    // In LIKE an underscore matches any single character. The ESCAPE clause makes both underscores
    // literal, so only names that really begin with _DOCIMPTEMP_ are found.
    QStringList tables =
        program.rows(database, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                              "'table' AND name LIKE '\\_DOCIMPTEMP\\_%' ESCAPE '\\'"));
    tables.sort();
    return tables;
}

// Sorted the same way as stagingTablesIn, so the two lists can be compared directly. The order is
// by character code: MatterUDFTemplate comes before the dc names, and dcTemplateMergeFields before
// dcTemplates.
QStringList allStagingTables()
{
    QStringList tables{QStringLiteral("_DOCIMPTEMP_MatterUDFTemplate"), QStringLiteral("_DOCIMPTEMP_dcTypes"),
                       QStringLiteral("_DOCIMPTEMP_dcTemplateMergeFields"), QStringLiteral("_DOCIMPTEMP_dcTemplates")};
    tables.sort();
    return tables;
}

using SiteFault = std::function<void(WindowsProgram &)>;

} // namespace

// Qt Test keeps table values by their meta type, so a std::function needs this declaration before
// it can be a column and be fetched again.
Q_DECLARE_METATYPE(SiteFault)

class TestWindows : public QObject {
    Q_OBJECT

private:
    // Made anew by init before each test function and each data row, so box counts start at zero.
    std::unique_ptr<BoxScript> script;

private slots:
    void init() { script = std::make_unique<BoxScript>(); }
    void cleanup() { script.reset(); }

    void startUpConnectsToFirstDatabase()
    {
        WindowsProgram program;
        QVERIFY(program.start());

        // The main window stays hidden after start-up, yet its controls are filled and can be
        // read.
        QVERIFY(!program.main().isVisible());
        QCOMPARE(comboItems(program.client().cmboDBSelect), QStringList({"DB1", "DB2", "DB3"}));
        QCOMPARE(program.client().cmboDBSelect->currentIndex(), 0);
        QCOMPARE(comboItems(program.main().cmboDBList), QStringList({"DB1", "DB2", "DB3"}));
        QCOMPARE(program.resultsLine(), QStringLiteral("Connection successful to DB1"));
        QCOMPARE(program.main().lblServerName->text(), program.site.serverId);
        QCOMPARE(program.main().lblDocPath->text(), program.site.docRoot);
        QCOMPARE(program.main().lblStatus->text(), QStringLiteral("Connected"));
        QCOMPARE(program.main().lblStatus->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QVERIFY(program.main().listProcessSelector->isEnabled());
        QCOMPARE(program.main().listProcessSelector->count(), 7);
        QVERIFY(!program.main().chkOverwrite->isChecked());
        // Only the connected database gets staging tables; DB2 is listed but must remain
        // untouched.
        QCOMPARE(stagingTablesIn(program, "DB1"), allStagingTables());
        QCOMPARE(stagingTablesIn(program, "DB2"), QStringList());
        QCOMPARE(script->boxes, QStringList());
    }

    void pickingAnotherDatabaseMovesTheStagingTables()
    {
        WindowsProgram program;
        QVERIFY(program.start());

        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Down);

        QCOMPARE(program.ctx->CurrentDatabase, QStringLiteral("DB2"));
        QCOMPARE(program.main().cmboDBList->currentIndex(), 1);
        QCOMPARE(program.resultsLine(), QStringLiteral("Connection successful to DB2"));
        QCOMPARE(program.main().lblStatus->text(), QStringLiteral("Connected"));
        // Changing the database has to clean up the one being left, otherwise its staging tables
        // would remain behind in DB1.
        QCOMPARE(stagingTablesIn(program, "DB1"), QStringList());
        QCOMPARE(stagingTablesIn(program, "DB2"), allStagingTables());
        QCOMPARE(script->boxes, QStringList());
    }

    // The rows give the text typed into the combo box and the database that must be current
    // afterwards. DB1 is the starting point, so there it means that nothing changed.
    void typedDatabaseName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");

        QTest::newRow("a name no entry has changes nothing") << "DBX"
                                                             << "DB1";
        QTest::newRow("an emptied text changes nothing") << ""
                                                         << "DB1";
        QTest::newRow("an entry's name selects it") << "DB3"
                                                    << "DB3";
    }

    void typedDatabaseName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        WindowsProgram program;
        QVERIFY(program.start());
        const QString before = program.resultsLine();

        QLineEdit *edit = program.client().cmboDBSelect->lineEdit();
        // Typing appends to the text already shown. Without clearing, "DBX" would become "DB1DBX",
        // and the row with an empty text would test nothing.
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);

        QCOMPARE(program.ctx->CurrentDatabase, target);
        QCOMPARE(program.main().cmboDBList->currentText(), target);
        // The entry is read by its index because currentText() of an editable combo box could
        // still return what was typed.
        QCOMPARE(program.client().cmboDBSelect->itemText(program.client().cmboDBSelect->currentIndex()), target);
        QCOMPARE(stagingTablesIn(program, target), allStagingTables());
        // With DB1 as the target no new connection may be made, so the results line keeps its
        // earlier text. For DB3 the line is expected to differ and is not compared.
        if (target == QLatin1String("DB1"))
            QCOMPARE(program.resultsLine(), before);
    }

    // Each fault spoils one part of the site. The counts tell how far start-up came: 0 and 0 when
    // it failed before the databases were counted, 3 and 3 when only the connection to DB1 failed.
    void startUpFailure_data()
    {
        QTest::addColumn<SiteFault>("fault");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("labelsSet");
        QTest::addColumn<int>("mainEntries");
        QTest::addColumn<int>("clientEntries");

        QTest::newRow("no registry value") << SiteFault([](WindowsProgram &p) { p.registry.wsControlPath = QString(); })
                                           << kStartUpError << false << 0 << 0;
        QTest::newRow("CMPNO not a number")
            << SiteFault([](WindowsProgram &p) { p.writeServerIni(p.site.serverId, QStringLiteral("abc")); })
            << kStartUpError << false << 0 << 0;
        // The count was read before the credentials failed.
        QTest::newRow("credentials file missing") << SiteFault([](WindowsProgram &p) {
            QVERIFY(QFile::remove(p.site.serverDir + QStringLiteral("/tandrix.dat")));
        }) << kStartUpError << false << 0 << 3;
        // The server path leads to a folder that does not exist, but the count of 3 is still
        // readable. Both lists are therefore filled and the labels set before the connection
        // fails.
        QTest::newRow("database folder missing") << SiteFault([](WindowsProgram &p) {
            p.writeServerIni(QStringLiteral("sqlite:") + p.site.root + QStringLiteral("/nowhere"), QStringLiteral("3"));
        }) << "ERROR: Connectiong to DB1" << true << 3
                                                 << 3;
        QTest::newRow("DB1 missing") << SiteFault([](WindowsProgram &p) {
            QVERIFY(QFile::remove(p.site.databaseFile(QStringLiteral("DB1"))));
        }) << "ERROR: Connectiong to DB1"
                                     << true << 3 << 3;
    }

    void startUpFailure()
    {
        QFETCH(SiteFault, fault);
        QFETCH(QString, result);
        QFETCH(bool, labelsSet);
        QFETCH(int, mainEntries);
        QFETCH(int, clientEntries);
        WindowsProgram program;
        fault(program);

        // start() succeeds even though no database could be connected: the program must come up
        // and show the fault on its screen.
        QVERIFY(program.start());

        QVERIFY(!program.main().isVisible());
        QCOMPARE(program.resultsLine(), result);
        // The labels read "Unknown" until the settings are known, so the comparison yields true
        // exactly when a label was set.
        QCOMPARE(program.main().lblServerName->text() != QLatin1String("Unknown"), labelsSet);
        QCOMPARE(program.main().lblDocPath->text() != QLatin1String("Unknown"), labelsSet);
        QCOMPARE(program.main().lblStatus->text(), QStringLiteral("Not Connected"));
        QCOMPARE(program.main().lblStatus->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!program.main().listProcessSelector->isEnabled());
        QCOMPARE(program.main().cmboDBList->count(), mainEntries);
        QCOMPARE(program.client().cmboDBSelect->count(), clientEntries);
        for (const char *database : {"DB1", "DB2", "DB3"})
            QCOMPARE(stagingTablesIn(program, database), QStringList());
        // These faults are reported on the results line alone. The ones in startUpFailureIsNamed
        // also bring up a box.
        QCOMPARE(script->boxes, QStringList());
        // The texts of all three windows are joined and searched once, so the database password
        // may not appear in a label, title, list or combo box, even after a failed connection.
        const QString password = demo::demoPassword();
        QVERIFY(!program.screenTexts().join(QLatin1Char('\n')).contains(password));
    }

    // A count no server can hold would fill the lists without end, and a site
    // file that is a FIFO would hold the start for good: the start fails at
    // once, and the box names the setting or the file to mend.
    void startUpFailureIsNamed_data()
    {
        QTest::addColumn<SiteFault>("fault");
        QTest::addColumn<QString>("boxStart");
        QTest::addColumn<QString>("boxPart");

        // 100000000 is a valid number but exceeds the limit of 32767, which the box must mention
        // together with the setting at fault.
        QTest::newRow("database count above what a server holds")
            << SiteFault([](WindowsProgram &p) { p.writeServerIni(p.site.serverId, QStringLiteral("100000000")); })
            << QStringLiteral("CMPNO=100000000 in ") << QStringLiteral("32767");
        QTest::newRow("server control.ini is a FIFO") << SiteFault([](WindowsProgram &p) {
            const QString ini = p.site.serverDir + QStringLiteral("/control.ini");
            // mkfifo fails if the path already exists, so the regular file has to be removed
            // first. A return value of 0 means the FIFO was created.
            QVERIFY(QFile::remove(ini));
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
        }) << QStringLiteral("Cannot read file ") << QStringLiteral("control.ini\": it is not a regular file");
        QTest::newRow("credentials file is a FIFO") << SiteFault([](WindowsProgram &p) {
            const QString dat = p.site.serverDir + QStringLiteral("/tandrix.dat");
            QVERIFY(QFile::remove(dat));
            QCOMPARE(::mkfifo(QFile::encodeName(dat).constData(), 0600), 0);
        }) << QStringLiteral("Cannot read file ") << QStringLiteral("tandrix.dat\": it is not a regular file");
    }

    void startUpFailureIsNamed()
    {
        QFETCH(SiteFault, fault);
        QFETCH(QString, boxStart);
        QFETCH(QString, boxPart);
        WindowsProgram program;
        fault(program);

        QVERIFY(program.start());

        // One box names the precise cause, while the results line below still carries the general
        // start-up error.
        QCOMPARE(script->boxes.size(), 1);
        QVERIFY2(script->boxes[0].startsWith(box(QMessageBox::Critical, boxStart)) &&
                     script->boxes[0].contains(boxPart),
                 qPrintable(script->boxes[0]));
        QCOMPARE(program.resultsLine(), kStartUpError);
        QVERIFY(!program.main().listProcessSelector->isEnabled());
        for (const char *database : {"DB1", "DB2", "DB3"})
            QCOMPARE(stagingTablesIn(program, database), QStringList());
    }

    // A row of -1 stands for no selection. Row 6 is the last of the seven commands, since rows
    // count from 0.
    void runCommand_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("result");

        QTest::newRow("nothing selected") << -1 << "No actions associated with command.";
        QTest::newRow("Internal Test") << 6 << "DB1";
    }

    void runCommand()
    {
        QFETCH(int, row);
        QFETCH(QString, result);
        WindowsProgram program;
        QVERIFY(program.start());
        QListWidget *commands = program.main().listProcessSelector;
        // Start-up may leave an entry selected, so the selection is cleared first and the row with
        // -1 really runs without one.
        commands->clearSelection();
        if (row >= 0)
            commands->setCurrentRow(row);

        program.main().RunCommand();

        QCOMPARE(program.resultsLine(), result);
    }

    // Checks the state of the screen after the click and leaves the installed templates aside: the
    // controls stay locked, but the busy flag and the wait cursor must be gone.
    void goLabelLocksTheScreenAndClearsBusy()
    {
        WindowsProgram program;
        QVERIFY(program.start());

        QTest::mouseClick(program.client().cmdGO, Qt::LeftButton);

        QVERIFY(!program.client().cmboDBSelect->isEnabled());
        QVERIFY(!program.client().cmdGO->isEnabled());
        QVERIFY(!program.client().Busy);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void closeRefusedWhileBusy()
    {
        WindowsProgram program;
        QVERIFY(program.start());
        // The flag is set by hand, so the refusal can be tested without an install in progress.
        program.client().Busy = true;

        QVERIFY(!program.client().close());

        QVERIFY(program.client().isVisible());
        // A refused close must not have begun any clean-up: the connection and the staging tables
        // are still needed by the work in progress.
        QVERIFY(program.ctx->conDestination.Connected());
        QCOMPARE(stagingTablesIn(program, "DB1"), allStagingTables());
    }

    void closingDropsTheStagingTables()
    {
        WindowsProgram program;
        QVERIFY(program.start());

        // The close is accepted here because Busy is false, and the staging tables are already
        // gone when close() returns.
        QVERIFY(program.client().close());

        QCOMPARE(stagingTablesIn(program, "DB1"), QStringList());
        QCOMPARE(script->boxes, QStringList());
    }

    // Run the event loop, so they come last.
    void failingDropAtCloseStillEndsTheProgram_data()
    {
        QTest::addColumn<bool>("fromInstallScreen");

        QTest::newRow("install screen closed") << true;
        // As the menu's Exit does, with the install screen still open.
        QTest::newRow("main window closed") << false;
    }

    void failingDropAtCloseStillEndsTheProgram()
    {
        QFETCH(bool, fromInstallScreen);
        WindowsProgram program;
        QVERIFY(program.start());
        // The hook is installed after start(), so start-up is unaffected and the first DROP it
        // meets comes from closing. Matching ignores case, so the spelling of the statement does
        // not matter.
        program.ctx->conDestination.setStatementHook([](const QString &statement) {
            if (statement.contains(QLatin1String("DROP"), Qt::CaseInsensitive))
                throw DataAccessError(QStringLiteral("drop refused"));
        });
        // If the failed drop kept the program alive, exec() would never return. After ten seconds
        // this timer ends the loop with code 1, so the comparison with 0 fails and the test run
        // does not hang.
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(10000);
        QWidget *closing = fromInstallScreen ? static_cast<QWidget *>(&program.client()) : &program.main();
        // The close is queued to run inside exec(), because a request to quit made before the
        // event loop runs has no effect.
        QTimer::singleShot(0, closing, [closing] { closing->close(); });

        QCOMPARE(QApplication::exec(), 0);

        // The icon is written as its number, so the expected entry reads "3: drop refused".
        // Exactly one entry means the failure is reported once and not repeated while the program
        // shuts down.
        QCOMPARE(script->boxes, QStringList({QStringLiteral("%1: drop refused").arg(int(QMessageBox::Critical))}));
    }
};

// Supplies main() with the application object the widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWindows)
#include "test_windows.moc"
