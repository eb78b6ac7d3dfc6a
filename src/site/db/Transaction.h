#pragma once

#include "site/db/Connection.h"

// A transaction for a scope: rolled back unless committed. Inside another
// transaction it is a savepoint, undone alone or kept with the outer one.
class Transaction {
public:
    explicit Transaction(Connection &connection) : m_connection(connection) { m_connection.beginTransaction(); }
    ~Transaction()
    {
        if (!m_committed)
            m_connection.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_connection.commit();
        m_committed = true;
    }

private:
    Connection &m_connection;
    bool m_committed = false;
};
