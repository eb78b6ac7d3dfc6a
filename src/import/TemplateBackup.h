#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

class Context;
class RecordError;
class UndoRecord;

// An installed template as the install found it, before replacing it.
struct InstalledTemplate {
    int id = 0;
    QString name;
    QString matterType;
    QString docPath; // as stored, relative to DocPath
    QVariantMap row; // every column, as read
    // Every column of each, when the install read them along.
    QList<QVariantMap> mergeFields;
    QList<QVariantMap> links;
};

// What one install run replaces, saved before it is replaced: a template
// package in Backups/<database>-<yyyymmdd-hhmmss> beside the program (or in
// the user's state folder, see Context::ownFolder), the files the export
// writes, holding only what was replaced. Installing it puts back what the
// run replaced. The folder is made at the first save.
//
// A save is whole on disk or not there at all: the documents first, then the
// merge fields, then the rows, each list file added to rather than rewritten.
// A save whose replacement then fails is taken back out, so the backup holds
// exactly what was replaced.
class TemplateBackup {
public:
    explicit TemplateBackup(Context &ctx);
    ~TemplateBackup();
    TemplateBackup(const TemplateBackup &) = delete;
    TemplateBackup &operator=(const TemplateBackup &) = delete;

    // The folder, native, its links resolved; empty while nothing has been saved.
    QString folder() const { return m_saved ? m_folder : QString(); }
    // Saves that failed, so that their templates were not replaced.
    int unsaved() const { return m_unsaved; }
    // A template not replaced because what it needed could not be saved.
    void countUnsaved();
    // Where the document of a saved template lies, native; empty when it was
    // saved without one.
    QString savedDocument(int id) const { return m_savedDocuments.value(id); }
    // The run's undo record, beside the package; it makes the folder.
    UndoRecord &record();
    // A path below the folder, relative to it.
    QString inFolder(const QString &path) const;

    // What the backup held at one moment.
    struct Mark {
        std::vector<qint64> sizes;
        int documents = 0;
        int names = 0;
    };
    Mark mark() const;
    // Takes out everything saved since the mark, as far as the disk lets it.
    void takeBackTo(const Mark &mark);

    // Each saves all it is given or, raising Error, nothing.
    void saveTemplates(const QList<InstalledTemplate> &templates, bool hasFamlawFlag);
    void saveUdfTemplate(const QStringList &values);
    void saveCalcTemplate(const QStringList &values);

private:
    struct ListFile;

    void open();
    void createFolder();
    void append(int file, const QByteArray &bytes);
    QString documentPath(const InstalledTemplate &old, const QString &extension);
    void saveDocument(const InstalledTemplate &old, const QString &packagePath);
    bool savedBefore(const QString &table, const QString &name);
    void takeName(const QString &name);
    // A UDF or calculation template's row, into the file of its table.
    void saveTemplateRow(const QString &table, int file, const QStringList &values);

    Context &m_ctx;
    QString m_name; // <database>-<yyyymmdd-hhmmss>
    QString m_folder;
    bool m_made = false; // the folder is there, m_folder its resolved path
    bool m_open = false;
    bool m_saved = false;
    int m_unsaved = 0;
    std::vector<ListFile> m_files;
    QStringList m_documents;              // written, native, in order
    QHash<int, QString> m_savedDocuments; // the same, by template
    QStringList m_names;                  // names taken, folded, in order: package paths and saved UDF and calc keys
    QSet<QString> m_namesTaken;           // the same
    std::unique_ptr<UndoRecord> m_record;
};

// Takes back out of the backup what was saved since it was made, unless
// kept: a save whose replacement does not happen leaves no trace. Without a
// backup it does nothing.
class SaveGuard {
public:
    explicit SaveGuard(TemplateBackup *backup) : m_backup(backup)
    {
        if (backup)
            m_mark = backup->mark();
    }
    ~SaveGuard();
    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    void keep() { m_kept = true; }

private:
    TemplateBackup *m_backup;
    TemplateBackup::Mark m_mark;
    bool m_kept = false;
};

// The backup a step saves into: the run's own while it lasts, or one of the
// step's own when it runs alone; none when backups are off.
class BackupScope {
public:
    BackupScope(Context &ctx, TemplateBackup *runBackup);
    ~BackupScope();
    BackupScope(const BackupScope &) = delete;
    BackupScope &operator=(const BackupScope &) = delete;

    TemplateBackup *get() const;

private:
    TemplateBackup *m_runBackup;
    std::unique_ptr<TemplateBackup> m_own;
};

// Says on the results line what the undo record could not take.
void reportUnrecorded(Context &ctx, const QString &what, const RecordError &e);

// Puts into the run's undo record the rows a statement is about to add to a
// table of names (dcTypes, tpType, MatterTypes): the values the select gives.
// Without a backup it sends nothing.
void recordAdditions(Context &ctx, TemplateBackup *backup, const QString &table, const QString &column,
                     const QString &select);
