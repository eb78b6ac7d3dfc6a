/*
 * Builds a sample installation on disk: the settings files that lead from the registry to the
 * server, a login record, three SQLite practice databases and the documents their templates name.
 * A separate function writes a sample import package of CSV files and documents. For each
 * practice, createPracticeDatabase first makes an empty schema and closes it, then makeSite opens
 * the file again and fills it. A Database object keeps one transaction open for its whole life and
 * commits when it is destroyed, so its scope decides when the rows are visible to others. Errors
 * in writing files or running SQL end in fail, which throws.
 */
#include "DemoSite.h"

#include "data/PackageSchema.h"
#include "site/db/ServerTypes.h"
#include "site/platform/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace demo {
namespace {

// Does not return, so callers need no error path of their own after it.
void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// mkpath creates missing parents as well and also succeeds when the folder is already there, so a
// site can be written over an existing one.
void makeDir(const QString &path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot create folder %1").arg(path));
}

// Creates the parent folder first, so callers can name files in folders that do not exist yet. An
// existing file is replaced whole, and a write that takes fewer bytes than given counts as a
// failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    makeDir(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Lines joined with CR LF, each ending with one, in Windows-1252.
QByteArray crlfText(const QStringList &lines)
{
    // Two lines PROB and Probate give PROB, CR LF, Probate, CR LF; an empty string gives a blank
    // line. Characters outside Windows-1252 do not survive the conversion.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toCp1252(line) + "\r\n";
    return bytes;
}

// A small SQLite session on one file, closed when it goes out of scope.
class Database {
public:
    // Qt keeps connections in a registry by name, and adding a name that is already there replaces
    // the old connection. The UUID keeps Database objects that live at the same time apart.
    explicit Database(const QString &file)
        : m_name(QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.open())
            fail(QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text()));
        // Has to come before the first statement that uses the server's collation or type checks,
        // since SQLite knows such additions only on the connection where they were registered. The
        // result is an error text, empty on success.
        const QString collation = registerServerTypes(db);
        if (!collation.isEmpty())
            fail(QStringLiteral("cannot open %1: %2").arg(file, collation));
        // SQLite cannot switch to or from WAL inside a transaction, so this has to stay ahead of
        // BEGIN.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // A generated site needs no protection against power loss.
        exec(QStringLiteral("PRAGMA synchronous=OFF"));
        // One transaction spans all work on this object. Without it SQLite would commit after each
        // single insert, which is much slower.
        exec(QStringLiteral("BEGIN"));
    }
    ~Database()
    {
        {
            // The inner block ends the life of this handle before removeDatabase runs; Qt warns
            // that a connection is still in use when a handle to it remains. The false keeps the
            // lookup from opening the connection again.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            // Needs the COMMIT before it, as a checkpoint cannot run inside the connection's own
            // write transaction. It moves the log into the main file and cuts the log to zero
            // length, so the database file is complete by itself.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString &sql)
    {
        // The connection is looked up by name each time rather than kept in a member, so no stored
        // handle stands in the way of its removal in the destructor.
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            fail(QStringLiteral("%1: %2").arg(sql.left(200), q.lastError().text()));
    }
    // Inserts one row; values are bound, NULL for a null QVariant.
    void insert(const QString &table, const QStringList &columns, const QVariantList &values)
    {
        // Columns A and B of table T give INSERT INTO [T] ([A], [B]) VALUES (?, ?). Table and
        // column names go into the text as they are and must not contain a closing bracket. The
        // values are bound by position, so both lists need the same length and order.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(QStringLiteral("INSERT INTO [%1] ([%2]) VALUES (%3)")
                      .arg(table, columns.join(QStringLiteral("], [")), marks.join(QStringLiteral(", "))));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            fail(QStringLiteral("insert into %1: %2").arg(table, q.lastError().text()));
    }

private:
    QString m_name;
};

// The text columns of a practice table as the server has them: each with the
// server's collation, and together one check of their lengths.
class TextColumns {
public:
    // Returns the column's definition for CREATE TABLE and also remembers name and length for
    // check(). Calling it for a column that does not end up in the table would make the check name
    // a missing column.
    QString operator()(const QString &column, int length)
    {
        ColumnDef c;
        c.name = column;
        c.type = QStringLiteral("varchar");
        c.length = length;
        m_columns.push_back(c);
        return QStringLiteral("[%1] %2").arg(column, sqliteTextType(length));
    }
    // Gives the whole list one common length, which suits the wide template tables whose columns
    // are alike.
    QString operator()(const QStringList &columns, int length)
    {
        QStringList parts;
        for (const QString &c : columns)
            parts << (*this)(c, length);
        return parts.join(QStringLiteral(", "));
    }
    // The check of the columns named since the last one.
    QString check()
    {
        // The leading comma lets the result follow the column list directly. Clearing the list
        // starts the next table afresh; otherwise its check would still name the columns of the
        // table before.
        const QString text = QStringLiteral(", ") + sqliteTypeCheck(m_columns);
        m_columns.clear();
        return text;
    }

private:
    std::vector<ColumnDef> m_columns;
};

// Filled by position in the lists of makeSite, so a new or moved member changes the meaning of
// those rows. There is no IDSEQ here: a fresh table numbers the rows 1, 2, 3 in list order, and
// merge fields and profile links rely on that.
struct Template {
    QString type, name, mattType, docPath, extension;
    int merge, general;
    int deleted;
};

struct MergeField {
    int templateIndex; // 1-based position in the template list
    QString mergeName, tableName, tpType, fieldName;
};

// The order has to match the value list in fillDatabase, which pairs with these names by position.
const QStringList kTemplateColumns{QStringLiteral("TYPE"),          QStringLiteral("NAME"),
                                   QStringLiteral("MERGE"),         QStringLiteral("GENERAL"),
                                   QStringLiteral("MATT_TYPE"),     QStringLiteral("DOC_PATH"),
                                   QStringLiteral("DOC_EXTENSION"), QStringLiteral("TX_MERGE"),
                                   QStringLiteral("CHECKED"),       QStringLiteral("DELETED_TEMPLATE")};

// Expects an empty dcTemplates table, so that the first template gets IDSEQ 1. The famlaw argument
// has to agree with the option the database was created with, because it decides whether the
// insert names FAMLAW_FLAG.
void fillDatabase(Database &db, const Site &site, const QString &name, const QList<Template> &templates,
                  const QList<MergeField> &fields, bool famlaw)
{
    for (const Template &t : templates) {
        QStringList columns = kTemplateColumns;
        // The two zeros are TX_MERGE and CHECKED, which no template in the lists sets.
        QVariantList values{t.type, t.name, t.merge, t.general, t.mattType, t.docPath, t.extension, 0, 0, t.deleted};
        if (famlaw) {
            columns << QStringLiteral("FAMLAW_FLAG");
            values << (t.mattType == QLatin1String("FAM") ? 1 : 0);
        }
        db.insert(QStringLiteral("dcTemplates"), columns, values);
        // The stored path starts with a backslash and is relative to the document root:
        // \DB1\Templates\FAM\Affidavit.doc is written to /DB1/Templates/FAM/Affidavit.doc below
        // docRoot. A template without a path gets no file.
        if (!t.docPath.isEmpty()) {
            QString relative = t.docPath;
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // The text holds the template and database names, so equally named templates of two
            // databases differ. It carries non-ASCII characters both as raw Windows-1252 bytes and
            // as RTF escapes. A C++ hex escape takes in all hex digits that follow, so the text
            // after \x93 must not begin with a digit or a letter from a to f.
            writeFile(site.docRoot + relative, QByteArray("{\\rtf1\\ansi ") + toCp1252(t.name) + " (" +
                                                   name.toLatin1() + ")\\par \x93sample\x94 \\'e9\\'80}\r\n");
        }
    }
    // The 1-based position is stored directly as the template's IDSEQ, so removing or moving a
    // template means renumbering the fields after it.
    for (const MergeField &f : fields) {
        db.insert(QStringLiteral("dcTemplateMergeFields"),
                  {QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("MERGE_NAME"), QStringLiteral("TABLE_NAME"),
                   QStringLiteral("TP_TYPE"), QStringLiteral("FIELD_NAME"), QStringLiteral("AND_OR")},
                  {f.templateIndex, f.mergeName, f.tableName, f.tpType, f.fieldName, QString()});
    }
}

// Fits only tables where the other columns may stay NULL, as each row sets this one column.
void insertTexts(Database &db, const QString &table, const QString &column, const QStringList &values)
{
    for (const QString &v : values)
        db.insert(table, {column}, {v});
}

} // namespace

QString demoUserName()
{
    return QStringLiteral("tandrix");
}

// The characters ; = and } have a meaning in connection strings, so this password reaches a server
// intact only if it is quoted properly.
QString demoPassword()
{
    return QStringLiteral("Dem0;Pa=ss}word");
}

// The record is 553 zero bytes with two length-prefixed texts. For the user name sa, byte 202
// becomes 2 and bytes 203 and 204 hold the letters; the password sits in the same way at 303 and
// 304.
QByteArray credentialsRecord(const QString &userName, const QString &password)
{
    QByteArray record(553, '\0');
    const auto put = [&record](int offset, const QString &text) {
        // The cut at 255 makes the length fit its one byte, while at most 100 bytes of text are
        // stored. A name of 120 characters gives the length 120 with 100 bytes after it, so a
        // reader has to limit the length itself.
        const QByteArray bytes = toCp1252(text).left(255);
        record[offset] = char(bytes.size());
        // Replaces exactly as many bytes as it inserts. A different count would shift what follows
        // and change the record's size.
        record.replace(offset + 1, qMin(bytes.size(), 100), bytes.left(100));
    };
    put(202, userName);
    put(303, password);
    return record;
}

void createPracticeDatabase(const QString &file, const PracticeOptions &options)
{
    // An old file has to go first, since CREATE TABLE fails on tables that exist and its rows
    // would shift the numbering of templates.
    if (QFile::exists(file) && !QFile::remove(file))
        fail(QStringLiteral("cannot replace %1").arg(file));
    makeDir(QFileInfo(file).path());
    Database db(file);
    // The practice tables' text columns compare and refuse longer values as
    // the server's do. Each table's columns are written before its check.
    TextColumns text;
    // C++ leaves open in which order the text() calls among these arguments run. That affects only
    // the order of columns inside the check, as the numbered places fix their order in the table.
    // The sixth place is either empty or brings its own comma, which is why TX_MERGE follows it
    // directly.
    QString columns =
        QStringLiteral("IDSEQ INTEGER PRIMARY KEY AUTOINCREMENT, %1, %2, [MERGE] TINYINT, GENERAL TINYINT, "
                       "MERGE_ID INTEGER, %3, %4, %5, doc_temp INTEGER, %6TX_MERGE INTEGER, "
                       "CHECKED SMALLINT, DELETED_TEMPLATE INTEGER")
            .arg(text(QStringLiteral("TYPE"), 50), text(QStringLiteral("NAME"), 255),
                 text(QStringLiteral("MATT_TYPE"), 12), text(QStringLiteral("DOC_PATH"), 255),
                 text(QStringLiteral("DOC_EXTENSION"), 10),
                 options.famlawFlag ? QStringLiteral("FAMLAW_FLAG INTEGER, ") : QString());
    // The columns were built in a statement of their own because the operands of + may be
    // evaluated in either order; check() running before the text() calls would miss this table's
    // columns.
    db.exec(QStringLiteral("CREATE TABLE dcTemplates (") + columns + text.check() + QLatin1Char(')'));
    columns = QStringLiteral("dcTemplates_IDSEQ INTEGER NOT NULL, %1 NOT NULL, %2, %3, %4, %5, merge_temp INTEGER")
                  .arg(text(QStringLiteral("MERGE_NAME"), 80), text(QStringLiteral("TABLE_NAME"), 80),
                       text(QStringLiteral("TP_TYPE"), 80), text(QStringLiteral("FIELD_NAME"), 80),
                       text(QStringLiteral("AND_OR"), 3));
    db.exec(QStringLiteral("CREATE TABLE dcTemplateMergeFields (") + columns + text.check() + QLatin1Char(')'));
    columns = text(QStringLiteral("TYPE"), 50);
    db.exec(QStringLiteral("CREATE TABLE dcTypes (") + columns + text.check() + QLatin1Char(')'));
    columns = text(QStringLiteral("MATT_TYPE"), 12) + QStringLiteral(", ") + text(QStringLiteral("DESCRIPTION"), 255);
    db.exec(QStringLiteral("CREATE TABLE MatterTypes (") + columns + text.check() + QLatin1Char(')'));
    columns = text(udfTemplateColumns(), 50);
    db.exec(QStringLiteral("CREATE TABLE MatterUDFTemplate (") + columns + text.check() + QLatin1Char(')'));
    columns = text(calcTemplateColumns(), 255);
    db.exec(QStringLiteral("CREATE TABLE FileCalcLabel (") + columns + text.check() + QLatin1Char(')'));
    // NOT NULL is appended to the definition that text() returns, ahead of the next column.
    // NODE_ID exists only with options.nodeId, so an insert that names it needs a database created
    // with that option.
    columns = text(QStringLiteral("PROF_TYPE"), 12) + QStringLiteral(" NOT NULL, IDSEQ INTEGER NOT NULL") +
              (options.nodeId ? QStringLiteral(", NODE_ID INTEGER") : QString());
    db.exec(QStringLiteral("CREATE TABLE ProfTemplates (") + columns + text.check() + QLatin1Char(')'));
    // Has no text columns, so there is nothing to check and text stays untouched.
    db.exec(QStringLiteral("CREATE TABLE SystemControl (Company INTEGER, DocTemp_StoreMethod INTEGER)"));
    columns = text(QStringLiteral("TP_TYPE"), 80);
    db.exec(QStringLiteral("CREATE TABLE tpType (") + columns + text.check() + QLatin1Char(')'));
    // The lookups a practice database serves by index.
    db.exec(QStringLiteral("CREATE INDEX dcTemplates_NAME ON dcTemplates (NAME)"));
    db.exec(QStringLiteral("CREATE INDEX dcTemplates_doc_temp ON dcTemplates (doc_temp)"));
    db.exec(QStringLiteral("CREATE INDEX dcTemplateMergeFields_IDSEQ ON dcTemplateMergeFields (dcTemplates_IDSEQ)"));
    db.exec(QStringLiteral("CREATE INDEX dcTemplateMergeFields_merge_temp ON dcTemplateMergeFields (merge_temp)"));
    db.exec(QStringLiteral("CREATE INDEX ProfTemplates_IDSEQ ON ProfTemplates (IDSEQ)"));
}

// The settings form a chain: the registry file names the workstation folder, the control.ini there
// names the server folder, and the control.ini there holds the server, the company number and the
// document root. A path changed in one link has to match where the next file is written.
Site makeSite(const QString &folder)
{
    Site site;
    // The folder is made absolute because it is written into the settings files, where a relative
    // path would depend on the reader's current directory.
    site.root = QDir(folder).absolutePath();
    site.xdgConfigDir = site.root + QStringLiteral("/xdg");
    site.registryFile = site.xdgConfigDir + QStringLiteral("/Wrenlow Pty Ltd/Wrenlow tandrix.conf");
    site.workstationDir = site.root + QStringLiteral("/workstation");
    site.serverDir = site.root + QStringLiteral("/server");
    site.databaseDir = site.root + QStringLiteral("/databases");
    site.docRoot = site.root + QStringLiteral("/documents");
    site.serverId = QStringLiteral("sqlite:") + site.databaseDir;

    writeFile(site.registryFile,
              crlfText({QStringLiteral("[Parameters]"), QStringLiteral("WSControlPath=") + site.workstationDir}));
    writeFile(site.workstationDir + QStringLiteral("/control.ini"),
              crlfText({QStringLiteral("[SERVER]"), QStringLiteral("Path=") + site.serverDir}));
    writeFile(
        site.serverDir + QStringLiteral("/control.ini"),
        crlfText({QStringLiteral("[SERVER]"), QStringLiteral("ServerID=") + site.serverId, QStringLiteral("CMPNO=3"),
                  QString(), QStringLiteral("[COMPANY]"), QStringLiteral("DocPath=") + site.docRoot}));
    const QString credentials = site.serverDir + QStringLiteral("/tandrix.dat");
    // Makes a credentials file left from an earlier site writable for its owner, so that writeFile
    // can replace it. On a first run there is no such file; the call then fails without effect,
    // and its result is not used.
    QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner);
    writeFile(credentials, credentialsRecord(demoUserName(), demoPassword()));
    makeDir(site.docRoot);

    const QString mt = QStringLiteral("MATT_TYPE");
    const QString desc = QStringLiteral("DESCRIPTION");

    { // DB1: a practice with templates in the old and the new layout.
        // This call closes its own connection before it returns, so the schema is committed when
        // the next line opens the file again. The default options have to include FAMLAW_FLAG and
        // NODE_ID, because the inserts below name both.
        createPracticeDatabase(site.databaseFile(QStringLiteral("DB1")), {});
        Database db(site.databaseFile(QStringLiteral("DB1")));
        for (const auto &[code, description] : QList<QPair<QString, QString>>{
                 {"FAM", "Family Law"}, {"CONV", "Conveyancing"}, {"LIT", "Litigation"}, {"EST", "Wills & Estates"}})
            db.insert(QStringLiteral("MatterTypes"), {mt, desc}, {code, description});
        insertTexts(db, QStringLiteral("dcTypes"), QStringLiteral("TYPE"),
                    {"Letter", "Agreement", "Court Form", "Memo"});
        insertTexts(db, QStringLiteral("tpType"), QStringLiteral("TP_TYPE"), {"Client", "Other Side", "Solicitor"});
        // Positions count as IDSEQs: Consent Orders is third, so it is 3, and the merge field that
        // starts with 3 belongs to it. The list covers a name used under two matter types (1 and
        // 6), a deleted template (4), a type that differs from dcTypes only in case (6) and a
        // template without a matter type (8).
        fillDatabase(
            db, site, QStringLiteral("DB1"),
            {{"Letter", "Letter to Client", "FAM", "\\DB1\\Templates\\FAM\\Letter to Client.doc", "doc", 1, 0, 0},
             {"Court Form", "Affidavit", "FAM", "\\DB1\\Templates\\FAM\\Affidavit.doc", "doc", 1, 0, 0},
             {"Agreement", "Consent Orders", "FAM", "\\DB1\\2024\\3\\Templates\\3.docx", "docx", 1, 0, 0},
             {"Letter", "Old Letter", "FAM", "\\DB1\\2019\\1\\Templates\\4.doc", "doc", 1, 0, 1},
             {"Agreement", "Contract of Sale", "CONV", "\\DB1\\2024\\3\\Templates\\5.doc", "doc", 1, 0, 0},
             {"letter", "Letter to Client", "CONV", "\\DB1\\2024\\3\\Templates\\6.doc", "doc", 1, 0, 0},
             {"Memo", "File Note", "LIT", "\\DB1\\2023\\5\\Templates\\7.doc", "doc", 0, 1, 0},
             {"Memo", "Client's Instructions", "", "\\DB1\\2023\\5\\Templates\\8.doc", "doc", 0, 1, 0}},
            {{1, "Client Name", "Contacts", "Client", "FULL_NAME"},
             {1, "Client Address", "Contacts", "Client", "ADDRESS"},
             {1, "Matter No", "Matter", "", "MATTER_NO"},
             {2, "Deponent", "Contacts", "Client", "FULL_NAME"},
             {2, "Court", "Matter", "", "COURT"},
             {3, "Other Party", "Contacts", "Other Side", "FULL_NAME"},
             {4, "Client Name", "Contacts", "Client", "FULL_NAME"},
             {5, "Purchaser", "Contacts", "Client", "FULL_NAME"},
             {5, "Vendor's Solicitor", "Contacts", "Solicitor", "FIRM_NAME"},
             {6, "Client Name", "Contacts", "Client", "FULL_NAME"},
             {7, "Note Date", "Matter", "", "OPENED"}},
            true);
        // The second value is a template's position in the list above. Templates 4, 7 and 8 get no
        // link to a profile.
        for (const auto &[profile, id, node] : QList<std::tuple<QString, int, int>>{
                 {"FAMILY", 1, 10}, {"FAMILY", 2, 10}, {"FAMILY", 3, 11}, {"CONVEY", 5, 20}, {"CONVEY", 6, 20}})
            db.insert(QStringLiteral("ProfTemplates"),
                      {QStringLiteral("PROF_TYPE"), QStringLiteral("IDSEQ"), QStringLiteral("NODE_ID")},
                      {profile, id, node});
        QVariantList udf;
        // Starts with one empty value for each column, so that the row always matches the column
        // list in length. The indexes set afterwards need at least 52 columns.
        for (int i = 0; i < udfTemplateColumns().size(); ++i)
            udf << QVariant();
        udf[0] = QStringLiteral("Family UDF");
        udf[1] = QStringLiteral("Husband");
        udf[2] = QStringLiteral("Wife");
        udf[3] = QStringLiteral("Date of Marriage");
        udf[51] = QStringLiteral("Parties");
        db.insert(QStringLiteral("MatterUDFTemplate"), udfTemplateColumns(), udf);
        QVariantList calc;
        // Filled up in the same way; here the highest index, 163, needs at least 164 columns.
        for (int i = 0; i < calcTemplateColumns().size(); ++i)
            calc << QString();
        calc[0] = QStringLiteral("Property Settlement");
        calc[1] = QStringLiteral("Asset pool");
        calc[21] = QStringLiteral("0");
        calc[81] = QStringLiteral("Net pool");
        calc[163] = QStringLiteral("Assets");
        db.insert(QStringLiteral("FileCalcLabel"), calcTemplateColumns(), calc);
        db.insert(QStringLiteral("SystemControl"), {QStringLiteral("Company"), QStringLiteral("DocTemp_StoreMethod")},
                  {1, 0});
    }
    { // DB2: a small practice.
        createPracticeDatabase(site.databaseFile(QStringLiteral("DB2")), {});
        Database db(site.databaseFile(QStringLiteral("DB2")));
        db.insert(QStringLiteral("MatterTypes"), {mt, desc}, {QStringLiteral("FAM"), QStringLiteral("Family Law")});
        insertTexts(db, QStringLiteral("dcTypes"), QStringLiteral("TYPE"), {"Letter", "Memo"});
        insertTexts(db, QStringLiteral("tpType"), QStringLiteral("TP_TYPE"), {"Client"});
        // Numbering starts again at 1 in each database, so the field's 1 means this database's
        // Welcome Letter.
        fillDatabase(db, site, QStringLiteral("DB2"),
                     {{"Letter", "Welcome Letter", "FAM", "\\DB2\\2025\\7\\Templates\\1.doc", "doc", 1, 0, 0}},
                     {{1, "Client Name", "Contacts", "Client", "FULL_NAME"}}, true);
        db.insert(QStringLiteral("SystemControl"), {QStringLiteral("Company"), QStringLiteral("DocTemp_StoreMethod")},
                  {2, 0});
    }
    { // DB3: an older practice without FAMLAW_FLAG and NODE_ID.
        // Both options are off, and fillDatabase gets false to match; with true its insert would
        // name a column this schema lacks. The tables tpType, ProfTemplates and SystemControl stay
        // empty here.
        createPracticeDatabase(site.databaseFile(QStringLiteral("DB3")), {false, false});
        Database db(site.databaseFile(QStringLiteral("DB3")));
        for (const auto &[code, description] :
             QList<QPair<QString, QString>>{{"FAM", "Family Law"}, {"CONV", "Conveyancing"}})
            db.insert(QStringLiteral("MatterTypes"), {mt, desc}, {code, description});
        // The type is LETTER here and letter in the template below, so the two match only when
        // case is ignored.
        insertTexts(db, QStringLiteral("dcTypes"), QStringLiteral("TYPE"), {"LETTER", "Memo"});
        fillDatabase(db, site, QStringLiteral("DB3"),
                     {{"letter", "Standard Letter", "CONV", "\\DB3\\2022\\11\\Templates\\1.doc", "doc", 1, 0, 0}},
                     {{1, "Client Name", "Contacts", "Client", "FULL_NAME"}}, false);
    }
    return site;
}

// Writes a Data folder with one matter type, PROB. Its CSV files and documents belong together by
// key and path, so a template changed in one place has to change in the others. Existing files of
// the same names are replaced.
void writeSamplePackage(const QString &programFolder)
{
    const QString data = programFolder + QStringLiteral("/Data");
    const QString docs = data + QStringLiteral("/Templates/PROB");
    writeFile(data + QStringLiteral("/MattType.txt"), crlfText({QStringLiteral("PROB"), QStringLiteral("Probate")}));

    struct Row {
        int key;
        QString type, name, extension;
        int merge, general, txMerge;
    };
    // The keys 101 to 104 are the package's own numbers, to which the merge field lines refer;
    // they are not the IDSEQs of a database.
    const QList<Row> rows{{101, "Letter", "Letter to Executor", "doc", 1, 0, 0},
                          {102, "Court Form", "Application for Probate", "doc", 1, 0, 0},
                          {103, "Letter", "Letter to Client", "doc", 1, 0, 0},
                          {104, "Estate Schedule", "Schedule of Assets", "xls", 0, 1, 1}};
    QStringList templateLines;
    for (const Row &r : rows) {
        // Has to name the same file that is written below under docs, here with backslashes and
        // counted from the package's program folder.
        const QString path = QStringLiteral("\\Data\\Templates\\PROB\\%1.%2").arg(r.name, r.extension);
        // The key fills both places marked %1. Row 101 becomes "101","Letter","Letter to
        // Executor","1","0",,"PROB", then path, "doc","101","0","0". Each further arg call
        // searches the text with the earlier values already in it, so a type or name must not
        // contain a percent sign followed by a digit.
        templateLines << QStringLiteral(
                             "\"%1\",\"%2\",\"%3\",\"%4\",\"%5\",,\"PROB\",\"%6\",\"%7\",\"%1\",\"0\",\"%8\"")
                             .arg(r.key)
                             .arg(r.type, r.name)
                             .arg(r.merge)
                             .arg(r.general)
                             .arg(path, r.extension)
                             .arg(r.txMerge);
        writeFile(docs + QLatin1Char('/') + r.name + QLatin1Char('.') + r.extension,
                  QByteArray("{\\rtf1\\ansi ") + toCp1252(r.name) + " - sample package document\\par}\r\n");
    }
    writeFile(data + QStringLiteral("/dcTemplates.csv"), crlfText(templateLines));
    // The first and last value of each line repeat the template's key, and an unquoted gap is an
    // empty value. A line whose key is not among the rows above would have no template.
    writeFile(data + QStringLiteral("/dcTemplateMergeFields.csv"),
              crlfText({"\"101\",\"Executor Name\",\"Contacts\",\"Executor\",\"FULL_NAME\",,\"101\"",
                        "\"101\",\"Deceased Name\",\"Matter\",,\"DECEASED\",,\"101\"",
                        "\"102\",\"Deceased Name\",\"Matter\",,\"DECEASED\",,\"102\"",
                        "\"102\",\"Date of Death\",\"Matter\",,\"DATE_OF_DEATH\",,\"102\"",
                        "\"103\",\"Client's Name\",\"Contacts\",\"Client\",\"FULL_NAME\",,\"103\"",
                        "\"104\",\"Estate Value\",\"Matter\",,\"ESTATE_VALUE\",,\"104\""}));

    QStringList udf{QStringLiteral("Probate UDF"), QStringLiteral("Deceased"), QStringLiteral("Date of Death"),
                    QStringLiteral("Executor")};
    // Pads the row to the full column count, so that the header and the value line have equally
    // many fields and index 51 exists.
    while (udf.size() < udfTemplateColumns().size())
        udf << QString();
    udf[51] = QStringLiteral("Estate");
    // The values are joined without quotes, so none of them may contain a comma, a quote or a line
    // break.
    writeFile(data + QStringLiteral("/MatterUDFTemplate.csv"),
              crlfText({udfTemplateHeaderNames().join(QLatin1Char(',')), udf.join(QLatin1Char(','))}));

    QStringList calc{QStringLiteral("Probate Calc"), QStringLiteral("Gross estate")};
    while (calc.size() < calcTemplateColumns().size())
        calc << QString();
    calc[21] = QStringLiteral("0");
    calc[81] = QStringLiteral("Net estate");
    calc[163] = QStringLiteral("Estate");
    // The header is joined with a comma and a blank, the values with a comma alone, so a reader
    // has to trim the header names to match them.
    writeFile(data + QStringLiteral("/MatterCalcTemplate.csv"),
              crlfText({calcTemplateColumns().join(QStringLiteral(", ")), calc.join(QLatin1Char(','))}));

    // The first line is the column header, not a type. Letter is also a type in DB1, while Estate
    // Schedule and Will are not.
    writeFile(data + QStringLiteral("/dcTypes.csv"),
              crlfText({QStringLiteral("TYPE"), QStringLiteral("Letter"), QStringLiteral("Estate Schedule"),
                        QStringLiteral("Will")}));
}

} // namespace demo
