/*
 * Builds the SQL text with which an install is taken back and runs none of it; each function
 * depends only on its arguments, so no state is shared and no call order is enforced here. Integer
 * ids are written straight into the text, string keys go through QuotedStr, and row values are
 * left as named markers. The dialect supplies the opening of a delete and the wrapper for explicit
 * identity values. Only restoreMarker returns its values together with the text.
 */
#include "import/UndoStatements.h"

#include "site/db/Dialect.h"
#include "site/lib_General.h"

namespace UndoStatements {
namespace {

// Doubling the closing bracket keeps it part of the name: a]b becomes [a]]b].
QString bracketed(QString name)
{
    name.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

QString insertRows(const Dialect &dialect, const QString &table, const QStringList &columns, int rowCount)
{
    QStringList names;
    for (const QString &column : columns)
        names << bracketed(column);
    QStringList rows;
    for (int row = 0; row < rowCount; ++row) {
        QStringList markers;
        // Numbering runs on across rows: with three columns, row 1 gets :v3 to :v5, so values must
        // be bound as one flat list in column order.
        for (int i = 0; i < columns.size(); ++i)
            markers << QStringLiteral(":v%1").arg(row * columns.size() + i);
        rows << QLatin1Char('(') + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                               .arg(table, names.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
    return table == QLatin1String("dcTemplates") ? dialect.withIdentityInsert(table, insert) : insert;
}

// Needs at least one id, as an empty list would leave IN () behind.
QString templatesWithIds(const QList<int> &ids)
{
    QStringList numbers;
    for (const int id : ids)
        numbers << QString::number(id);
    return QStringLiteral("SELECT * FROM dcTemplates WHERE IDSEQ IN (%1)").arg(numbers.join(QStringLiteral(", ")));
}

QString deleteTemplate(const Dialect &dialect, int id)
{
    return dialect.deleteFrom() + QStringLiteral("dcTemplates WHERE IDSEQ = ") + QString::number(id);
}

QString deleteMergeFieldsOf(const Dialect &dialect, int id)
{
    return dialect.deleteFrom() + QStringLiteral("dcTemplateMergeFields WHERE dcTemplates_IDSEQ = ") +
           QString::number(id);
}

// A link holds the template's id in its own IDSEQ, whereas a merge field holds it in
// dcTemplates_IDSEQ.
QString deleteProfileLinksOf(const Dialect &dialect, int id)
{
    return dialect.deleteFrom() + QStringLiteral("ProfTemplates WHERE IDSEQ = ") + QString::number(id);
}

QString restoreTemplateType(int id)
{
    return QStringLiteral("UPDATE dcTemplates SET TYPE = :type WHERE IDSEQ = ") + QString::number(id);
}

QString rowByKey(const QString &table, const QString &keyColumn, const QString &key)
{
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = ") +
           QuotedStr(key);
}

QString deleteByKey(const Dialect &dialect, const QString &table, const QString &keyColumn, const QString &key)
{
    return dialect.deleteFrom() + table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = ") +
           QuotedStr(key);
}

QString usersOf(const QString &usersTable, const QString &idColumn, const QString &column, const QString &value)
{
    return QStringLiteral("SELECT ") + idColumn + QStringLiteral(" FROM ") + usersTable + QStringLiteral(" WHERE ") +
           column + QStringLiteral(" = ") + QuotedStr(value);
}

// The row is found by comparing all its other columns, and only while its marker is still null, so
// a marker set since then is not overwritten. The row must include merge_temp, or :marker gets no
// value.
BoundStatement restoreMarker(const QVariantMap &row)
{
    BoundStatement statement;
    QStringList conditions{QStringLiteral("merge_temp IS NULL")};
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(QLatin1String("merge_temp"), Qt::CaseInsensitive) == 0) {
            statement.values.insert(QStringLiteral(":marker"), it.value());
        } else if (it.value().isNull()) {
            // In SQL, "= NULL" matches no row, so null columns need their own test.
            conditions << bracketed(it.key()) + QStringLiteral(" IS NULL");
        } else {
            // The count includes :marker, so numbers can skip but never repeat: with merge_temp
            // second of three non-null columns, the markers are :v0, :marker and :v2.
            const QString marker = QStringLiteral(":v%1").arg(statement.values.size());
            conditions << bracketed(it.key()) + QStringLiteral(" = ") + marker;
            statement.values.insert(marker, it.value());
        }
    }
    statement.text = QStringLiteral("UPDATE dcTemplateMergeFields SET merge_temp = :marker WHERE ") +
                     conditions.join(QStringLiteral(" AND "));
    return statement;
}

} // namespace UndoStatements
