#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Context;

// One template or row that a run acted on.
struct AuditRow {
    QString table = QStringLiteral("dcTemplates");
    QString name;       // template name, UDF_NAME or calculation TYPE
    QString matterType; // empty where the table has none
    // inserted, replaced, kept, refused, document missing, exported, moved
    QString action;
    QList<int> oldIds; // the rows it replaced or kept, or the one it read
    std::optional<int> newId;
    QStringList oldPaths; // their document paths as stored
    QString newPath;      // where the document went
    QString backupFolder; // where the replaced rows were saved
    QString reason;       // why it was refused or its document is missing
};

// One run in the audit log Logs/tandrix-importer.log beside the program (or
// in the user's state folder, see Context::ownFolder): a JSON object per
// line, one per row acted on and one for the run, each line appended in one
// write so that two copies of the program never mix their lines. The login
// never reaches it. A log that cannot be written is reported once on the
// results line; the run goes on.
class AuditRun {
public:
    AuditRun(Context &ctx, QString operation);
    ~AuditRun();
    AuditRun(const AuditRun &) = delete;
    AuditRun &operator=(const AuditRun &) = delete;

    void record(const AuditRow &row);
    // How a run that ends normally went, when not simply "completed".
    void setOutcome(const QString &outcome, const QString &detail);
    void setBackupFolder(const QString &folder) { m_backupFolder = folder; }
    // The run's id in the log.
    const QString &id() const { return m_id; }
    // Writes the run's line; the outcome given overrides the one set.
    void finish(const QString &outcome = {}, const QString &detail = {});

    // The log file, native; raises FileError where no Logs folder can be written.
    static QString logFile(const Context &ctx);
    // Where the lines go: the log file with links followed, native.
    static QString writtenFile(const Context &ctx);

private:
    QJsonObject line(const QString &kind) const;
    void write(QJsonObject object);

    Context &m_ctx;
    AuditRun *m_outer;
    QString m_operation;
    QString m_id;
    QDateTime m_start;
    QString m_user;
    QString m_machine;
    QString m_outcome = QStringLiteral("completed");
    QString m_detail;
    QString m_backupFolder;
    QMap<QString, int> m_counts;
    QString m_writtenFile; // where the lines went so far
    bool m_reported = false;
    bool m_finished = false;
};

// Adds a row to the run in progress; without one it does nothing.
void recordRow(Context &ctx, const AuditRow &row);
// Tells the run in progress how it went (the export's own closing messages).
void noteOutcome(Context &ctx, const QString &outcome, const QString &detail);

// Runs work as one run in the audit log, whose line says whether it
// completed, was aborted or failed and why. Inside a run already in progress
// the work is part of that run.
void auditedRun(Context &ctx, const QString &operation, const std::function<void()> &work);
