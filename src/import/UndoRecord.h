#pragma once

#include "site/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class Context;

// The undo record could not take what it was given: the disk refused, or a
// value cannot be kept exactly.
class RecordError : public Error {
public:
    using Error::Error;
};

// A row of a practice table as the engine gave it, every column by name.
using TableRow = QVariantMap;

// A template an install replaced, with all that pointed at it.
struct ReplacedTemplate {
    TableRow row;                // dcTemplates
    QList<TableRow> mergeFields; // dcTemplateMergeFields
    QList<TableRow> links;       // ProfTemplates
    QString document;            // its copy, relative to the record's folder; empty without one
};

// One template an install handled in its own transaction.
struct RecordedTemplate {
    int step = 0;
    QString name;
    QString matterType;
    QList<ReplacedTemplate> replaced;
    // The row as its commit left it; none when the install never got that far.
    std::optional<TableRow> installed;
    QString documentHash; // SHA-256 of its document, hex; empty without one
};

// A template's lines as the record holds them, read only when the undo
// reaches it, so that a record of any size costs only its bytes.
struct RecordedStep {
    int step = 0;
    QByteArray replacing; // empty: it replaced nothing
    QByteArray installed; // empty: it never got as far as its commit
};

// A UDF or calculation template an install wrote.
struct RecordedLabel {
    QString table;
    QString keyColumn;
    QString name;
    std::optional<TableRow> old; // none when the install added it
    TableRow written;            // the columns the install set
};

// A row an install added to a table of names (dcTypes, tpType, MatterTypes).
struct RecordedAddition {
    QString table;
    QString column;
    QVariant value;
};

// A template whose TYPE the install aligned with the spelling in dcTypes.
struct RecordedAlignment {
    int id = 0;
    QVariant before;
    QVariant after;
};

// What an undo reads back.
struct RecordContents {
    QString folder; // native
    QString database;
    QDateTime started;
    QList<RecordedStep> templates; // in the order installed
    QList<RecordedLabel> labels;
    QList<RecordedAddition> additions;
    QList<RecordedAlignment> alignments;
    QList<TableRow> markers;    // merge fields holding a merge_temp
    QStringList createdFolders; // native, deepest first
    QList<int> undoneSteps;     // templates an undo has taken back
    struct Undone {
        QDateTime at;
        QString by; // the undo's run in the audit log
    };
    std::optional<Undone> undone;
};

// The undo record of one install run: undo.jsonl in the run's backup folder,
// a JSON object per line, appended as the run goes. Every value keeps its
// type: NULL, numbers, text of any length and characters, bytes. Whatever is
// recorded for a template is on its way to the disk before the template's
// commit; a line cut off by a kill is passed over, and the undo decides from
// the database whether such a template committed.
class UndoRecord {
public:
    UndoRecord(Context &ctx, QString folder);

    static QString fileName() { return QStringLiteral("undo.jsonl"); }

    // Each raises RecordError, having recorded nothing usable.
    // Before the transaction that replaces: returns the template's step.
    int replacing(const QString &name, const QString &matterType, const QList<ReplacedTemplate> &replaced);
    // Inside that transaction, before its commit; a step of 0 starts one.
    // Returns the step.
    int installed(int step, const QString &name, const QString &matterType, const TableRow &row,
                  const std::optional<QByteArray> &document);
    // The transaction of a step did not commit.
    void voided(int step);
    void label(const RecordedLabel &label);
    void added(const RecordedAddition &addition);
    void aligned(const RecordedAlignment &alignment);
    // The merge fields' markers of an earlier export, before the install clears them.
    void markers(const QList<TableRow> &rows);
    // Folders of the document store the install made, native, deepest first.
    void createdFolders(const QStringList &folders);
    // Keeps a copy of a replaced document the backup package does not hold;
    // returns its path relative to the folder.
    QString keepDocument(int id, const QString &extension, const QByteArray &bytes);

private:
    void append(const QJsonObject &line);

    Context &m_ctx;
    QString m_folder;
    int m_steps = 0;
    bool m_started = false;
};

RecordedTemplate decodeStep(const RecordedStep &step);

// Reads the record in a backup folder; raises FileError when it is not there
// or not a record.
RecordContents readUndoRecord(const Context &ctx, const QString &folder);
// An undo took a template back; and at its end, the whole run.
void recordStepUndone(Context &ctx, const QString &folder, int step);
void recordUndone(Context &ctx, const QString &folder, const QDateTime &at, const QString &by);

// Whether two values of a column are the same, whatever types the engine
// and the record read them as.
bool sameValue(const QVariant &a, const QVariant &b);
// A column's value, its name matched without regard to case, as the server
// matches it; null when the row has no such column.
QVariant valueOf(const TableRow &row, const QString &column);
// Whether every column of `part` holds the same value in `row`.
bool rowHolds(const TableRow &row, const TableRow &part);
// SHA-256 of a document, hex.
QString documentHash(const QByteArray &bytes);
