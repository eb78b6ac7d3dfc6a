// The export window driven offscreen: the menu that opens it is out of reach
// in normal use, so the tests open it the way the menu item does.
#include "DemoFixture.h"
#include "GuiProgram.h"
#include "app/ExportForm.h"
#include "app/MessageBoxes.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_Global.h"
#include "site/platform/LocalFileSystem.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Scripted answers, and a hook into the run's pauses for pending messages.
class RunUi : public ScriptedUi {
public:
    std::function<void()> whilePausing;
    // The hook runs inside the export's own call stack, so whatever it clicks reaches the window
    // while the run is still under way.
    void processEvents() override
    {
        ScriptedUi::processEvents();
        if (whilePausing)
            whilePausing();
    }
};

// The export window on DB1 of a demo site of its own.
struct ExportWindow {
    QTemporaryDir dir;
    demo::Site site;
    FixedRegistry registry;
    LocalFileSystem fs;
    RunUi ui;
    std::unique_ptr<Context> ctx;
    // Declared last so that it is destroyed first, before the context, the ui and the temporary
    // folder it was built on.
    std::unique_ptr<TfrmExport> form;

    // Passing false leaves the program folder uncreated, which makes the folder work done on
    // opening fail.
    explicit ExportWindow(bool programFolderExists = true)
    {
        site = demo::makeSite(dir.path() + QStringLiteral("/site"));
        registry.wsControlPath = site.workstationDir;
        if (programFolderExists)
            QDir().mkpath(programFolder());
        ctx = std::make_unique<Context>(ui, registry, fs, programFolder());
        // The form is built on a context that is already connected; ticked() later reads the
        // tables through the same conDestination connection.
        ConnectDatabase(*ctx, QStringLiteral("DB1"));
        form = std::make_unique<TfrmExport>(*ctx);
    }

    QString programFolder() const { return dir.path() + QStringLiteral("/program"); }

    // Opens the window as the menu item does and answers the prompt; true
    // once the opening work has run.
    bool open(const QString &answer)
    {
        // The answer has to be queued before the window opens, because the prompt takes it from
        // ui.inputs. The wait then needs both signs: the answer used up and FirstPaint cleared.
        ui.inputs.push_back(answer);
        form->open();
        return QTest::qWaitFor([this] { return ui.inputs.empty() && !form->FirstPaint; });
    }

    QTableView *grid() const { return form->gridTemplateSelector; }
    // Names in the order the grid shows them, read from column 1; column 0 holds the tick box.
    QStringList names() const
    {
        QStringList result;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            result << grid()->model()->index(r, 1).data().toString();
        return result;
    }
    // Clicks the tick box of a row, where the grid draws it.
    void clickTick(int row) const
    {
        // The tick box fills only part of its cell, so the style is asked where it draws the
        // indicator. HasCheckIndicator must be set for the style to reserve room for one. The
        // resulting rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the grid.
        QStyleOptionViewItem option;
        option.initFrom(grid());
        option.rect = grid()->visualRect(grid()->model()->index(row, 0));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = grid()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, box.center());
    }
    void clickName(int row) const
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(grid()->model()->index(row, 1)).center());
    }

    // Reads the stored ticks from the table, not from the grid, so a tick still pending in the
    // current row does not appear. The result is not limited to the matter type on show, and
    // sorting by IDSEQ keeps comparisons stable.
    QStringList ticked()
    {
        Query query(ctx->conDestination);
        query.setSQL(QStringLiteral("SELECT IDSEQ FROM dcTemplates WHERE CHECKED = 1 ORDER BY IDSEQ"));
        query.Open();
        QStringList ids;
        for (; !query.Eof(); query.Next())
            ids << query.FieldByName(QStringLiteral("IDSEQ")).asString();
        return ids;
    }
    QStringList informs() const { return ui.log.filter(QRegularExpression(QStringLiteral("^inform: "))); }
};

} // namespace

// Two separate records are checked here: script->boxes holds the message boxes, while ui.log holds
// the prompts and notices that go through the context's ui.
class TestExportForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BoxScript> script;

private slots:
    void init() { script = std::make_unique<BoxScript>(); }
    void cleanup() { script.reset(); }

    void windowHasTheStatedControls()
    {
        ExportWindow w;
        TfrmExport &form = *w.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Export Templates (version 2.3)"));
        QCOMPARE(form.size(), QSize(463, 586));
        QCOMPARE(form.cmdExport->text(), QStringLiteral("Export Templates"));
        QCOMPARE(form.btnAll->text(), QStringLiteral("Check All"));
        QCOMPARE(form.chkNone->text(), QStringLiteral("Check None"));
        QCOMPARE(form.grpLabel->title(), QStringLiteral("Export Labels"));
        QCOMPARE(form.Label1->text(), QStringLiteral("(Leave blank to skip either)"));
        QCOMPARE(form.Label2->text(), QStringLiteral("UDF Labels"));
        QCOMPARE(form.Label3->text(), QStringLiteral("Calc Labels"));
        QVERIFY(form.edtUDF_Labels->text().isEmpty());
        QVERIFY(form.edtCalc_Labels->text().isEmpty());
        QCOMPARE(form.StatusBar1->height(), 19);
        QCOMPARE(form.gridTemplateSelector->geometry(), QRect(16, 40, 433, 433));
        const QAbstractItemModel *model = form.gridTemplateSelector->model();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString());
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Template Name"));
        const QHeaderView *titles = form.gridTemplateSelector->horizontalHeader();
        // Checks a proportion, not pixel widths: the name column must be more than ten times as
        // wide as the tick column.
        QVERIFY(titles->sectionSize(1) > 10 * titles->sectionSize(0));
        QVERIFY(!form.isVisible());
    }

    void openingListsTheTemplatesOfTheMatterType()
    {
        ExportWindow w;
        QVERIFY(w.open(QStringLiteral("fam")));
        QVERIFY(w.form->isVisible());
        QCOMPARE(w.ui.log.filter("input: "),
                 QStringList{QStringLiteral("input: Matter Type: Please enter the Matter Type you want to export:")});
        // The order matters: this is the grid's own order, which is not alphabetical.
        QCOMPARE(w.names(), QStringList({"Letter to Client", "Affidavit", "Consent Orders"}));
        // The prompt was answered with "fam", so this shows that the answer is upper-cased before
        // it is kept and used for the folder name.
        QCOMPARE(w.ctx->CurrentMatterType, QStringLiteral("FAM"));
        QVERIFY(QFileInfo(w.programFolder() + QStringLiteral("/Data/Templates/FAM")).isDir());
        // MattType.txt comes with the lists, written by an export run.
        QVERIFY(!QFileInfo::exists(w.programFolder() + QStringLiteral("/Data/MattType.txt")));
        QVERIFY(script->boxes.isEmpty());
    }

    void unknownMatterTypeClosesTheWindowSilently()
    {
        ExportWindow w;
        w.ui.inputs.push_back(QStringLiteral("XYZ"));
        w.form->open();
        // Waits for the window to hide instead of using open(), which waits on FirstPaint. The
        // check for an empty input queue makes sure the prompt was answered first.
        QVERIFY(QTest::qWaitFor([&w] { return w.ui.inputs.empty() && !w.form->isVisible(); }));
        QCOMPARE(w.informs(), QStringList{"inform: Matter Type not found."});
        QVERIFY(script->boxes.isEmpty());
    }

    void folderFailureIsReportedAndTheWindowStays()
    {
        ExportWindow w(false);
        // The opening work still counts as run although the folder failed: FirstPaint is cleared,
        // so open() returns true.
        QVERIFY(w.open(QStringLiteral("FAM")));
        QCOMPARE(script->boxes.size(), 1);
        QVERIFY(script->boxes.first().startsWith(
            QStringLiteral("%1: Cannot create folder").arg(int(QMessageBox::Critical))));
        QVERIFY(w.form->isVisible());
    }

    void tickIsStoredWhenAnotherRowIsChosen()
    {
        ExportWindow w;
        QVERIFY(w.open(QStringLiteral("FAM")));
        QCOMPARE(w.names().value(1), QStringLiteral("Affidavit"));
        w.clickTick(1);
        QCOMPARE(w.grid()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The tick is visible in the grid but not yet in the table; the row is written only when
        // the current row changes.
        QCOMPARE(w.ticked(), QStringList());
        // Choosing row 2 leaves row 1, and that move stores the pending tick.
        w.clickName(2);
        const QString affidavit = templateId(w.ctx->conDestination, QStringLiteral("Affidavit"), QStringLiteral("FAM"));
        // Guards the next comparison against a failed lookup, which would give an empty id.
        QVERIFY(!affidavit.isEmpty());
        QCOMPARE(w.ticked(), QStringList{affidavit});
        QVERIFY(script->boxes.isEmpty());
    }

    void checkAllAndCheckNone()
    {
        ExportWindow w;
        QVERIFY(w.open(QStringLiteral("FAM")));
        // Moves the current row away from the first, so that the later check for row 0 shows a
        // real move.
        w.clickName(2);
        QTest::mouseClick(w.form->btnAll, Qt::LeftButton);
        // Check All reaches beyond the grid: eight rows of dcTemplates are ticked, while the list
        // for FAM shows three.
        QCOMPARE(w.ticked().size(), 8);
        QCOMPARE(w.grid()->currentIndex().row(), 0);
        // The grid has to show the new state too, not just the table; row 2 was never ticked by
        // hand.
        QCOMPARE(w.grid()->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QTest::mouseClick(w.form->chkNone, Qt::LeftButton);
        QCOMPARE(w.ticked(), QStringList());
        QCOMPARE(w.grid()->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // While the lists are written the window handles clicks; none of the
    // three buttons may act then.
    void runIgnoresButtonsWhileItWrites()
    {
        ExportWindow w;
        QVERIFY(w.open(QStringLiteral("FAM")));
        QCOMPARE(w.names().value(0), QStringLiteral("Letter to Client"));
        // This tick is still pending when the run starts, as no other row is chosen. The check on
        // ticked() at the end shows that it was stored along the way.
        w.clickTick(0);
        w.form->edtUDF_Labels->setText(QStringLiteral(" Family UDF "));
        QStringList enabledDuringRun;
        bool clicked = false; // once: a run let in would pause again
        // Called from processEvents during the run, before the click on cmdExport further down has
        // returned. It notes which controls are still enabled, then tries Check All and a second
        // export.
        w.ui.whilePausing = [&w, &enabledDuringRun, &clicked] {
            if (clicked)
                return;
            clicked = true;
            const QList<QPair<QString, QWidget *>> controls{{"cmdExport", w.form->cmdExport},
                                                            {"btnAll", w.form->btnAll},
                                                            {"chkNone", w.form->chkNone},
                                                            {"gridTemplateSelector", w.grid()}};
            for (const auto &[name, control] : controls)
                if (control->isEnabled())
                    enabledDuringRun << name;
            QTest::mouseClick(w.form->btnAll, Qt::LeftButton);
            QTest::mouseClick(w.form->cmdExport, Qt::LeftButton);
        };
        QTest::mouseClick(w.form->cmdExport, Qt::LeftButton);
        // The hook holds references to locals that are destroyed before w, so it must not outlive
        // this point.
        w.ui.whilePausing = {};

        // An empty enabledDuringRun would prove nothing if the run had never paused and the hook
        // had never been called.
        QVERIFY(w.ui.processEventsCalls > 0);
        QCOMPARE(enabledDuringRun, QStringList());
        // A second export let in by the hook would have added another "Export complete." entry.
        QCOMPARE(w.informs(), QStringList{"inform: Export complete."});
        const QString letter =
            templateId(w.ctx->conDestination, QStringLiteral("Letter to Client"), QStringLiteral("FAM"));
        QVERIFY(!letter.isEmpty());
        // One id shows that the Check All click was ignored too; had it acted, eight templates
        // would be ticked, as in checkAllAndCheckNone.
        QCOMPARE(w.ticked(), QStringList{letter});
        QVERIFY(w.form->cmdExport->isEnabled() && w.form->btnAll->isEnabled() && w.grid()->isEnabled());
        QVERIFY(QFileInfo::exists(w.programFolder() + QStringLiteral("/Data/MatterUDFTemplate.csv")));
        QVERIFY(QFileInfo::exists(w.programFolder() + QStringLiteral("/Data/Templates/FAM/Letter to Client.doc")));
    }

    void runErrorIsReportedAndTheWindowRecovers()
    {
        ExportWindow w;
        QVERIFY(w.open(QStringLiteral("FAM")));
        const QString famlawTest = w.ctx->dialect().famlawColumnTest();
        // Fails just the one statement whose text equals the dialect's column test; other
        // statements on the connection run as usual. The error therefore arises in the middle of
        // the run, after the click has been accepted.
        w.ctx->conDestination.setStatementHook([&famlawTest](const QString &sql) {
            if (sql == famlawTest)
                throw DataAccessError(QStringLiteral("the catalogue is unreadable"));
        });
        QTest::mouseClick(w.form->cmdExport, Qt::LeftButton);
        // Cleared before the checks, since the hook refers to the local famlawTest and would
        // otherwise stay on the connection.
        w.ctx->conDestination.setStatementHook({});
        QCOMPARE(script->boxes,
                 QStringList{QStringLiteral("%1: the catalogue is unreadable").arg(int(QMessageBox::Critical))});
        // Each busy state entered by the run must be left again even when an exception cuts it
        // short, so the depth is back at zero.
        QCOMPARE(w.ui.busyDepth, 0);
        QVERIFY(w.form->cmdExport->isEnabled());
    }
};

// This creates an ordinary QApplication, not the GuardedApplication of the error report test. The
// boxes expected above must therefore come from the window's own handlers reporting their errors,
// not from a catch around the event loop.
QTEST_MAIN(TestExportForm)
#include "test_export_form.moc"
