#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

class Connection;
class QSqlQuery;

// A field value: NULL reads as "" and 0.
class Field {
public:
    explicit Field(QVariant value = {}) : m_value(std::move(value)) {}
    QString asString() const;
    int asInteger() const;
    bool isNull() const { return m_value.isNull(); }
    const QVariant &value() const { return m_value; }

private:
    QVariant m_value;
};

// A text with the values for its ":NAME" markers.
struct BoundStatement {
    QString text;
    QVariantMap values;
};

// A statement and its rows. The text is sent as one batch; its results with
// columns are all read when it opens, and the first becomes the query's rows.
class Query {
public:
    explicit Query(Connection &connection);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Replacing the text closes the query.
    void setSQL(const QString &sql);
    const QString &SQL() const { return m_sql; }

    void Open();
    // The same with the values bound to the text's ":NAME" markers. The
    // embedded engine keeps each statement that holds one prepared.
    void Open(const QVariantMap &values);
    // The text's results with columns, in order; the rows read are the
    // first's until useResult picks another. Open keeps them all.
    int resultCount() const { return int(m_results.size()); }
    void useResult(int index);
    // Open with values for a text that returns no rows, closed again.
    void execBound(const QVariantMap &values);
    void Close();
    bool Active() const { return m_active; }

    void First() { m_row = 0; }
    void Next()
    {
        if (m_row < RecordCount())
            ++m_row;
    }
    bool Eof() const { return m_row >= RecordCount(); }
    int RecordCount() const { return int(m_rows.size()); }

    Field FieldByName(const QString &name) const;
    int fieldCount() const { return int(m_fields.size()); }
    Field fieldAt(int column) const;
    Field valueAt(int row, int column) const;
    // Every value of a row, as asString reads it.
    QStringList rowStrings(int row) const;
    // Every value of a row as the engine gave it, by column name.
    QVariantMap rowValues(int row) const;

private:
    void open(const QVariantMap *values);
    void run(const QStringList &statements, bool sqlServer, const QVariantMap *values);
    void readResults(QSqlQuery &q, bool sqlServer);

    struct Result {
        QStringList fields;
        std::vector<std::vector<QVariant>> rows;
    };

    Connection &m_connection;
    QString m_sql;
    bool m_active = false;
    std::vector<Result> m_results;
    QStringList m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    int m_row = 0;
};

// Splits a batch for an engine that runs one statement at a time, at the
// semicolons that stand outside quotes, brackets and comments.
QStringList splitBatch(const QString &batch);
