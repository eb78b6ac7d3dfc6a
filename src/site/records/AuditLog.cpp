/*
 * Writes the audit trail of a run as lines of JSON. auditedRun puts an AuditRun on the stack,
 * which enters itself in ctx.records.run; recordRow and noteOutcome find it there, so the steps of
 * the work need no reference to it. Rows and the closing line both start from the common fields of
 * line() and leave through write(), which masks the password and appends. The closing line carries
 * the counts gathered by the rows, so it has to come last.
 */
#include "site/records/AuditLog.h"

#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString operatingSystemUser()
{
#ifdef Q_OS_UNIX
    // The effective user counts, so a program started under another identity is logged as that
    // one. Without an entry in the user database the environment decides.
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
}

// ISO 8601 with the offset from UTC written out, also for UTC itself:
// 2026-03-04T09:30:00.000+11:00.
QString isoTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign is printed apart, so hours and minutes come from the absolute value: an offset of
    // -12600 seconds gives 210 minutes and prints as -03:30.
    const int minutes = qAbs(offset) / 60;
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", date.year(), date.month(), date.day(),
                             clock.hour(), clock.minute(), clock.second(), clock.msec(), offset < 0 ? '-' : '+',
                             minutes / 60, minutes % 60);
}

// Keeps the key in the line with a JSON null, so a reader can tell "none" from a text.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Searches texts at any depth of arrays and objects and stops at the first hit. Keys are not
// looked at, nor are numbers and booleans.
bool holdsSecret(const QJsonValue &value, const QString &secret)
{
    if (value.isString())
        return value.toString().contains(secret);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(),
                           [&](const QJsonValue &item) { return holdsSecret(item, secret); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(),
                           [&](const QJsonValue &item) { return holdsSecret(item, secret); });
    }
    return false;
}

// The password never reaches the log, not even inside a server's message.
// A very short one would blot out ordinary text instead, so it is left.
QJsonValue withoutSecret(const QJsonValue &value, const QString &secret)
{
    if (value.isString())
        return value.toString().replace(secret, QStringLiteral("***"));
    if (value.isArray()) {
        // Qt hands out a copy, so the changed array has to be returned; the caller's value stays
        // as it was.
        QJsonArray array = value.toArray();
        for (auto item = array.begin(); item != array.end(); ++item)
            *item = withoutSecret(*item, secret);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto item = object.begin(); item != object.end(); ++item)
            item.value() = withoutSecret(item.value(), secret);
        return object;
    }
    return value;
}

} // namespace

// The run in progress before this one is remembered before the body takes its place. Nothing is
// written here: the log gets its first line with the first row or with finish().
AuditRun::AuditRun(Context &ctx, QString operation)
    : m_ctx(ctx),
      m_outer(ctx.records.run),
      m_operation(std::move(operation)),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_start(ctx.records.now()),
      m_user(operatingSystemUser()),
      m_machine(QSysInfo::machineHostName())
{
    m_ctx.records.run = this;
}

// Puts the outer run back and writes nothing, so the owner must call finish() to get a closing
// line.
AuditRun::~AuditRun()
{
    m_ctx.records.run = m_outer;
}

QString AuditRun::logFile(const Context &ctx)
{
    return ctx.ownFolder(QStringLiteral("Logs")) + QDir::separator() + QStringLiteral("tandrix-importer.log");
}

QString AuditRun::writtenFile(const Context &ctx)
{
    // Logs may be a link to another disk: a failure names where the log really is.
    const QString named = logFile(ctx);
    const QString resolved = ctx.fs.resolvedPath(named);
    return resolved.isEmpty() ? named : QDir::toNativeSeparators(resolved);
}

// Time and database are read afresh for each line, while user, machine and id were fixed at the
// start. QJsonObject keeps its keys sorted, so the order here is not the order in the log.
QJsonObject AuditRun::line(const QString &kind) const
{
    return {{QStringLiteral("time"), isoTime(m_ctx.records.now())},
            {QStringLiteral("user"), m_user},
            {QStringLiteral("machine"), m_machine},
            {QStringLiteral("run"), m_id},
            {QStringLiteral("database"), m_ctx.CurrentDatabase},
            {QStringLiteral("operation"), m_operation},
            {QStringLiteral("record"), kind}};
}

void AuditRun::record(const AuditRow &row)
{
    // Counted before the write, so a row whose append fails still shows in the closing counts. A
    // new action starts from 0.
    ++m_counts[row.action];
    QJsonObject object = line(QStringLiteral("row"));
    object.insert(QStringLiteral("table"), row.table);
    object.insert(QStringLiteral("template"), row.name);
    object.insert(QStringLiteral("matterType"), orNull(row.matterType));
    object.insert(QStringLiteral("action"), row.action);
    QJsonArray oldIds;
    for (const int id : row.oldIds)
        oldIds.append(id);
    object.insert(QStringLiteral("oldIdseq"), oldIds);
    // The new id is present as null when there is none, whereas backup and reason below are left
    // out when empty.
    object.insert(QStringLiteral("newIdseq"), row.newId ? QJsonValue(*row.newId) : QJsonValue());
    object.insert(QStringLiteral("oldDocPath"), QJsonArray::fromStringList(row.oldPaths));
    object.insert(QStringLiteral("newDocPath"), orNull(row.newPath));
    if (!row.backupFolder.isEmpty())
        object.insert(QStringLiteral("backup"), row.backupFolder);
    if (!row.reason.isEmpty())
        object.insert(QStringLiteral("reason"), row.reason);
    write(object);
}

void AuditRun::setOutcome(const QString &outcome, const QString &detail)
{
    m_outcome = outcome;
    m_detail = detail;
}

void AuditRun::finish(const QString &outcome, const QString &detail)
{
    // The first call wins; a later one neither writes a second closing line nor changes the
    // outcome.
    if (m_finished)
        return;
    m_finished = true;
    // Without an outcome the one from setOutcome stands, or the initial "completed", and a detail
    // passed along is ignored.
    if (!outcome.isEmpty())
        setOutcome(outcome, detail);
    QJsonObject object = line(QStringLiteral("run"));
    object.insert(QStringLiteral("start"), isoTime(m_start));
    // Taken from the line's own time, so that the two fields cannot differ by a few milliseconds.
    object.insert(QStringLiteral("end"), object.value(QStringLiteral("time")));
    object.insert(QStringLiteral("outcome"), m_outcome);
    if (!m_detail.isEmpty())
        object.insert(QStringLiteral("detail"), m_detail);
    QJsonObject counts;
    for (auto count = m_counts.cbegin(); count != m_counts.cend(); ++count)
        counts.insert(count.key(), count.value());
    object.insert(QStringLiteral("counts"), counts);
    if (!m_backupFolder.isEmpty())
        object.insert(QStringLiteral("backup"), m_backupFolder);
    write(object);
}

void AuditRun::write(QJsonObject object)
{
    const QString &password = m_ctx.site.login.Password;
    // Looking is far cheaper than rebuilding every line.
    if (password.size() >= 4 && holdsSecret(object, password))
        object = withoutSecret(object, password).toObject();
    // Compact JSON escapes line breaks inside texts, so the newline added here is the only one and
    // a reader can split the log at it.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    try {
        // Found once a run; an append there that fails finds it again, so a
        // folder gone since is made anew.
        if (!m_writtenFile.isEmpty()) {
            try {
                m_ctx.fs.append(m_writtenFile, text);
                return;
            } catch (const Error &) {
                // Forgetting the path sends this same line through the full search below instead
                // of losing it.
                m_writtenFile.clear();
            }
        }
        const QString file = writtenFile(m_ctx);
        m_ctx.fs.forceDirectories(QFileInfo(file).path());
        m_ctx.fs.append(file, text);
        // Remembered once the append has succeeded, so a path that failed is not tried first next
        // time.
        m_writtenFile = file;
    } catch (const Error &e) {
        // The error ends here, so the work goes on without its log; the flag keeps a long run from
        // repeating the message for each row.
        if (!m_reported)
            ShowResult(m_ctx, QStringLiteral("The audit log could not be written: ") + e.text());
        m_reported = true;
    }
}

void recordRow(Context &ctx, const AuditRow &row)
{
    if (ctx.records.run)
        ctx.records.run->record(row);
}

void noteOutcome(Context &ctx, const QString &outcome, const QString &detail)
{
    if (ctx.records.run)
        ctx.records.run->setOutcome(outcome, detail);
}

void auditedRun(Context &ctx, const QString &operation, const std::function<void()> &work)
{
    // Nested work gets no lines of its own: the operation name is dropped, and an exception passes
    // through to the outer call, which records it.
    if (ctx.records.run) {
        work();
        return;
    }
    AuditRun run(ctx, operation);
    try {
        work();
    } catch (const SilentAbort &) {
        // These specific handlers stand before std::exception, which would take any of them that
        // derives from it. Each rethrows after the closing line, so the caller still sees the
        // original exception.
        run.finish(QStringLiteral("aborted"));
        throw;
    } catch (const RunStopped &e) {
        run.finish(QStringLiteral("stopped"), e.signalName());
        throw;
    } catch (const std::exception &e) {
        run.finish(QStringLiteral("failed"), QString::fromUtf8(e.what()));
        throw;
    }
    // No outcome is passed, so what noteOutcome said during the work is kept, such as "incomplete"
    // from settleJournal.
    run.finish();
}
