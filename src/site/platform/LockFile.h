#pragma once

#include "site/db/DatabaseLock.h"

#include <QString>
#include <memory>

// The lock file at path, locked for the lock's lifetime; the file side of
// lockSqliteDatabase, which says what the errors mean.
std::unique_ptr<DatabaseLock> lockFile(const QString &path, const QString &databaseName);
