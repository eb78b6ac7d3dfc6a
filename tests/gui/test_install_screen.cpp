// The install screen's GO label on the demo site, offscreen: one click
// installs the sample package, the prompts are answered from a script, and
// a second click is impossible.
#include "GuiProgram.h"
#include "OtherCopy.h"
#include "app/MessageBoxes.h"
#include "app/QtUi.h"
#include "site/lib_Global.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <deque>
#include <memory>

// Each test builds a Program of its own on the stack, so databases, document files and windows
// start fresh and no test depends on what an earlier one installed. Program.start() must succeed
// before the windows are used. Files or rows a test wants changed are prepared before the click
// that reads them.
class TestInstallScreen : public QObject {
    Q_OBJECT

private:
    // Qt Test calls init before each test function and cleanup after it, so the recorded boxes and
    // the queued answers never carry over from one test to the next.
    std::unique_ptr<BoxScript> script;

private slots:
    void init() { script = std::make_unique<BoxScript>(); }
    void cleanup() { script.reset(); }

    void goInstallsThePackageOnce()
    {
        Program program;
        QVERIFY(program.start());
        // Start-up leaves DB1 selected and each Down moves one entry, so two keys go from DB1
        // through DB2 to DB3.
        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Down);
        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Down);
        QCOMPARE(program.ctx->CurrentDatabase, QStringLiteral("DB3"));
        // DB3 already holds a PROB "Letter to Client": replace it.
        program.rows("DB3", "INSERT INTO MatterTypes VALUES ('PROB', 'Old Probate')");
        program.rows("DB3", "INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE, DOC_PATH) VALUES ('Letter', "
                            "'Letter to Client', 'PROB', '\\DB3\\Old\\2.doc')");
        // The 2 links this profession row to a template by IDSEQ. The join near the end of the
        // test finds ESTATES only if the replaced letter and this link still share one IDSEQ.
        program.rows("DB3", "INSERT INTO ProfTemplates VALUES ('ESTATES', 2)");
        program.fs.forceDirectories(program.site.docRoot + "/DB3/Old");
        program.fs.writeAll(program.site.docRoot + "/DB3/Old/2.doc", "old");
        // The prompt comes up while the click is being handled, so the answer has to be queued
        // beforehand. One Yes is enough because only one template clashes.
        script->answers = {QMessageBox::Yes};
        // The backup folder is named after the clock. Fixing it at 2 January 2026, 03:04:05 makes
        // the name predictable: DB3-20260102-030405.
        program.ctx->records.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };

        QTest::mouseClick(program.client().cmdGO, Qt::LeftButton);

        // The whole list is compared, so a missing box, an additional one or a different order
        // fails the test.
        QCOMPARE(
            script->boxes,
            QStringList(
                {box(QMessageBox::Question, "Template with same Name and Matter Type found.\rDocument: Letter to "
                                            "Client\rDo you want to replace?\r(Chose All if you want to replace all "
                                            "templates with same Name and matter type)"),
                 box(QMessageBox::Information,
                     "Import Complete" + backupLine(program.programFolder() + "/Backups/DB3-20260102-030405"))}));
        QCOMPARE(program.resultsLine(), QStringLiteral("Import Complete."));
        QVERIFY(!program.client().Busy);
        // A null override cursor means that no wait cursor was left on the application's stack
        // after the work ended.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!program.client().cmdGO->isEnabled());
        QVERIFY(!program.client().cmboDBSelect->isEnabled());

        // The package brings the matter type PROB too, but the description already in the database
        // has to survive the import.
        QCOMPARE(program.rows("DB3", "SELECT DESCRIPTION FROM MatterTypes WHERE MATT_TYPE = 'PROB'"),
                 QStringList{"Old Probate"});
        const QStringList installed =
            program.rows("DB3", "SELECT NAME, TYPE, DOC_PATH FROM dcTemplates WHERE MATT_TYPE = 'PROB' ORDER BY NAME");
        QCOMPARE(installed.size(), 4);
        for (const QString &row : installed) {
            // A row arrives as its column values joined by '|', in the order of the SELECT:
            // fields[0] is NAME, fields[1] is TYPE and fields[2] is DOC_PATH.
            const QStringList fields = row.split('|');
            QVERIFY2(fields[2].startsWith("\\DB3\\"), qPrintable(row));
            // The last dot-separated part is the extension, so a path ending in 2.doc gives "doc".
            // The package file is then found by template name plus that extension, and its bytes
            // must equal those of the installed document.
            const QString extension = fields[2].section('.', -1);
            QCOMPARE(readFile(program.site.docRoot + nativePath(fields[2])),
                     readFile(program.programFolder() + "/Data/Templates/PROB/" + fields[0] + "." + extension));
        }
        // A single row proves that the old letter was replaced, not joined by a second one. Its
        // type also changed from the 'Letter' inserted above to 'LETTER'.
        QCOMPARE(program.rows("DB3", "SELECT TYPE FROM dcTemplates WHERE NAME = 'Letter to Client'"),
                 QStringList{"LETTER"});
        QCOMPARE(program.rows("DB3", "SELECT p.PROF_TYPE FROM ProfTemplates p JOIN dcTemplates t ON t.IDSEQ = "
                                     "p.IDSEQ WHERE t.NAME = 'Letter to Client'"),
                 QStringList{"ESTATES"});
        QVERIFY(!QFile::exists(program.site.docRoot + "/DB3/Old/2.doc"));

        // The label is disabled for good: a second click reaches nothing.
        const auto statements = program.ctx->conDestination.counters().statements;
        // Two boxes were recorded by the first click, and the statement counter was read just
        // before this one. Both must stay as they are.
        QTest::mouseClick(program.client().cmdGO, Qt::LeftButton);
        QCOMPARE(script->boxes.size(), 2);
        QCOMPARE(program.ctx->conDestination.counters().statements, statements);
        QVERIFY(program.client().close());
    }

    // Hovering underlines the label and shows the hand only while it works.
    void disabledGoIsNoLink()
    {
        Program program;
        QVERIFY(program.start());
        QLabel *go = program.client().cmdGO;
        const QPoint inside = go->rect().center();

        QTest::mouseMove(go, inside);
        QVERIFY(go->font().underline());
        QCOMPARE(go->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(go, Qt::LeftButton, {}, inside);
        QVERIFY(!go->isEnabled());
        // The pointer has not left the label, so the underline has to go because the label was
        // disabled and not because of a leave event.
        QVERIFY(!go->font().underline());
        QVERIFY(go->cursor().shape() != Qt::PointingHandCursor);

        // Moving onto another widget first makes the next move enter the label anew, which is what
        // would bring the link look back.
        QTest::mouseMove(program.client().Shape1);
        QTest::mouseMove(go, inside);
        QVERIFY(!go->font().underline());
        QVERIFY(go->cursor().shape() != Qt::PointingHandCursor);
    }

    void missingMatterTypeFileIsShownAndLeavesTheScreenClosable()
    {
        Program program;
        QVERIFY(QFile::remove(program.programFolder() + "/Data/MattType.txt"));
        QVERIFY(program.start());
        // The missing file does not stop the start. Counting from here shows that the click fails
        // before a single statement reaches the database.
        const auto statements = program.ctx->conDestination.counters().statements;

        QTest::mouseClick(program.client().cmdGO, Qt::LeftButton);

        QCOMPARE(script->boxes.size(), 1);
        // The empty text leaves only the part of the entry that stands for the icon, so this
        // checks a critical box that names the file and leaves the rest of its wording open.
        QVERIFY2(script->boxes[0].startsWith(box(QMessageBox::Critical, "")) &&
                     script->boxes[0].contains("MattType.txt"),
                 qPrintable(script->boxes[0]));
        QCOMPARE(program.ctx->conDestination.counters().statements, statements);
        QVERIFY(!program.client().Busy);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!program.client().cmdGO->isEnabled());
        QVERIFY(program.client().close());
    }

    // Another copy of the program, in a process of its own, holds DB2.
    void databaseAnotherCopyHoldsIsNotInstalledAndCanBePickedAgain()
    {
        Program program;
        OtherCopy other(HOLD_DATABASE, program.site.workstationDir, "DB2");
        // The helper prints "held" only after it has created and marked its staging tables, so
        // waiting for the answer here guarantees that DB2 is taken before this program starts on
        // DB1.
        QCOMPARE(other.answer(), QStringLiteral("held"));
        QVERIFY(program.start());
        const QString inUse = "Another copy of the Tandrix Template Importer is working on DB2.";

        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Down);
        QCOMPARE(program.resultsLine(), inUse);
        QTest::mouseClick(program.client().cmdGO, Qt::LeftButton);

        QCOMPARE(script->boxes, QStringList{box(QMessageBox::Critical, inUse + " Nothing was installed. Pick the "
                                                                               "database again when the other copy "
                                                                               "has finished.")});
        QCOMPARE(program.rows("DB2", "SELECT NAME FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), QStringList());
        // The marker row written by the helper is still the only one, so the refused connection
        // neither dropped nor refilled the other copy's staging tables.
        QCOMPARE(program.rows("DB2", "SELECT TYPE FROM _DOCIMPTEMP_dcTypes"), QStringList{"held by the other copy"});
        // Unlike after an install or a missing package file, the controls stay enabled, because
        // the user is told to pick the database again.
        QVERIFY(program.client().cmdGO->isEnabled());
        QVERIFY(program.client().cmboDBSelect->isEnabled());

        other.finish();
        // DB2 is still the selected entry, so picking it again takes a change of selection: Up to
        // DB1, then Down to DB2. The other copy must have finished before that.
        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Up);
        QTest::keyClick(program.client().cmboDBSelect, Qt::Key_Down);
        QCOMPARE(program.resultsLine(), QStringLiteral("Connection successful to DB2"));
        QVERIFY(program.client().close());
    }
};

QTEST_MAIN(TestInstallScreen)
#include "test_install_screen.moc"
