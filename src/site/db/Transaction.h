#pragma once

#include "site/Errors.h"
#include "site/db/Connection.h"

// A transaction for a scope: rolled back unless committed. Inside another
// transaction it is a savepoint, undone alone or kept with the outer one. It
// acts only on the level it opened, never on one begun after a failure ended
// it.
class Transaction {
public:
    explicit Transaction(Connection &connection) : m_connection(connection), m_level(connection.beginTransaction()) {}
    // Quiet: it may run while an error unwinds, and a rollback that fails
    // still closes the level. Where that failure matters, call rollback().
    ~Transaction()
    {
        try {
            rollback();
        } catch (const Error &) {
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_connection.commit(m_level);
        m_ended = true;
    }
    // Raises when the outermost transaction cannot be rolled back.
    void rollback()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_connection.rollback(m_level);
    }

private:
    Connection &m_connection;
    const Connection::Level m_level;
    bool m_ended = false;
};
