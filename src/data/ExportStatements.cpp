#include "data/ExportStatements.h"

#include "data/PackageSchema.h"
#include "site/db/Dialect.h"
#include "site/lib_General.h"

// Values are concatenated, never passed through arg(): a code or a name
// holding "%1" must stay as it is.
namespace ExportStatements {
namespace {

QString notDeleted(const Dialect &dialect)
{
    // A null DELETED_TEMPLATE counts as not deleted; compared directly with 0 it would drop the
    // row, since null equals nothing in SQL.
    return dialect.nullAsZero(QStringLiteral("DELETED_TEMPLATE")) + QStringLiteral(" = 0");
}

// The ticked templates of the matter type that are not deleted.
QString exportedTemplates(const Dialect &dialect, const QString &code)
{
    return QStringLiteral("CHECKED = 1 AND Matt_Type = ") + QuotedStr(code) + QStringLiteral(" AND ") +
           notDeleted(dialect);
}

// The templates numbered firstId to lastId: the export reads a block at a time.
QString idBlock(int firstId, int lastId)
{
    return QStringLiteral(" AND IDSEQ BETWEEN ") + QString::number(firstId) + QStringLiteral(" AND ") +
           QString::number(lastId);
}

// The rows of dcTemplateMergeFields.csv, in file order.
QString mergeFieldRows()
{
    // Ends in an open condition: mergeFieldList appends "IN (...)" and mergeFieldLookup "= " with
    // a number.
    return QStringLiteral("SELECT ") + mergeFieldListFile().columnNames().join(QStringLiteral(", ")) +
           QStringLiteral(" FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ ");
}

// txMerge is SQL text inserted as it stands and has to yield a column called TX_MERGE.
QString templateColumns(const Dialect &dialect, const QString &code, bool hasFamlawFlag, const QString &txMerge)
{
    const QString plus = QLatin1Char(' ') + dialect.concat() + QLatin1Char(' ');
    // Without the column a constant 0 takes its place under the same name, so the result keeps its
    // shape and the statement names no absent column.
    const QString famlaw = hasFamlawFlag ? dialect.isNull() + QStringLiteral("(FAMLAW_FLAG,0) ") : QStringLiteral("0 ");
    // The server puts the package path together: code CONV, name "Will/2" and extension "doc" give
    // \Data\Templates\CONV\Will_2.doc. MERGE is an SQL keyword, hence its brackets.
    return QStringLiteral("SELECT IDSEQ, TYPE, NAME, [MERGE], GENERAL, MERGE_ID, MATT_TYPE, '\\Data\\Templates\\") +
           DoubleQuotes(code) + QStringLiteral("\\'") + plus +
           QStringLiteral(
               "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(NAME,'/','_'),'\\','_'),'?','_'),'*','_'),'!','_')") +
           plus + QStringLiteral("'.'") + plus +
           QStringLiteral("DOC_EXTENSION AS DOC_PATH, DOC_EXTENSION, doc_temp, ") + famlaw +
           QStringLiteral("AS FAMLAW_FLAG, ") + txMerge + QStringLiteral(" FROM dcTemplates");
}

} // namespace

QString allTicksUpdate(bool checked)
{
    return checked ? QStringLiteral("UPDATE dcTemplates SET CHECKED = 1")
                   : QStringLiteral("UPDATE dcTemplates SET CHECKED = 0");
}

QString findMatterType(const QString &code)
{
    return QStringLiteral("SELECT * FROM MatterTypes WHERE MATT_TYPE = ") + QuotedStr(code);
}

QString templateSelector(const Dialect &dialect, const QString &code)
{
    return QStringLiteral("SELECT IDSEQ, Name, CHECKED FROM ") + dialect.noLock(QStringLiteral("dcTemplates")) +
           QStringLiteral(" WHERE ") + notDeleted(dialect) + QStringLiteral(" AND Matt_Type = ") + QuotedStr(code);
}

QString setTemplateKeys(const Dialect &dialect, const QString &code)
{
    // Ticked or not, each template gets its key, so one ticked afterwards already has it.
    return QStringLiteral("UPDATE dcTemplates SET doc_Temp = IDSEQ WHERE ") + notDeleted(dialect) +
           QStringLiteral(" AND Matt_Type = ") + QuotedStr(code);
}

QString setMergeFieldKeys(const QString &code)
{
    // Fields of deleted templates are keyed too; mergeFieldList leaves them out later.
    return QStringLiteral("UPDATE dcTemplateMergeFields SET merge_temp = dcTemplates_IDSEQ WHERE dcTemplates_IDSEQ IN "
                          "(SELECT IDSEQ FROM dcTemplates WHERE Matt_Type = ") +
           QuotedStr(code) + QLatin1Char(')');
}

QString tickUpdate()
{
    return QStringLiteral("update dcTemplates set CHECKED=:CHECKED\r\nwhere \r\nIDSEQ=:OLD_IDSEQ\r\n\r\n");
}

QString findUdfTemplate(const QString &name)
{
    return QStringLiteral("SELECT * FROM MatterUDFTemplate WHERE UDF_NAME = ") + QuotedStr(name);
}

QString findCalcTemplate(const QString &type)
{
    return QStringLiteral("SELECT * FROM FileCalcLabel WHERE TYPE = ") + QuotedStr(type);
}

QString exportedTemplateIds(const Dialect &dialect, const QString &code)
{
    return QStringLiteral("SELECT IDSEQ FROM dcTemplates WHERE ") + exportedTemplates(dialect, code) +
           QStringLiteral(" ORDER BY IDSEQ");
}

QString templateList(const Dialect &dialect, const QString &code, bool hasFamlawFlag, int firstId, int lastId)
{
    return templateColumns(dialect, code, hasFamlawFlag,
                           dialect.isNull() + QStringLiteral("(TX_MERGE,0) AS TX_MERGE")) +
           QStringLiteral(" WHERE ") + exportedTemplates(dialect, code) + idBlock(firstId, lastId) +
           QStringLiteral(" ORDER BY IDSEQ");
}

QString templateLookup(const Dialect &dialect, const QString &code, bool hasFamlawFlag, int id)
{
    // Neither ticks nor deletion are looked at here. The code only shapes DOC_PATH and is not
    // compared with the row's own Matt_Type.
    return templateColumns(dialect, code, hasFamlawFlag, QStringLiteral("TX_MERGE")) +
           QStringLiteral(" WHERE IDSEQ = ") + QString::number(id);
}

QString mergeFieldList(const Dialect &dialect, const QString &code, int firstId, int lastId)
{
    return mergeFieldRows() + QStringLiteral("IN (SELECT IDSEQ FROM dcTemplates WHERE ") +
           exportedTemplates(dialect, code) + idBlock(firstId, lastId) + QLatin1Char(')');
}

QString templateDocuments(const Dialect &dialect, const QString &code, int firstId, int lastId)
{
    return QStringLiteral("SELECT IDSEQ, NAME, DOC_PATH FROM dctemplates WHERE ") + exportedTemplates(dialect, code) +
           idBlock(firstId, lastId) + QStringLiteral(" ORDER BY IDSEQ");
}

} // namespace ExportStatements
