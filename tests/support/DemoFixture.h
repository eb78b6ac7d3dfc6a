#pragma once

#include "DemoSite.h"
#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "TestHelpers.h"
#include "site/lib_Global.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// A registry holding one value, or none (the key does not open).
class FixedRegistry : public Registry {
public:
    std::optional<QString> wsControlPath;
    std::optional<QString> readString(const QString &, const QString &) const override { return wsControlPath; }
};

// Makes sure a QCoreApplication exists (Qt SQL needs one).
void ensureApplication();

// The IDSEQ of the template of this name and matter type, empty when there is
// none: a test names a demo template instead of repeating its number.
QString templateId(Connection &connection, const QString &name, const QString &matterType);

// A fresh demo site in a temporary folder with the sample package in its
// program folder, and a Context on it. connect() connects to a database and
// creates the staging tables as the program does after a connect.
class DemoFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Connects to the database and creates the four staging tables.
    void connect(const QString &database = QStringLiteral("DB1"));
    // Connects and forgets what the connect showed, so a test sees only the
    // messages of what it runs.
    void connectQuietly(const QString &database = QStringLiteral("DB1"));

    // "\DBn\yyyy\m\Templates\": where an install files this month's documents.
    QString storedFolder(const QString &database);

    // Every row of a select, each row its fields joined by "|" (NULL as <null>).
    QStringList rows(const QString &select);
    // One value of a select.
    QString value(const QString &select);
    // The IDSEQ of the template of this name and matter type, empty when there is none.
    QString templateId(const QString &name, const QString &matterType);
    // The IDSEQ the next template added to dcTemplates gets.
    int nextTemplateId();
    // A fingerprint of every row of every practice table: equal before and
    // after means nothing in the database changed.
    QString databaseFingerprint();

    QString programFolder() const { return m_dir.path() + QStringLiteral("/program"); }
    QString dataFolder() const { return programFolder() + QStringLiteral("/Data"); }
    // Creates or replaces a package file, e.g. "dcTypes.csv", in dataFolder().
    void writeDataFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
    demo::Site site;
    ScriptedUi ui;
    FixedRegistry registry;
    FaultyFileSystem fs; // works until a test sets one of its faults
    std::unique_ptr<Context> ctx;
};

// A statement's failure in a test names the statement and the server's text.
#define EXPECT_SQL_OK(statement)                                                                                       \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
        } catch (const std::exception &e) {                                                                            \
            ADD_FAILURE() << #statement << " failed: " << e.what();                                                    \
        }                                                                                                              \
    } while (false)
