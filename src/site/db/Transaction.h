#pragma once

#include "Connection.h"

// A transaction for a scope: rolled back unless committed. Inside another
// transaction it is a savepoint, undone alone or kept with the outer one.
class Transaction {
public:
    explicit Transaction(Connection &connection) : m_connection(connection) { m_connection.BeginTransaction(); }
    ~Transaction()
    {
        if (!m_committed)
            m_connection.Rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void Commit()
    {
        m_connection.Commit();
        m_committed = true;
    }

private:
    Connection &m_connection;
    bool m_committed = false;
};
