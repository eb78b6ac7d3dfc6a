#include "site/db/Query.h"

#include "site/Errors.h"
#include "site/db/Connection.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

void bindAll(QSqlQuery &q, const QVariantMap &values)
{
    // A name the statement does not hold is passed over.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(it.key(), it.value());
}

// A batch may mix bound statements with statements of their own text; only
// the former run often enough to be worth keeping prepared.
bool holdsMarker(const QString &statement, const QVariantMap &values)
{
    return std::any_of(values.keyBegin(), values.keyEnd(),
                       [&](const QString &name) { return statement.contains(name); });
}

} // namespace

QString Field::asString() const
{
    return m_value.isNull() ? QString() : m_value.toString();
}

// NULL gives 0, but other text that is no whole int throws: "4294967297" is refused where a
// wrapping conversion would give 1, and so are "3.5" and an empty text that is not NULL.
int Field::asInteger() const
{
    if (m_value.isNull())
        return 0;
    // Through the text: QVariant's own conversion wraps a value beyond int
    // silently into another number, which could name another row.
    bool ok = false;
    const int result = m_value.toString().toInt(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(m_value.toString()));
    return result;
}

// Walks the text once, tracking which kind of quote or comment it is in; a semicolon cuts only in
// the Plain state. "A; SELECT ';'" gives "A" and "SELECT ';'".
QStringList splitBatch(const QString &batch)
{
    QStringList statements;
    const auto take = [&](int from, int to) {
        // The range excludes its end, so the semicolon itself is dropped. Blank pieces are
        // skipped, which lets a batch end in a semicolon without producing an empty statement.
        const QString statement = batch.mid(from, to - from).trimmed();
        if (!statement.isEmpty())
            statements << statement;
    };
    if (!batch.contains(QLatin1Char(';'))) {
        take(0, int(batch.size()));
        return statements;
    }
    enum { Plain, Single, Double, Bracket, LineComment, BlockComment } state = Plain;
    int start = 0;
    const int size = int(batch.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = batch.at(i);
        const QChar next = i + 1 < size ? batch.at(i + 1) : QChar();
        switch (state) {
        case Plain:
            if (c == QLatin1Char(';')) {
                take(start, i);
                start = i + 1;
            } else if (c == QLatin1Char('\'')) {
                state = Single;
            } else if (c == QLatin1Char('"')) {
                state = Double;
            } else if (c == QLatin1Char('[')) {
                state = Bracket;
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                state = LineComment;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = BlockComment;
                ++i;
            }
            break;
        case Single:
            if (c == QLatin1Char('\''))
                state = Plain; // a doubled quote re-enters on the next character
            break;
        case Double:
            if (c == QLatin1Char('"'))
                state = Plain;
            break;
        case Bracket:
            if (c == QLatin1Char(']'))
                state = Plain;
            break;
        case LineComment:
            if (c == QLatin1Char('\n'))
                state = Plain;
            break;
        case BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = Plain;
                ++i;
            }
            break;
        }
    }
    // The last statement needs no semicolon; whatever follows the final cut is taken here.
    take(start, size);
    return statements;
}

// The query registers its own address and takes it back in the destructor, so the connection must
// outlive it.
Query::Query(Connection &connection) : m_connection(connection)
{
    m_connection.attach(this);
}

Query::~Query()
{
    m_connection.detach(this);
}

void Query::setSQL(const QString &sql)
{
    Close();
    m_sql = sql;
}

// The SQL text survives, so the same query can be opened again.
void Query::Close()
{
    m_active = false;
    m_results.clear();
    m_fields.clear();
    m_rows.clear();
    m_current = 0;
    m_row = 0;
}

// Puts the current rows back into their slot, then takes the chosen ones out. The index must lie
// between 0 and resultCount() - 1. Choosing the current result again keeps the row position, while
// a real change starts at row 0.
void Query::useResult(int index)
{
    if (index == m_current)
        return;
    // The rows move rather than copy: a result can be large.
    std::swap(m_results.at(size_t(m_current)).fields, m_fields);
    std::swap(m_results.at(size_t(m_current)).rows, m_rows);
    std::swap(m_results.at(size_t(index)).fields, m_fields);
    std::swap(m_results.at(size_t(index)).rows, m_rows);
    m_current = index;
    m_row = 0;
}

void Query::Open()
{
    open(nullptr);
}

void Query::Open(const QVariantMap &values)
{
    open(&values);
}

void Query::open(const QVariantMap *values)
{
    Close();
    const bool sqlServer = m_connection.dialect().isSqlServer();
    const QStringList statements = sqlServer ? QStringList{m_sql} : splitBatch(m_sql);
    try {
        m_connection.beforeStatement(m_sql, int(statements.size()));
        run(statements, sqlServer, values);
    } catch (const Error &failure) {
        Close();
        m_connection.checkTransactionAfter(failure);
        throw;
    } catch (...) {
        Close();
        throw;
    }
    m_active = true;
}

void Query::execBound(const QVariantMap &values)
{
    open(&values);
    Close();
}

void Query::run(const QStringList &statements, bool sqlServer, const QVariantMap *values)
{
    QSqlDatabase db = m_connection.database();
    for (const QString &statement : statements) {
        if (values && !sqlServer && holdsMarker(statement, *values)) {
            QSqlQuery &q = m_connection.prepared(statement);
            // Reset for its next run, and no lock held meanwhile.
            const auto finish = qScopeGuard([&q] { q.finish(); });
            bindAll(q, *values);
            if (!q.exec())
                throw DataAccessError(errorText(q.lastError()));
            readResults(q, sqlServer);
            continue;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The server takes the whole batch, its values bound.
        const bool bound = values && sqlServer;
        if (bound) {
            if (!q.prepare(statement))
                throw DataAccessError(errorText(q.lastError()));
            bindAll(q, *values);
        }
        if (!(bound ? q.exec() : q.exec(statement)))
            throw DataAccessError(errorText(q.lastError()));
        readResults(q, sqlServer);
    }
    // The first result is the current one; its slot holds nothing while it is.
    if (!m_results.empty()) {
        std::swap(m_results.front().fields, m_fields);
        std::swap(m_results.front().rows, m_rows);
    }
}

void Query::readResults(QSqlQuery &q, bool sqlServer)
{
    do {
        if (q.isSelect()) {
            Result result;
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i)
                result.fields << record.fieldName(i);
            while (q.next()) {
                std::vector<QVariant> row(size_t(record.count()));
                for (int i = 0; i < record.count(); ++i)
                    row[size_t(i)] = q.value(i);
                result.rows.push_back(std::move(row));
            }
            if (q.lastError().isValid())
                throw DataAccessError(errorText(q.lastError()));
            m_results.push_back(std::move(result));
        }
    } while (sqlServer && q.nextResult());
    if (q.lastError().isValid())
        throw DataAccessError(errorText(q.lastError()));
}

// The first column that matches wins, whatever the case of the name. An unknown name throws even
// when there are no rows, while a known one past the last row reads as NULL.
Field Query::FieldByName(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return fieldAt(i);
    }
    throw DataAccessError(QStringLiteral("Field '%1' not found").arg(name));
}

Field Query::fieldAt(int column) const
{
    return Eof() ? Field() : valueAt(m_row, column);
}

// Ignores the current row. An index out of range raises std::out_of_range, not one of the
// program's own errors.
Field Query::valueAt(int row, int column) const
{
    return Field(m_rows.at(size_t(row)).at(size_t(column)));
}

// The map orders by name, not by column, and of two columns with the same name the later value
// remains. rowStrings keeps both, in column order.
QVariantMap Query::rowValues(int row) const
{
    QVariantMap values;
    const std::vector<QVariant> &record = m_rows.at(size_t(row));
    for (size_t i = 0; i < record.size(); ++i)
        values.insert(m_fields.at(int(i)), record.at(i));
    return values;
}

QStringList Query::rowStrings(int row) const
{
    QStringList values;
    for (const QVariant &value : m_rows.at(size_t(row)))
        values << Field(value).asString();
    return values;
}
