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

Q_DECLARE_METATYPE(Failure)

class TestErrorReport : public QObject {
    Q_OBJECT

private:
    QStringList boxes; // "icon: text" of each box shown

private slots:
    void init()
    {
        boxes.clear();
        MessageBoxes::SetHandler([this](QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons) {
            boxes << QStringLiteral("%1: %2").arg(int(icon)).arg(text);
            return QMessageBox::Ok;
        });
    }

    void cleanup() { MessageBoxes::SetHandler({}); }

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

        ReportErrors(failure);

        QCOMPARE(boxes, expected);
    }

    // The same error, reaching the event loop from a handler not wrapped.
    void shownFromTheEventLoop_data() { shown_data(); }

    void shownFromTheEventLoop()
    {
        QFETCH(Failure, failure);
        QFETCH(QStringList, expected);
        Thrower thrower(failure);

        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();

        QCOMPARE(boxes, expected);
    }
};

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_error_report.moc"
