// A stop asked for by a signal ends an install between templates: the
// template in hand goes in whole, with its document, and none after it; the
// audit log's run line says the run was stopped and by what.
#include "DemoFixture.h"

#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/StopRequest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

namespace {

class StopRequestTest : public DemoFixture {
protected:
    void TearDown() override { StopRequest::setForTest(0); }

    QList<QJsonObject> logLines()
    {
        QList<QJsonObject> objects;
        for (const QByteArray &line : readFile(programFolder() + "/Logs/tandrix-importer.log").split('\n')) {
            if (!line.isEmpty())
                objects << QJsonDocument::fromJson(line).object();
        }
        return objects;
    }
};

TEST_F(StopRequestTest, InstallStopsAfterTheTemplateInHand)
{
    connectQuietly("DB1");
    const QStringList idsBefore = rows("SELECT IDSEQ FROM dcTemplates");
    // The signal comes while the first template is going in.
    ctx->conDestination.setStatementHook([](const QString &sql) {
        if (sql.startsWith("INSERT INTO dcTemplates"))
            StopRequest::setForTest(SIGINT);
    });
    try {
        u_DocImport::installPackage(*ctx);
        ADD_FAILURE() << "the install did not stop";
    } catch (const RunStopped &e) {
        EXPECT_EQ(e.signal(), SIGINT);
        EXPECT_EQ(e.text(), "stopped by SIGINT after the template in hand; nothing is half-done.");
    }
    ctx->conDestination.setStatementHook({});

    QList<QJsonObject> templateRows;
    QList<QJsonObject> runLines;
    for (const QJsonObject &line : logLines()) {
        if (line["record"] == "row" && line["table"] == "dcTemplates")
            templateRows << line;
        if (line["record"] == "run")
            runLines << line;
    }
    ASSERT_EQ(templateRows.size(), 1);
    ASSERT_EQ(runLines.size(), 1);
    EXPECT_EQ(runLines[0]["outcome"], "stopped");
    EXPECT_EQ(runLines[0]["detail"], "SIGINT");

    // Exactly the template in hand is in, with its document.
    const QJsonObject installed = templateRows.first();
    const QString newId = QString::number(installed["newIdseq"].toInt());
    QStringList added = rows("SELECT IDSEQ FROM dcTemplates");
    for (const QString &id : idsBefore)
        added.removeOne(id);
    EXPECT_EQ(added, QStringList{newId});
    const QString docPath = value("SELECT DOC_PATH FROM dcTemplates WHERE IDSEQ = " + newId);
    EXPECT_EQ(docPath, installed["newDocPath"].toString());
    EXPECT_TRUE(QFile::exists(site.docRoot + QString(docPath).replace('\\', '/'))) << docPath.toStdString();
}

} // namespace
