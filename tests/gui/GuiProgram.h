#pragma once

// The program as program.cpp builds it, on a demo site of its own with the
// sample package beside it, for the offscreen window tests.
#include "DemoFixture.h"
#include "app/AppWindows.h"
#include "app/MessageBoxes.h"
#include "app/QtUi.h"
#include "site/db/ServerTypes.h"
#include "site/lib_Global.h"
#include "site/platform/LocalFileSystem.h"

#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <memory>

struct Program {
    QTemporaryDir dir;
    demo::Site site;
    FixedRegistry registry;
    LocalFileSystem fs;
    QtUi ui;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<AppWindows> windows;

    Program()
    {
        site = demo::makeSite(dir.path() + QStringLiteral("/site"));
        demo::writeSamplePackage(programFolder());
        registry.wsControlPath = site.workstationDir;
    }

    QString programFolder() const { return dir.path() + QStringLiteral("/program"); }

    // Creates the windows and shows the main window; true once its first
    // paint has handed over to the install screen and that has painted.
    bool start()
    {
        ctx = std::make_unique<Context>(ui, registry, fs, programFolder());
        windows = std::make_unique<AppWindows>(*ctx, ui);
        main().show();
        return QTest::qWaitFor([this] { return client().isVisible() && !client().FirstPaint; });
    }

    TfrmMain &main() { return windows->frmMain; }
    TfrmClientScreen &client() { return windows->frmClientScreen; }

    QString resultsLine() const
    {
        const QListWidget *list = windows->frmClientScreen.listMainResultsWindow;
        return list->count() == 1 ? list->item(0)->text() : QStringLiteral("<%1 entries>").arg(list->count());
    }

    // Rows of a select on a connection of the test's own, fields joined by "|";
    // none when the database file is missing.
    QStringList rows(const QString &database, const QString &select) const
    {
        QStringList result;
        if (!QFileInfo::exists(site.databaseFile(database)))
            return result;
        const QString name = QStringLiteral("inspect");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(site.databaseFile(database));
            // The practice tables' text columns compare with the server's collation.
            if (db.open() && registerServerTypes(db).isEmpty()) {
                QSqlQuery query(select, db);
                while (query.next()) {
                    QStringList fields;
                    for (int i = 0; i < query.record().count(); ++i)
                        fields << query.value(i).toString();
                    result << fields.join(QLatin1Char('|'));
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }
};

// A message box as a test records it: "icon: text".
inline QString box(QMessageBox::Icon icon, const QString &text)
{
    return QStringLiteral("%1: %2").arg(int(icon)).arg(text);
}

// Answers the program's message boxes for a test and records each one. A
// question takes the next queued answer (none queued: the box is closed);
// any other box is answered OK.
class BoxScript {
public:
    QStringList boxes;
    std::deque<QMessageBox::StandardButton> answers;

    BoxScript()
    {
        MessageBoxes::setHandler([this](QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons) {
            boxes << box(icon, text);
            if (icon != QMessageBox::Question)
                return QMessageBox::Ok;
            if (answers.empty())
                return QMessageBox::NoButton;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~BoxScript() { MessageBoxes::setHandler({}); }
    BoxScript(const BoxScript &) = delete;
    BoxScript &operator=(const BoxScript &) = delete;
};
