/*
 * Compares the SQL Server statements for staging tables, column tests, the time stamp and the
 * application lock with fixed texts. The table descriptions go through one shared dialect object,
 * which turns each into a drop or create statement; the lock statements come from free functions
 * and need no dialect. No database is opened, so a pass shows that the text is unchanged, not that
 * a server accepts it. Spacing counts as well, down to double blanks and the blank at the end of a
 * statement.
 */
#include "TestHelpers.h"
#include "data/StagingTables.h"
#include "site/db/DatabaseLock.h"
#include "site/db/Dialect.h"

#include <gtest/gtest.h>

// The SQL Server texts the practice servers are sent, character for character.
namespace {

const auto sqlServer = makeSqlServerDialect();

TEST(GoldenFoundation, DcTypesStagingTable)
{
    EXPECT_EQ(
        sqlServer->dropTable(dcTypesStagingTable()),
        R"(if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[_DOCIMPTEMP_dcTypes]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[_DOCIMPTEMP_dcTypes])");
    // The create text starts with the whole conditional drop, so a table left by an earlier run
    // does not make CREATE TABLE fail. One blank joins the two statements.
    EXPECT_EQ(
        sqlServer->createTable(dcTypesStagingTable()),
        R"(if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[_DOCIMPTEMP_dcTypes]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[_DOCIMPTEMP_dcTypes] CREATE TABLE [dbo].[_DOCIMPTEMP_dcTypes] ( [TYPE] [varchar] (50) COLLATE SQL_Latin1_General_CP1_CI_AS PRIMARY KEY NOT NULL ) ON [PRIMARY] )");
}

TEST(GoldenFoundation, OtherStagingTables)
{
    // arg() fills both %1 places with the one table name, in the existence test and in the drop.
    // The blank at the end belongs to the text: it separates the drop from the CREATE TABLE added
    // below.
    const QString drop =
        R"(if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[%1] )";
    EXPECT_EQ(
        sqlServer->createTable(templatesStagingTable()),
        drop.arg("_DOCIMPTEMP_dcTemplates") +
            R"(CREATE TABLE [dbo].[_DOCIMPTEMP_dcTemplates] ( [IDSEQ] [int] IDENTITY (1, 1) PRIMARY KEY NOT NULL, [TYPE] [varchar] (50) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [NAME] [varchar] (255) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [MERGE] [tinyint] NULL, [GENERAL] [tinyint] NULL, [MERGE_ID] [int] NULL, [MATT_TYPE] [varchar] (12) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [DOC_PATH] [varchar] (255) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [DOC_EXTENSION] [varchar] (10) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [doc_temp] [int] NULL, [FAMLAW_FLAG] [int] NULL, [TX_MERGE] [int] NULL ) ON [PRIMARY] )");
    // A key of two columns cannot stand beside a single column, so it follows the column list as
    // its own clause, with both key columns NOT NULL.
    EXPECT_EQ(
        sqlServer->createTable(mergeFieldsStagingTable()),
        drop.arg("_DOCIMPTEMP_dcTemplateMergeFields") +
            R"(CREATE TABLE [dbo].[_DOCIMPTEMP_dcTemplateMergeFields] ( [dcTemplates_IDSEQ] [int] NOT NULL, [MERGE_NAME] [varchar] (80) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL, [TABLE_NAME] [varchar] (80) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [TP_TYPE] [varchar] (80) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [FIELD_NAME] [varchar] (80) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [AND_OR] [varchar] (3) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [merge_temp] [int] NULL, PRIMARY KEY CLUSTERED ( [dcTemplates_IDSEQ] ASC, [MERGE_NAME] ASC ) WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY] ) ON [PRIMARY] )");
    // Same form of key clause as the merge fields, but with FILLFACTOR = 90 added to its options,
    // so the options belong to the table and are not one fixed text.
    EXPECT_EQ(
        sqlServer->createTable(profTemplatesStagingTable()),
        drop.arg("_DOCIMPTEMP_ProfTemplates") +
            R"(CREATE TABLE [dbo].[_DOCIMPTEMP_ProfTemplates] ( [PROF_TYPE] [varchar] (12) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL, [IDSEQ] [int] NOT NULL, [NODE_ID] [int] NULL, PRIMARY KEY CLUSTERED ( [PROF_TYPE] ASC, [IDSEQ] ASC ) WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, FILLFACTOR = 90) ON [PRIMARY] ) ON [PRIMARY] )");
    const QString udf = sqlServer->createTable(udfTemplateStagingTable());
    EXPECT_TRUE(udf.contains(
        R"(( [UDF_NAME] [varchar] (50) COLLATE SQL_Latin1_General_CP1_CI_AS PRIMARY KEY NOT NULL, [UDF_LABEL_1] [varchar] (50))"));
    EXPECT_TRUE(udf.contains(
        R"([UDF_LABEL_50] [varchar] (50) COLLATE SQL_Latin1_General_CP1_CI_AS NULL, [UDF_PAGE_1] [varchar] (50))"));
    EXPECT_TRUE(
        udf.endsWith(R"([UDF_PAGE_7] [varchar] (50) COLLATE SQL_Latin1_General_CP1_CI_AS NULL ) ON [PRIMARY] )"));
    // The three fragments above fix only the start, the place where labels give way to pages, and
    // the end. The count covers what lies between: one varchar (50) column lost or repeated there
    // gives 77 or 79.
    EXPECT_EQ(udf.count("[varchar] (50)"), 78);
}

TEST(GoldenFoundation, ColumnTestsAndTimeStamp)
{
    // This test gives one row either way, with 0 or 1 in the column FOLDER, so the answer is the
    // value. The FAMLAW_FLAG test below gives a row only when the column exists, so there the
    // answer is whether a row came back.
    EXPECT_EQ(
        sqlServer->nodeIdColumnTest(),
        R"(IF NOT EXISTS (SELECT name FROM  syscolumns WHERE  (id =  (SELECT id  FROM sysobjects  WHERE name = 'ProfTemplates')) AND (name = 'NODE_ID')) BEGIN SELECT 0 'FOLDER' END ELSE BEGIN SELECT 1 'FOLDER' END)");
    EXPECT_EQ(
        sqlServer->famlawColumnTest(),
        R"(SELECT name FROM  syscolumns WHERE  (id =  (SELECT id  FROM sysobjects  WHERE name = 'dcTemplates')) AND (name = 'FAMLAW_FLAG'))");
    // Split at CR LF, so a bare line feed would leave fewer parts and fail. DATEPART gives a
    // number, so the month has no leading zero: March is 3, not 03.
    EXPECT_EQ(sqlServer->timeStamp().split("\r\n"),
              QStringList({"SELECT", "(SELECT  CAST(CAST(DATEPART(yyyy,getdate()) as int) as varchar)) AS 'YEAR',",
                           "(SELECT  CAST(CAST(DATEPART(mm,getdate()) as int) as varchar)) AS 'MONTH'"}));
}

// Exclusive, owned by the session so the server frees it when the session
// ends, and never waited for: a second copy is turned away at once.
TEST(GoldenFoundation, ApplicationLock)
{
    // sp_getapplock reports through its return code, which is no result set; the last SELECT turns
    // it into a row that a query can read. Codes of 0 and above mean the lock was granted,
    // negative ones that it was not, such as -1 for a timeout.
    EXPECT_EQ(
        applicationLockStatement(),
        R"(DECLARE @LockResult int; EXEC @LockResult = sp_getapplock @Resource = N'Tandrix Template Importer', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @LockResult AS LockResult)");
    // Resource and owner must match those of the lock statement. The owner has to be named because
    // the procedure otherwise assumes Transaction, and would not find a lock held by the session.
    EXPECT_EQ(applicationUnlockStatement(),
              "EXEC sp_releaseapplock @Resource = N'Tandrix Template Importer', @LockOwner = 'Session'");
}

} // namespace
