// The password of the site's credentials file reaches the connection and
// nothing else: no message, no error text, no output of the program, also
// when the connection fails.
#include "DemoFixture.h"

#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"

#include <QFile>
#include <functional>

namespace {

// Quote, semicolon and brace: the characters a connection string escapes.
const QString kPassword = QStringLiteral("Xq9;Se'c}ret");
const QString kFragment = QStringLiteral("Xq9"); // survives any escaping of the rest

QStringList *g_output = nullptr;

void captureOutput(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_output)
        *g_output << message;
}

struct SecretCase {
    const char *label;
    std::function<void(const demo::Site &)> breakSite; // or nothing
    QString result;                                    // a results line the run shows
};
void PrintTo(const SecretCase &c, std::ostream *os)
{
    *os << c.label;
}

class SecretsTest : public DemoFixture, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(SecretsTest, PasswordAppearsNowhere)
{
    const SecretCase &c = GetParam();
    fs.writeAll(site.serverDir + "/tandrix.dat", demo::credentialsRecord(demo::demoUserName(), kPassword));
    if (c.breakSite)
        c.breakSite(site);
    QStringList texts; // everything the program said, showed or raised
    g_output = &texts;
    const QtMessageHandler previous = qInstallMessageHandler(captureOutput);

    ConnectDatabase(*ctx, "DB1");
    if (ctx->conDestination.Connected())
        stagingTables(*ctx, "create");
    ui.answers = {Ui::Answer::Yes};
    try {
        u_DocImport::installPackage(*ctx);
    } catch (const std::exception &e) {
        texts << QString::fromStdString(e.what());
    }
    // The connect's own error, which ConnectDatabase keeps to itself.
    try {
        SetConnectionParams(*ctx, "DB1");
        ctx->conDestination.Open();
    } catch (const std::exception &e) {
        texts << QString::fromStdString(e.what());
    }

    qInstallMessageHandler(previous);
    g_output = nullptr;
    EXPECT_EQ(ctx->site.login.Password, kPassword); // it was read, and used
    EXPECT_TRUE(ui.results.contains(c.result)) << qPrintable(ui.results.join('\n'));
    texts << ui.log;
    for (const QString &text : texts) {
        EXPECT_FALSE(text.contains(kFragment)) << qPrintable(text);
        EXPECT_FALSE(text.contains(kPassword)) << qPrintable(text);
    }
}

void writeServerIni(const demo::Site &site, const QByteArray &content)
{
    QFile file(site.serverDir + "/control.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SecretsTest,
    ::testing::Values(SecretCase{"Connected", nullptr, "Import Complete."},
                      SecretCase{"SqlServerRefuses",
                                 [](const demo::Site &site) {
                                     writeServerIni(site, "[SERVER]\r\nServerID=127.0.0.1\r\nCMPNO=3\r\n[COMPANY]\r\n"
                                                          "DocPath=" +
                                                              site.docRoot.toUtf8() + "\r\n");
                                 },
                                 "ERROR: Connectiong to DB1"},
                      SecretCase{"SqliteDatabaseMissing",
                                 [](const demo::Site &site) { QFile::remove(site.databaseFile("DB1")); },
                                 "ERROR: Connectiong to DB1"}),
    caseName);

} // namespace
