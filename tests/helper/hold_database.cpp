// A second copy of the program for the lock tests: it connects to a practice
// database of a demo site as the program does, creates the staging tables
// when it gets in and marks one of them, says "held" or "refused: <results
// line>" on its standard output, and holds on until its standard input closes.
#include "ScriptedUi.h"
#include "data/StagingTables.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/LocalFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class OneValueRegistry : public Registry {
public:
    explicit OneValueRegistry(QString value) : m_value(std::move(value)) {}
    std::optional<QString> readString(const QString &, const QString &) const override { return m_value; }

private:
    QString m_value;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: hold_database <WSControlPath> <database>\n");
        return 2;
    }
    ScriptedUi ui;
    OneValueRegistry registry(args.at(1));
    LocalFileSystem fs;
    Context ctx(ui, registry, fs, QDir::currentPath());
    ctx.CurrentDatabase = args.at(2);
    ConnectDatabase(ctx, ctx.CurrentDatabase);
    const bool held = ctx.conDestination.Connected();
    if (held) {
        stagingTables(ctx, QStringLiteral("create"));
        RunSQL(ctx, QStringLiteral("INSERT INTO _DOCIMPTEMP_dcTypes (TYPE) VALUES ('held by the other copy')"));
        std::printf("held\n");
    } else {
        std::printf("refused: %s\n", qPrintable(ui.lastResult()));
    }
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    if (held)
        stagingTables(ctx, QStringLiteral("drop"));
    return 0;
}
