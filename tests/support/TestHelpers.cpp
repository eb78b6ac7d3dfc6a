/*
 * Small helpers shared by the tests: readable failure output, file reading, expected message text,
 * scoped environment variables and a search through SQL batches.
 */
#include "TestHelpers.h"

#include "site/db/Query.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QtGlobal>
#include <algorithm>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString backupLine(const QString &folder)
{
    // The undo name is the last part of the path: "/b/x1" gives x1, while a trailing "/" would
    // give an empty name.
    return QStringLiteral("\rBackup of the replaced templates: %1 (to undo this install: tandrix-importer undo %2)")
        .arg(QDir::toNativeSeparators(folder), QFileInfo(folder).fileName());
}

ScopedEnvironment::ScopedEnvironment(const char *name, const QByteArray &value)
    : m_name(name),
      m_wasSet(qEnvironmentVariableIsSet(name)),
      m_was(qgetenv(name))
{
    // Null, not empty: an empty but non-null value sets the variable to an empty text.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        qputenv(m_name, m_was);
    else
        qunsetenv(m_name);
}

bool sendsStatement(const QString &batch, const QString &start)
{
    // Split first, so a statement in the middle of a batch is found too.
    const QStringList statements = splitBatch(batch);
    return std::any_of(statements.cbegin(), statements.cend(),
                       [&](const QString &statement) { return statement.startsWith(start); });
}
