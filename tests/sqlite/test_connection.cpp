#include "DemoFixture.h"

#include "site/lib_DBConnect.h"

class ConnectionTest : public DemoFixture {};

TEST_F(ConnectionTest, ConnectsToDemoDatabase)
{
    connect(QStringLiteral("DB1"));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Connection successful to DB1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM MatterTypes")), QStringLiteral("4"));
}
