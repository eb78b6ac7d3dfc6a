/*
 * Keeps the rows of a select in memory and holds at most one unsaved tick over them. load() fills
 * the rows and drops any edit, so both of its callers post first. setData() records the edit, and
 * post() turns it into one UPDATE and then copies the value into the row. data() reads ticks
 * through checkedOf(), so a view sees the unsaved one at once.
 */
#include "export/TemplateSelectorModel.h"

#include "data/ExportStatements.h"

TemplateSelectorModel::TemplateSelectorModel(Connection &connection, QObject *parent)
    : QAbstractTableModel(parent),
      m_connection(connection),
      m_query(connection)
{}

void TemplateSelectorModel::Open(const QString &statement)
{
    post();
    m_query.setSQL(statement);
    load();
}

void TemplateSelectorModel::Refresh()
{
    post();
    load();
}

void TemplateSelectorModel::load()
{
    beginResetModel();
    // Stays false until the whole read has succeeded, so after a failed read setAllTicks() does
    // not call Refresh().
    m_open = false;
    m_rows.clear();
    m_edit.reset();
    m_current = 0;
    try {
        m_query.Open();
        for (m_query.First(); !m_query.Eof(); m_query.Next()) {
            m_rows.push_back({m_query.FieldByName(QStringLiteral("IDSEQ")).asInteger(),
                              m_query.FieldByName(QStringLiteral("NAME")).asString(),
                              m_query.FieldByName(QStringLiteral("CHECKED")).asInteger()});
        }
    } catch (...) {
        // A half-read list is dropped, and the reset is closed before the error goes on, since
        // attached views wait for endResetModel().
        m_rows.clear();
        endResetModel();
        throw;
    }
    m_open = true;
    endResetModel();
    emit currentRowMoved(m_current);
}

void TemplateSelectorModel::post()
{
    if (!m_edit)
        return;
    Row &row = m_rows.at(size_t(m_edit->row));
    Query update(m_connection);
    update.setSQL(ExportStatements::tickUpdate());
    update.execBound({{QStringLiteral(":CHECKED"), m_edit->checked}, {QStringLiteral(":OLD_IDSEQ"), row.idseq}});
    // Reached only when the update did not throw; after a failure the tick stays pending and the
    // next post() tries again.
    row.checked = m_edit->checked;
    m_edit.reset();
}

void TemplateSelectorModel::setCurrentRow(int row)
{
    if (row == m_current)
        return;
    // Posted before m_current changes, so a failed update leaves the current row where the edit
    // is.
    post();
    m_current = row;
}

int TemplateSelectorModel::checkedOf(int row) const
{
    return m_edit && m_edit->row == row ? m_edit->checked : m_rows.at(size_t(row)).checked;
}

int TemplateSelectorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TemplateSelectorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TemplateSelectorModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // A stored value other than 1 shows as unticked.
    if (index.column() == TickColumn && role == Qt::CheckStateRole)
        return checkedOf(index.row()) == 1 ? Qt::Checked : Qt::Unchecked;
    if (index.column() == NameColumn && role == Qt::DisplayRole)
        return m_rows.at(size_t(index.row())).name;
    return {};
}

QVariant TemplateSelectorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? QStringLiteral("Template Name") : QString();
}

Qt::ItemFlags TemplateSelectorModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == TickColumn ? flags | Qt::ItemIsUserCheckable : flags;
}

bool TemplateSelectorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != TickColumn ||
        role != Qt::CheckStateRole)
        return false;
    // One row is edited at a time: another row's tick must be posted first,
    // which moving the current row does.
    if (m_edit && m_edit->row != index.row())
        return false;
    m_current = index.row();
    // Qt::Checked is 2, so it is stored as 1 and any other state as 0. Ticking and then unticking
    // row 3 before a post leaves {3, 0}, which costs one update.
    m_edit = PendingTick{index.row(), value.toInt() == Qt::Checked ? 1 : 0};
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}
