#pragma once

#include "site/db/Query.h"

#include <QAbstractTableModel>
#include <optional>
#include <vector>

class Connection;

// The export window's template list: a tick column bound to CHECKED and the
// template NAME. Like a dataset it has a current row and edits one row at a
// time: a tick is pending until the row is posted (the current row moves on,
// or post() is called), and posting stores only CHECKED, through the modify
// statement, for the IDSEQ the row was read with.
class TemplateSelectorModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TickColumn, NameColumn, ColumnCount };

    explicit TemplateSelectorModel(Connection &connection, QObject *parent = nullptr);

    // Reads the rows of a statement giving IDSEQ, NAME and CHECKED.
    void Open(const QString &statement);
    bool isOpen() const { return m_open; }
    // Posts a pending tick, reads the rows again and moves to the first row.
    void Refresh();

    bool isEditing() const { return m_edit.has_value(); }
    void post();

    int currentRow() const { return m_current; }
    // Moving to another row posts the pending tick of the current one.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Ticking a row makes it the current row and leaves the tick pending.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The model moved its current row itself (a refresh); the view follows.
    void currentRowMoved(int row);

private:
    struct Row {
        int idseq = 0;
        QString name;
        int checked = 0;
    };
    struct PendingTick {
        int row = 0;
        int checked = 0;
    };

    void load();
    int checkedOf(int row) const;

    Connection &m_connection;
    Query m_query;
    bool m_open = false;
    std::vector<Row> m_rows;
    int m_current = 0;
    std::optional<PendingTick> m_edit;
};
