#include "import/TemplateBackup.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "import/UndoRecord.h"
#include "site/Errors.h"
#include "site/db/Query.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/Cp1252.h"
#include "site/platform/PathRules.h"
#include "site/records/AuditLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// The backup's files, in the order of m_files.
enum { TemplateListIndex, MergeFieldListIndex, UdfTemplatesIndex, CalcTemplatesIndex };

// A name every file system here takes as one file or folder name: the clean
// name, with the characters Windows refuses, the names made only of dots and
// the device names made harmless too.
QString fileSystemName(const QString &text)
{
    QString name = CleanFileName(text);
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringLiteral(":<>|\"").contains(c))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name.prepend(QLatin1Char('_'));
    return mendDeviceName(name);
}

// A row's values in a package file's columns, as the export writes them.
QStringList listValues(const PackageFileDef &file, const QVariantMap &row)
{
    QStringList values;
    for (const QString &column : file.columnNames())
        values << Field(valueOf(row, column)).asString();
    return values;
}

} // namespace

struct TemplateBackup::ListFile {
    const PackageFileDef *def;
    bool always; // made with the folder, so the backup is always a whole package
    qint64 size; // bytes written; negative while the file is not there
};

TemplateBackup::TemplateBackup(Context &ctx) : m_ctx(ctx)
{
    m_name = fileSystemName(ctx.CurrentDatabase) + QLatin1Char('-') +
             QLocale::c().toString(ctx.records.now(), QStringLiteral("yyyyMMdd-HHmmss"));
    m_files = {{&templateListFile(), true, -1},
               {&mergeFieldListFile(), true, -1},
               {&udfTemplateFile(), false, -1},
               {&calcTemplateFile(), false, -1}};
}

TemplateBackup::~TemplateBackup() = default;

TemplateBackup::Mark TemplateBackup::mark() const
{
    Mark mark;
    for (const ListFile &file : m_files)
        mark.sizes.push_back(file.size);
    mark.documents = int(m_documents.size());
    mark.names = int(m_names.size());
    return mark;
}

void TemplateBackup::takeBackTo(const Mark &mark)
{
    for (size_t i = 0; i < m_files.size(); ++i) {
        ListFile &file = m_files[i];
        const qint64 size = file.always ? qMax<qint64>(mark.sizes[i], 0) : mark.sizes[i];
        if (file.size <= size)
            continue;
        const QString path = m_folder + QDir::separator() + file.def->name;
        try {
            if (size < 0)
                m_ctx.fs.deleteFile(path);
            else
                m_ctx.fs.truncate(path, size);
            file.size = size;
        } catch (const FileError &e) {
            ShowResult(m_ctx, QStringLiteral("The backup could not be brought back in line: ") + e.text());
        }
    }
    while (m_documents.size() > mark.documents) {
        try {
            m_ctx.fs.deleteFile(m_documents.last());
        } catch (const FileError &) {
            // A document without its row is never installed from the backup.
        }
        for (auto saved = m_savedDocuments.begin(); saved != m_savedDocuments.end();)
            saved = saved.value() == m_documents.last() ? m_savedDocuments.erase(saved) : std::next(saved);
        m_documents.removeLast();
    }
    while (m_names.size() > mark.names)
        m_namesTaken.remove(m_names.takeLast());
    m_saved = m_files[TemplateListIndex].size > 0 || m_files[UdfTemplatesIndex].size > 0 ||
              m_files[CalcTemplatesIndex].size > 0;
    if (m_ctx.records.run)
        m_ctx.records.run->setBackupFolder(folder());
}

UndoRecord &TemplateBackup::record()
{
    if (!m_record) {
        try {
            if (!m_made)
                createFolder();
        } catch (const FileError &e) {
            throw RecordError(e.text());
        }
        m_record = std::make_unique<UndoRecord>(m_ctx, m_folder);
    }
    return *m_record;
}

QString TemplateBackup::inFolder(const QString &path) const
{
    return QDir::toNativeSeparators(
        QDir(QDir::fromNativeSeparators(m_folder)).relativeFilePath(QDir::fromNativeSeparators(path)));
}

void TemplateBackup::open()
{
    if (m_open)
        return;
    if (!m_made)
        createFolder();
    m_ctx.fs.forceDirectories(m_folder + QDir::separator() + QStringLiteral("Templates"));
    m_ctx.fs.writeAll(m_folder + QDir::separator() + matterTypeFileName(),
                      matterTypeFileText(m_ctx.CurrentMatterType, m_ctx.CurrentMatterDescription));
    for (ListFile &file : m_files) {
        if (file.always && file.size < 0) {
            m_ctx.fs.writeAll(m_folder + QDir::separator() + file.def->name, {});
            file.size = 0;
        }
    }
    m_open = true;
}

// Made where nothing had its name, so a second run within the same second,
// however close, gets a folder of its own. Backups may be a link to another
// disk: the folder is then named where its files really go.
void TemplateBackup::createFolder()
{
    const QString backups = m_ctx.ownFolder(QStringLiteral("Backups"));
    m_ctx.fs.forceDirectories(backups);
    const QString stamped = backups + QDir::separator() + m_name;
    m_folder = stamped;
    for (int n = 2; !m_ctx.fs.createNewDir(m_folder); ++n)
        m_folder = stamped + QLatin1Char('-') + QString::number(n);
    m_made = true;
    const QString resolved = m_ctx.fs.resolvedPath(m_folder);
    if (!resolved.isEmpty())
        m_folder = QDir::toNativeSeparators(resolved);
}

void TemplateBackup::append(int index, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    ListFile &file = m_files[size_t(index)];
    const QString path = m_folder + QDir::separator() + file.def->name;
    const QByteArray text = file.size < 0 && file.def->hasHeader ? toCp1252(file.def->header) + "\r\n" + bytes : bytes;
    try {
        m_ctx.fs.append(path, text);
    } catch (const FileError &) {
        // A write that broke off may have left part of a line.
        try {
            if (file.size < 0)
                m_ctx.fs.deleteFile(path);
            else
                m_ctx.fs.truncate(path, file.size);
        } catch (const FileError &) {
        }
        throw;
    }
    file.size = qMax<qint64>(file.size, 0) + text.size();
}

void TemplateBackup::countUnsaved()
{
    ++m_unsaved;
}

bool TemplateBackup::savedBefore(const QString &table, const QString &name)
{
    const QString key = table + QLatin1Char('\n') + name;
    if (m_namesTaken.contains(key.toCaseFolded()))
        return true;
    takeName(key);
    return false;
}

// The list and the set share one folded text: a whole library's names are
// kept for the run.
void TemplateBackup::takeName(const QString &name)
{
    const QString folded = name.toCaseFolded();
    m_names << folded;
    m_namesTaken.insert(folded);
}

// Where the saved document lies in the package: the export's path, each
// template with a file of its own.
QString TemplateBackup::documentPath(const InstalledTemplate &old, const QString &extension)
{
    const QString matterType = fileSystemName(old.matterType);
    const QString stem = fileSystemName(old.name);
    const QString cleanExtension = fileSystemName(extension);
    QString path = packagePath(matterType, stem, cleanExtension);
    for (QString unique = stem; m_namesTaken.contains(path.toCaseFolded());
         path = packagePath(matterType, unique, cleanExtension))
        unique += QLatin1Char('_') + QString::number(old.id);
    takeName(path);
    return path;
}

// A template without a document, or with one the install leaves where it is
// (outside the store), is saved without one.
void TemplateBackup::saveDocument(const InstalledTemplate &old, const QString &packagePath)
{
    if (isBlank(old.docPath))
        return;
    const QString store = nativePath(m_ctx.site.DocPath);
    const QString source = nativePath(m_ctx.site.DocPath + old.docPath);
    if (!m_ctx.fs.fileExists(source) || !m_ctx.fs.isWithin(store, source))
        return;
    const QByteArray bytes = m_ctx.fs.readWithin(store, source);
    const QString target = m_folder + nativePath(packagePath.mid(int(qstrlen("\\Data"))));
    m_ctx.fs.forceDirectories(QFileInfo(target).path());
    if (!m_ctx.fs.isWithin(m_folder, target))
        throw FileError(QStringLiteral("The backup copy \"%1\" would lie outside the backup folder.").arg(target));
    m_ctx.fs.writeAll(target, bytes);
    m_documents << target;
    m_savedDocuments.insert(old.id, target);
}

void TemplateBackup::saveTemplates(const QList<InstalledTemplate> &templates, bool hasFamlawFlag)
{
    if (templates.isEmpty())
        return;
    SaveGuard guard(this);
    try {
        open();
        QByteArray rows;
        QByteArray fields;
        for (const InstalledTemplate &old : templates) {
            QStringList values = listValues(templateListFile(), old.row);
            if (!hasFamlawFlag || values.at(TemplateRow::FamlawFlag).isEmpty())
                values[TemplateRow::FamlawFlag] = QStringLiteral("0");
            const QString path = documentPath(old, values.at(TemplateRow::DocExtension));
            values[TemplateRow::DocPath] = path;
            values[TemplateRow::DocTemp] = QString::number(old.id);
            saveDocument(old, path);
            rows += listDialectLine(values);

            for (const QVariantMap &row : old.mergeFields) {
                QStringList field = listValues(mergeFieldListFile(), row);
                field[MergeFieldRow::MergeTemp] = QString::number(old.id);
                fields += listDialectLine(field);
            }
        }
        // The rows last: a row in the backup means its merge fields and its
        // document are there.
        append(MergeFieldListIndex, fields);
        append(TemplateListIndex, rows);
    } catch (const Error &) {
        countUnsaved();
        throw;
    }
    guard.keep();
    m_saved = m_saved || m_files[TemplateListIndex].size > 0;
    if (m_ctx.records.run)
        m_ctx.records.run->setBackupFolder(folder());
}

void TemplateBackup::saveUdfTemplate(const QStringList &values)
{
    saveTemplateRow(QStringLiteral("MatterUDFTemplate"), UdfTemplatesIndex, values);
}

void TemplateBackup::saveCalcTemplate(const QStringList &values)
{
    saveTemplateRow(QStringLiteral("FileCalcLabel"), CalcTemplatesIndex, values);
}

void TemplateBackup::saveTemplateRow(const QString &table, int file, const QStringList &values)
{
    SaveGuard guard(this);
    try {
        // A row this run already overwrote was saved as it was before.
        if (savedBefore(table, values.value(0))) {
            guard.keep();
            return;
        }
        open();
        append(file, templateDialectLine(values));
    } catch (const Error &) {
        countUnsaved();
        throw;
    }
    guard.keep();
    m_saved = true;
    if (m_ctx.records.run)
        m_ctx.records.run->setBackupFolder(folder());
}

SaveGuard::~SaveGuard()
{
    if (!m_backup || m_kept)
        return;
    try {
        m_backup->takeBackTo(m_mark);
    } catch (const std::exception &) {
        // Already on the way out of a failure: that one is reported.
    }
}

BackupScope::BackupScope(Context &ctx, TemplateBackup *runBackup) : m_runBackup(runBackup)
{
    if (!runBackup && ctx.records.backups)
        m_own = std::make_unique<TemplateBackup>(ctx);
}

BackupScope::~BackupScope() = default;

TemplateBackup *BackupScope::get() const
{
    return m_runBackup ? m_runBackup : m_own.get();
}

void reportUnrecorded(Context &ctx, const QString &what, const RecordError &e)
{
    ShowResult(ctx, QStringLiteral("Undo record incomplete: it could not take %1 (%2); an undo of this run leaves "
                                   "them as they are.")
                        .arg(what, e.text()));
}

void recordAdditions(Context &ctx, TemplateBackup *backup, const QString &table, const QString &column,
                     const QString &select)
{
    if (!backup)
        return;
    Query added(ctx.conDestination);
    openSQL(added, select);
    try {
        for (int row = 0; row < added.RecordCount(); ++row)
            backup->record().added({table, column, added.valueAt(row, 0).value()});
    } catch (const RecordError &e) {
        reportUnrecorded(ctx, QStringLiteral("the rows it adds to %1").arg(table), e);
    }
}
