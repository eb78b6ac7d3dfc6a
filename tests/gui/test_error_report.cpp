/*
 * Checks that an exception becomes one critical message box and that a SilentAbort shows none. The
 * same failures run twice, once inside reportErrors and once thrown from a posted event, and
 * BoxScript records the boxes to compare. The second route depends on the GuardedApplication made
 * in main.
 */
#include "GuiProgram.h"
#include "app/ErrorReport.h"
#include "app/MessageBoxes.h"
#include "site/Errors.h"

#include <QtTest>
#include <functional>
#include <stdexcept>

namespace {

using Failure = std::function<void()>;

// Raises its failure from its own event handler, as a window's handler would.
class Thrower : public QObject {
public:
    explicit Thrower(Failure failure) : m_failure(std::move(failure)) {}
    bool event(QEvent *) override
    {
        m_failure();
        return true;
    }

private:
    Failure m_failure;
};

} // namespace

// QFETCH and addColumn carry values through QVariant, so the function type must be a known
// metatype.
Q_DECLARE_METATYPE(Failure)

class TestErrorReport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<BoxScript> script;

private slots:
    // Runs before each data row, so boxes from one row never count in the next.
    void init() { script = std::make_unique<BoxScript>(); }
    void cleanup() { script.reset(); }

    void shown_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QStringList>("expected");
        const QString critical = QString::number(int(QMessageBox::Critical)) + QStringLiteral(": ");

        QTest::newRow("server error") << Failure([] {
            throw DataAccessError(QStringLiteral("Invalid object name 'dcTemplates'."));
        }) << QStringList{critical + QStringLiteral("Invalid object name 'dcTemplates'.")};
        QTest::newRow("any standard error")
            << Failure([] { throw std::runtime_error("boom"); }) << QStringList{critical + QStringLiteral("boom")};
        QTest::newRow("silent abort") << Failure([] { throw SilentAbort(); }) << QStringList();
    }

    // A handler body run through the report.
    void shown()
    {
        QFETCH(Failure, failure);
        QFETCH(QStringList, expected);

        reportErrors(failure);

        QCOMPARE(script->boxes, expected);
    }

    // The same error, reaching the event loop from a handler not wrapped.
    void shownFromTheEventLoop_data() { shown_data(); }

    void shownFromTheEventLoop()
    {
        QFETCH(Failure, failure);
        QFETCH(QStringList, expected);
        Thrower thrower(failure);

        // The queue owns the event. It is delivered by processEvents below, while thrower is still
        // in scope.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();

        QCOMPARE(script->boxes, expected);
    }
};

int main(int argc, char **argv)
{
    // QTEST_MAIN would create a plain QApplication, which does not catch what an event handler
    // throws.
    GuardedApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_report.moc"
