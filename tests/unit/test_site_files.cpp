#include "DemoSite.h"
#include "FaultyFileSystem.h"
#include "TestHelpers.h"
#include "site/Errors.h"
#include "site/db/Connection.h"
#include "site/lib_DBConnect.h"
#include "site/lib_Global.h"
#include "site/platform/Cp1252.h"
#include "site/platform/Credentials.h"
#include "site/platform/IniFile.h"
#include "site/platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

TEST(IniFile, ReadsLikeWindowsProfileFunctions)
{
    // Path occurs twice in the first section, in different case, and a second [server] section
    // follows later, so the cases can tell the first match from a later one. Line ends mix CR LF
    // with a lone LF.
    const QByteArray ini = "; comment\r\n"
                           "[Server]\r\n"
                           "  Path = \\\\srv\\tandrix  \r\n"
                           "Quoted=\"C:\\Program Files\"\r\n"
                           "Comma=a,b, c\r\n"
                           "path=second match ignored\r\n"
                           "[COMPANY]\n"
                           "DocPath=D:\\Docs\n"
                           "Empty=\n"
                           "[server]\r\n"
                           "Later=in a second section\r\n";
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"SERVER", "Path", "\\\\srv\\tandrix"}, // section and key without regard to case, blanks trimmed
        {"server", "PATH", "\\\\srv\\tandrix"},
        {"SERVER", "Quoted", "C:\\Program Files"}, // one pair of quotes removed
        {"SERVER", "Comma", "a,b, c"},             // a comma is no list
        {"COMPANY", "DocPath", "D:\\Docs"},        // LF line ends too
        {"COMPANY", "Empty", ""},
        {"COMPANY", "Missing", ""},
        {"NOSECTION", "Path", ""},
        {"COMPANY", "Path", ""}, // keys belong to their section
        {"SERVER", "Later", ""}, // only the first section of a name counts
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(readIniStringFrom(ini, c.section, c.key), QString::fromLatin1(c.expected));
    }
}

// The file is read through the file system seam; a missing file reads as
// empty, and one that is no regular file or fails to read is an error naming
// it, never a blocking open.
TEST(IniFile, ReadsThroughTheFileSystem)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("control.ini");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[SERVER]\r\nPath=\\\\srv\r\n");
    // Closing flushes QFile's buffer; without it the read below could find the file still empty.
    file.close();
    const QString fifo = dir.filePath("fifo.ini");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // reader that opened it without checking its type would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FaultyFileSystem fs;

    EXPECT_EQ(readIniString(fs, ini, "SERVER", "Path"), "\\\\srv");
    EXPECT_EQ(readIniString(fs, dir.filePath("missing.ini"), "SERVER", "Path"), QString());
    // A directory is expected to read as empty, like the missing file above; only the FIFO below
    // must throw.
    EXPECT_EQ(readIniString(fs, dir.path(), "SERVER", "Path"), QString());
    try {
        readIniString(fs, fifo, "SERVER", "Path");
        ADD_FAILURE() << "a FIFO was read";
    } catch (const FileError &e) {
        EXPECT_TRUE(e.text().contains("fifo.ini") && e.text().endsWith("it is not a regular file")) << e.what();
    }
    // The same file was read successfully above, so its content cannot be the cause of the
    // exception expected next.
    fs.unreadable = "control.ini";
    EXPECT_THROW(readIniString(fs, ini, "SERVER", "Path"), FileError);
}

// The registry of a system without one: a key opens when its section is
// there, also with no values in it.
TEST(SystemRegistry, KeyOpensWhenItsSectionIsThere)
{
    const QString key = "SOFTWARE\\Wrenlow Pty Ltd\\Wrenlow tandrix\\Parameters";
    const struct {
        const char *name;
        QByteArray content; // null: no file
        bool unreadable;
        // nullopt means that the key does not open; a QString without text means that it opens but
        // has no such value.
        std::optional<QString> expected;
    } cases[] = {
        {"value", "[Parameters]\r\nWSControlPath=C:\\Tandrix\r\n", false, QString("C:\\Tandrix")},
        {"key without values", "[Parameters]\r\n", false, QString()},
        {"other values only", "[Parameters]\r\nOther=1\r\n", false, QString()},
        {"no key", "[Other]\r\nWSControlPath=C:\\Tandrix\r\n", false, std::nullopt},
        {"no file", QByteArray(), false, std::nullopt},
        {"unreadable", "[Parameters]\r\nWSControlPath=C:\\Tandrix\r\n", true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Wrenlow tandrix.conf");
        // A null QByteArray creates no file at all, which is not the same as an empty file. The
        // QFile ends with this block, so its content is flushed and closed before the registry
        // reads it.
        if (!c.content.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        FaultyFileSystem fs;
        if (c.unreadable)
            fs.unreadable = "tandrix.conf";
        EXPECT_EQ(SystemRegistry(fs, path).readString(key, "WSControlPath"), c.expected);
    }
}

TEST(IniFile, HostileContentReadsSafely)
{
    // The inputs break off or go wrong at different places: no closing bracket, no equals sign, an
    // opening quote without its partner, an empty key. Only the size is checked: Windows-1252
    // gives one character for each byte, so a longer value could not have come from the input
    // alone.
    for (const QByteArray &content :
         {QByteArray(), QByteArray(4096, '\0'), QByteArray("[SERVER"), QByteArray("[SERVER]\r\nPath"),
          QByteArray("[SERVER]\r\nPath=\"") + QByteArray(1 << 20, 'x'), QByteArray("[SERVER]\r\n=\r\nPath=\xff\x80")}) {
        const QString value = readIniStringFrom(content, "SERVER", "Path");
        EXPECT_LE(value.size(), content.size());
    }
}

// Builds a record whose length bytes are set independently of the texts: the user's length at 202
// with text from 203, the password's at 303 with text from 304. Each replace overwrites as many
// bytes as it inserts, so the record stays 553 bytes long.
QByteArray recordWithLengths(int userLength, const QByteArray &user, int passwordLength, const QByteArray &password)
{
    QByteArray record(553, '\0');
    record[202] = char(userLength);
    record.replace(203, user.size(), user);
    record[303] = char(passwordLength);
    record.replace(304, password.size(), password);
    return record;
}

TEST(Credentials, ParsesTheFirstRecord)
{
    const QByteArray normal = demo::credentialsRecord("sa", "p;w=d}");
    // The case with a length above 100 claims 255 bytes for the user name. Taken literally they
    // would run from 203 to 457, across the password's length byte at 303, so the parser has to
    // stop after 100.
    const struct {
        const char *name;
        QByteArray bytes;
        QString user, password;
    } cases[] = {
        {"normal", normal, "sa", "p;w=d}"},
        {"empty file", QByteArray(), "", ""},
        {"short file", normal.left(552), "", ""},
        {"several records", normal + demo::credentialsRecord("other", "x"), "sa", "p;w=d}"},
        {"length above 100", recordWithLengths(255, QByteArray(100, 'u'), 3, "abc"), QString(100, 'u'), "abc"},
        {"windows-1252", recordWithLengths(3, "\xe9\x80\x93", 1, "\x9f"), QString::fromUtf8("é€“"),
         QString::fromUtf8("Ÿ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cut leaves the first of several records; the 552-byte input stays one byte short and
        // must give an empty login.
        const LoginRecord login = parseLoginRecord(c.bytes.left(553));
        EXPECT_EQ(login.UserName, c.user);
        EXPECT_EQ(login.Password, c.password);
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    // This includes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, to which Windows-1252 assigns no printable
    // character; they must come back unchanged too.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    bool lossless = false;
    EXPECT_EQ(toCp1252(fromCp1252(all), &lossless), all);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(fromCp1252("\x80\x93\x94"), QString::fromUtf8("€“”"));
    // U+4E2D has no byte in Windows-1252, so it becomes one question mark and the flag turns
    // false.
    EXPECT_EQ(toCp1252(QString::fromUtf8("a\u4e2db"), &lossless), QByteArray("a?b"));
    EXPECT_FALSE(lossless);
}

TEST(ConnectionParams, AreTheSixLinesWithTheLoginCut)
{
    SiteSettings site;
    site.ServerID = "SRV\\SQL";
    site.login = {QString(120, 'u'), QString(120, 'p')};
    const QStringList params = connectionParams(site, "DB2");
    // ASSERT stops the test here, since the indexes below would be out of range in a shorter list.
    ASSERT_EQ(params.size(), 6);
    EXPECT_EQ(params[0], "Server Name=SRV\\SQL");
    EXPECT_EQ(params[1], "Database Name=DB2");
    EXPECT_EQ(params[2], "User Name=" + QString(100, 'u'));
    EXPECT_EQ(params[3], "Password=" + QString(100, 'p'));
    EXPECT_EQ(params[4], "ServerTimeout=0");
    EXPECT_EQ(params[5], "TrustedLogin=NO");
}

TEST(OdbcConnectionString, ValuesCannotBreakOutOfTheirBraces)
{
    // In a braced ODBC value a single } ends the value and a doubled one stands for itself. The
    // password x};DATABASE={master therefore becomes {x}};DATABASE={master}, and its DATABASE
    // remains part of the password.
    const struct {
        const char *password;
        const char *expected;
    } cases[] = {
        {"plain", "PWD={plain};"}, {"a;b=c", "PWD={a;b=c};"}, {"x};DATABASE={master", "PWD={x}};DATABASE={master};"},
        {"}}", "PWD={}}}}};"},     {"", "PWD={};"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        const QString text = odbcConnectionString("FreeTDS", "srv", "DB1", "sa", c.password);
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        EXPECT_TRUE(text.startsWith("DRIVER={FreeTDS};SERVER={srv};UID={sa};")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("DATABASE={DB1};")) << text.toStdString();
    }
    EXPECT_FALSE(odbcConnectionString("FreeTDS", "srv", "", "sa", "pw").contains("DATABASE"));
}

// The connection's ServerTimeout line bounds the login and the connection;
// 0 is set too, so the driver's own limit never applies.
TEST(OdbcConnectOptions, CarryServerTimeout)
{
    // Text that is not wholly a number of zero or more counts as 0. In the last case the leading
    // 30 is not used either, and the added attribute does not reach the options.
    const struct {
        const char *serverTimeout;
        const char *expected;
    } cases[] = {
        {"0", "SQL_ATTR_LOGIN_TIMEOUT=0;SQL_ATTR_CONNECTION_TIMEOUT=0"},
        {"30", "SQL_ATTR_LOGIN_TIMEOUT=30;SQL_ATTR_CONNECTION_TIMEOUT=30"},
        {"", "SQL_ATTR_LOGIN_TIMEOUT=0;SQL_ATTR_CONNECTION_TIMEOUT=0"},
        {"-5", "SQL_ATTR_LOGIN_TIMEOUT=0;SQL_ATTR_CONNECTION_TIMEOUT=0"},
        {"30;SQL_ATTR_TRACE=1", "SQL_ATTR_LOGIN_TIMEOUT=0;SQL_ATTR_CONNECTION_TIMEOUT=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serverTimeout);
        EXPECT_EQ(odbcConnectOptions(c.serverTimeout), c.expected);
    }
}

// Another driver is tried only when the driver manager found none; any
// answer of a driver may mean the server saw the login.
TEST(OdbcDriverChoice, OnlyAMissingDriverMovesOn)
{
    // A match takes both the driver manager's mark and one of its phrases for a driver it could
    // not find or load. The login refused after a warning has the mark without such a phrase, and
    // the phrase from a driver lacks the mark; both must give false.
    const struct {
        const char *name;
        const char *error;
        bool nextDriver;
    } cases[] = {
        {"unixODBC, no library", "[unixODBC][Driver Manager]Can't open lib 'FreeTDS' : file not found", true},
        {"Windows, not registered",
         "[Microsoft][ODBC Driver Manager] Data source name not found and no default driver specified", true},
        {"Windows, cannot load",
         "[Microsoft][ODBC Driver Manager] Specified driver could not be loaded due to system error 126", true},
        {"login refused", "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'.", false},
        {"login refused after a warning",
         "[Microsoft][ODBC Driver Manager] Driver's SQLSetConnectAttr failed [Microsoft][ODBC SQL Server "
         "Driver][SQL Server]Login failed for user 'sa'.",
         false},
        {"server unreachable",
         "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist", false},
        {"login timeout", "[Microsoft][ODBC Driver 18 for SQL Server]Login timeout expired", false},
        {"the phrase from a driver", "[FreeTDS][SQL Server]Data source name not found", false},
        {"no text", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isMissingOdbcDriver(c.error), c.nextDriver);
    }
}

} // namespace
