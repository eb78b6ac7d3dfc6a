/*
 * Runs the dcTypes import against the demo database and compares two things with the expected
 * ones: the lines shown to the user and the types stored afterwards. Each TypesCase supplies the
 * file, the overwrite flag and both expectations, and one test body serves them all. A second
 * fixture lets staging succeed, makes the merge into dcTypes throw through the connection's
 * statement hook, and checks what is left behind.
 */
#include "DemoFixture.h"

#include "import/u_dcTypes.h"
#include "site/Errors.h"

namespace {

// DB1 holds the types Agreement, Court Form, Letter and Memo.
struct TypesCase {
    const char *name;
    // Null, as {} makes it, keeps the sample file already in the data folder; a non-null value is
    // written over it, even an empty one.
    QByteArray file;
    bool overwrite;
    QStringList messages; // results line after "Found: Data\dcTypes.csv..."
    QStringList types;    // dcTypes afterwards, sorted
};
void PrintTo(const TypesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportDcTypesTest : public DemoFixture, public testing::WithParamInterface<TypesCase> {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // The test compares the whole ui.results list, so connecting must not leave lines of its
        // own in it.
        connectQuietly();
    }
};

TEST_P(ImportDcTypesTest, StagesAndAddsTypes)
{
    const TypesCase &c = GetParam();
    if (!c.file.isNull())
        writeDataFile("dcTypes.csv", c.file);

    EXPECT_SQL_OK(u_dcTypes::ImportDcTypes(*ctx, c.overwrite));

    EXPECT_EQ(ui.results, QStringList{"Found: Data\\dcTypes.csv..."} + c.messages);
    EXPECT_EQ(rows("SELECT TYPE FROM dcTypes ORDER BY TYPE"), c.types);
}

const QStringList kStored{"Agreement", "Court Form", "Letter", "Memo"};

// Each update or insert message counts one towards the rows in the last line: the sample file
// gives 2 with the flag clear and 3 with it set, because the stored Letter is then updated instead
// of passed over. LETTER matches the stored Letter whatever its case, while ' Memo ' with its
// spaces is a new type. In same_type_twice the second spelling fails in staging and is not
// counted, so the total is 1.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportDcTypesTest,
    testing::Values(TypesCase{"sample_flag_clear",
                              {},
                              false,
                              {"Inserted dcTypes: Estate Schedule...", "Inserted dcTypes: Will...",
                               "dcTypes import complete... (2 rows)"},
                              {"Agreement", "Court Form", "Estate Schedule", "Letter", "Memo", "Will"}},
                    TypesCase{"sample_flag_set",
                              {},
                              true,
                              {"Updating dcTypes: Letter...", "Inserted dcTypes: Estate Schedule...",
                               "Inserted dcTypes: Will...", "dcTypes import complete... (3 rows)"},
                              {"Agreement", "Court Form", "Estate Schedule", "Letter", "Memo", "Will"}},
                    TypesCase{"flag_clear_keeps_stored_spelling",
                              "TYPE\r\nLETTER\r\nmemo\r\n",
                              false,
                              {"dcTypes import complete... (0 rows)"},
                              kStored},
                    TypesCase{"flag_set_takes_package_spelling",
                              "TYPE\r\nLETTER\r\nmemo\r\n",
                              true,
                              {"Updating dcTypes: LETTER...", "Updating dcTypes: memo...",
                               "dcTypes import complete... (2 rows)"},
                              {"Agreement", "Court Form", "LETTER", "memo"}},
                    TypesCase{"header_only", "TYPE\r\n", true, {"dcTypes import complete... (0 rows)"}, kStored},
                    TypesCase{"blank_name_becomes_error_type",
                              "TYPE\r\n \t\r\n",
                              false,
                              {"Inserted dcTypes: ERROR!!!...", "dcTypes import complete... (1 rows)"},
                              {"Agreement", "Court Form", "ERROR!!!", "Letter", "Memo"}},
                    TypesCase{"same_type_twice",
                              "TYPE\r\nWill\r\nWILL\r\n",
                              false,
                              {"Inserted dcTypes: Will...", "ERROR: Insert dcTypes record to temporary table.",
                               "dcTypes import complete... (1 rows)"},
                              {"Agreement", "Court Form", "Letter", "Memo", "Will"}},
                    TypesCase{"quoted_comma_and_quotes",
                              "TYPE\r\n\"Deed, Trust\",ignored\r\nSay \"Yes\" Form\r\n",
                              false,
                              {"Inserted dcTypes: Deed, Trust...", "Inserted dcTypes: Say Yes Form...",
                               "dcTypes import complete... (2 rows)"},
                              {"Agreement", "Court Form", "Deed, Trust", "Letter", "Memo", "Say Yes Form"}},
                    TypesCase{"apostrophe_and_spaces_as_read",
                              "TYPE\r\nO'Brien\r\n Memo \r\n",
                              false,
                              {"Inserted dcTypes: O'Brien...", "Inserted dcTypes:  Memo ...",
                               "dcTypes import complete... (2 rows)"},
                              {" Memo ", "Agreement", "Court Form", "Letter", "Memo", "O'Brien"}}),
    caseName);

class ImportDcTypesFailureTest : public DemoFixture {};

// A merge that fails reaches the caller and the completion is not reported;
// the staged rows stay.
TEST_F(ImportDcTypesFailureTest, FailingMergePropagates)
{
    connectQuietly();
    // The hook sees the text of each statement. The staging insert begins with INSERT INTO
    // [_DOCIMPTEMP_dcTypes], so this prefix hits the merge alone.
    ctx->conDestination.setStatementHook([](const QString &sql) {
        if (sql.startsWith(QLatin1String("INSERT INTO dcTypes")))
            throw DataAccessError("connection lost");
    });
    EXPECT_THROW(u_dcTypes::ImportDcTypes(*ctx, true), DataAccessError);
    ctx->conDestination.setStatementHook({});

    // With no completion line, the last line is the one for the last staged row.
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Inserted dcTypes: Will..."));
    EXPECT_EQ(rows("SELECT TYPE FROM dcTypes ORDER BY TYPE"), kStored);
    // The sample file stages Letter, Estate Schedule and Will when the flag is set, hence 3.
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTypes"), QStringLiteral("3"));
}

} // namespace
