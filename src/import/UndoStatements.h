#pragma once

#include "site/db/Query.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Dialect;

// The statements of the undo. Names of tables and columns come from the
// program's own lists or, for the columns of a row put back, from the
// database as it was read, always in brackets; values are bound or quoted.
namespace UndoStatements {

// An insert of rowCount rows of the named columns, bound to :v0, :v1, … row
// after row; the identity column of dcTemplates takes the value given.
QString insertRows(const Dialect &dialect, const QString &table, const QStringList &columns, int rowCount);
QString templatesWithIds(const QList<int> &ids);
QString deleteTemplate(const Dialect &dialect, int id);
QString deleteMergeFieldsOf(const Dialect &dialect, int id);
QString deleteProfileLinksOf(const Dialect &dialect, int id);
// Bound to :type.
QString restoreTemplateType(int id);
QString rowByKey(const QString &table, const QString &keyColumn, const QString &key);
QString deleteByKey(const Dialect &dialect, const QString &table, const QString &keyColumn, const QString &key);
// The IDSEQ of every template a name row serves.
QString usersOf(const QString &usersTable, const QString &idColumn, const QString &column, const QString &value);

// Gives the merge field of the row, whose marker the install cleared, its
// marker again.
BoundStatement restoreMarker(const QVariantMap &row);

} // namespace UndoStatements
