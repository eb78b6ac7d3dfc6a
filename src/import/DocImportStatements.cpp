/*
 * Builds the SQL text that moves staged templates into the installed tables; nothing is run here,
 * so the caller must keep the order. A template takes two batches: insertTemplate adds its row and
 * yields the new number, then completeTemplate uses that number for the path, merge fields and
 * profile links. Between them, _DOCIMPTEMP_ProfTemplates holds the links of a replaced template,
 * so both calls need the same hasNodeId. The remaining statements look up installed templates or
 * tidy matter types, merge markers and template types.
 */
#include "import/DocImportStatements.h"

#include "data/PackageSchema.h"
#include "site/db/Dialect.h"
#include "site/lib_General.h"

namespace DocImportStatements {
namespace {

// Without a matter type the name matches in every matter type. Name Will and type FAM give NAME =
// 'Will' AND MATT_TYPE = 'FAM'.
QString condition(const TemplateScope &scope)
{
    QString text = QStringLiteral("NAME = ") + QuotedStr(scope.name);
    if (scope.matterType)
        text += QStringLiteral(" AND MATT_TYPE = ") + QuotedStr(*scope.matterType);
    return text;
}

// The ORDER BY makes the single row the lowest IDSEQ; without it the server could return any
// match.
QString firstIdSelect(const Dialect &dialect, const TemplateScope &scope)
{
    return dialect.selectTop1(QStringLiteral("IDSEQ"), QStringLiteral("FROM dcTemplates WHERE ") + condition(scope) +
                                                           QStringLiteral(" ORDER BY IDSEQ"));
}

} // namespace

// DOC_TEMP is also the key by which insertTemplate and completeTemplate find a template's staged
// rows.
QString stagedTemplates()
{
    return QStringLiteral("SELECT * FROM _DOCIMPTEMP_dcTemplates ORDER BY DOC_TEMP");
}

// Needs at least one name, since an empty list would leave IN () with nothing inside. A and B give
// IN ('A', 'B').
QString templateNamesAmong(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QuotedStr(name);
    return QStringLiteral("SELECT NAME FROM dcTemplates WHERE NAME IN (") + quoted.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// The matter type only marks rows through SAME_TYPE and filters nothing out. The results must be
// read in the order they are appended.
QString findTemplates(const QString &name, const QString &matterType, bool related)
{
    const QString named = condition({name, std::nullopt});
    QString text = QStringLiteral("SELECT *, CASE WHEN MATT_TYPE = ") + QuotedStr(matterType) +
                   QStringLiteral(" THEN 1 ELSE 0 END AS SAME_TYPE FROM dcTemplates WHERE ") + named;
    if (related) {
        const QString ids = QStringLiteral(" IN (SELECT IDSEQ FROM dcTemplates WHERE ") + named + QLatin1Char(')');
        text += QStringLiteral(";\nSELECT * FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ") + ids +
                QStringLiteral(";\nSELECT * FROM ProfTemplates WHERE IDSEQ") + ids;
    }
    return text;
}

QString saveProfileLinks(const Dialect &dialect, const TemplateScope &scope, bool hasNodeId)
{
    const QString columns =
        hasNodeId ? QStringLiteral("PROF_TYPE, IDSEQ, NODE_ID") : QStringLiteral("PROF_TYPE, IDSEQ");
    // Both values go into one arg call, so a %1 inside a template name is not taken for a
    // placeholder.
    return QStringLiteral("INSERT INTO _DOCIMPTEMP_ProfTemplates (%1) SELECT %1 FROM ProfTemplates WHERE IDSEQ IN (%2)")
        .arg(columns, firstIdSelect(dialect, scope));
}

// Finds its rows through dcTemplates, so it must run before deleteTemplates; afterwards the
// subselect would match no template.
QString deleteMergeFields(const Dialect &dialect, const TemplateScope &scope)
{
    return dialect.deleteFrom() +
           QStringLiteral("dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE ") +
           condition(scope) + QLatin1Char(')');
}

QString deleteTemplates(const Dialect &dialect, const TemplateScope &scope)
{
    return dialect.deleteFrom() + QStringLiteral("dcTemplates WHERE ") + condition(scope);
}

BoundStatement insertTemplate(const Dialect &dialect, const std::optional<TemplateScope> &replace, int docTemp,
                              bool hasFamlawFlag, bool hasNodeId)
{
    using namespace TemplateRow;
    QStringList statements;
    // The links are saved before the deletes because firstIdSelect needs the old template row to
    // still exist.
    if (replace) {
        // Only the links of the template being replaced stay set aside, so
        // the carry needs no condition and the table never grows.
        statements << dialect.deleteFrom() + QStringLiteral("_DOCIMPTEMP_ProfTemplates")
                   << saveProfileLinks(dialect, *replace, hasNodeId) << deleteMergeFields(dialect, *replace)
                   << deleteTemplates(dialect, *replace);
    }
    // DOC_PATH follows once the new number is known; the number and MERGE_ID
    // are the practice database's own.
    const PackageFileDef &file = templateListFile();
    // One list serves both INSERT and SELECT, so each staged column lands in its namesake.
    const QString columns =
        hasFamlawFlag
            ? file.bracketedColumns({Type, Name, Merge, General, MatterType, DocExtension, FamlawFlag, TxMerge})
            : file.bracketedColumns({Type, Name, Merge, General, MatterType, DocExtension, TxMerge});
    statements << dialect.withNewIdentity(
        QStringLiteral("INSERT INTO dcTemplates (%1)SELECT %1 FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = :docTemp")
            .arg(columns));
    return {statements.join(QStringLiteral(";\n")), {{QStringLiteral(":docTemp"), docTemp}}};
}

// With newId 57 and docTemp 3, merge fields staged under 3 are inserted under 57.
BoundStatement completeTemplate(int newId, int docTemp, const QString &docPath, bool carryLinks, bool hasNodeId,
                                bool readBack)
{
    QStringList statements{
        QStringLiteral("UPDATE dcTemplates SET DOC_PATH = :docPath WHERE IDSEQ = :id"),
        QStringLiteral("INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, "
                       "FIELD_NAME, AND_OR)SELECT :id, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR "
                       "FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE dcTemplates_IDSEQ = :docTemp")};
    // Copies every row set aside, with no condition, so carryLinks belongs only after an
    // insertTemplate with replace; without one, that table is not emptied and may hold another
    // template's links.
    if (carryLinks) {
        statements << (hasNodeId ? QStringLiteral("INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT "
                                                  "PROF_TYPE, :id, NODE_ID FROM _DOCIMPTEMP_ProfTemplates")
                                 : QStringLiteral("INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, :id "
                                                  "FROM _DOCIMPTEMP_ProfTemplates"));
    }
    // Comes last so that the row already shows the new DOC_PATH.
    if (readBack)
        statements << QStringLiteral("SELECT * FROM dcTemplates WHERE IDSEQ = :id");
    return {
        statements.join(QStringLiteral(";\n")),
        {{QStringLiteral(":id"), newId}, {QStringLiteral(":docTemp"), docTemp}, {QStringLiteral(":docPath"), docPath}}};
}

// A code already present is left alone, along with its stored description.
QString ensureMatterType(const QString &code, const QString &description)
{
    // No column list: MatterTypes has exactly these two, in this order.
    return QStringLiteral("INSERT INTO MatterTypes SELECT %1, %2 WHERE NOT EXISTS "
                          "(SELECT * FROM MatterTypes WHERE Matt_Type = %1)")
        .arg(QuotedStr(code), QuotedStr(description));
}

// Gives no row once ensureMatterType has added the code, so ask first.
QString newMatterType(const QString &code)
{
    return QStringLiteral("SELECT %1 AS Matt_Type WHERE NOT EXISTS (SELECT * FROM MatterTypes WHERE Matt_Type = %1)")
        .arg(QuotedStr(code));
}

QString clearMergeMarkers()
{
    return QStringLiteral("UPDATE dcTemplateMergeFields SET merge_temp = NULL WHERE merge_temp is not null");
}

// Must be read before clearMergeMarkers, which leaves no row matching this condition.
QString markedMergeFields()
{
    return QStringLiteral("SELECT * FROM dcTemplateMergeFields WHERE merge_temp is not null");
}

// The outer WHERE spares templates whose type is not in dcTypes; without it their subselect would
// set TYPE to NULL.
QString alignTemplateTypes()
{
    // MIN picks one spelling when dcTypes holds a type twice in different case.
    return QStringLiteral("UPDATE dcTemplates SET TYPE = (SELECT MIN(dcTypes.TYPE) FROM dcTypes "
                          "WHERE dcTypes.TYPE = dcTemplates.TYPE) WHERE TYPE IN (SELECT TYPE FROM dcTypes)");
}

// Rows whose TYPE already equals ALIGNED are listed too, so a caller wanting real changes must
// compare the two.
QString typesToAlign()
{
    return QStringLiteral("SELECT IDSEQ, TYPE, (SELECT MIN(dcTypes.TYPE) FROM dcTypes WHERE dcTypes.TYPE = "
                          "dcTemplates.TYPE) AS ALIGNED FROM dcTemplates WHERE TYPE IN (SELECT TYPE FROM dcTypes)");
}

} // namespace DocImportStatements
