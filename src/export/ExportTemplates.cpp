#include "export/ExportTemplates.h"

#include "data/ExportStatements.h"
#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "export/TemplateSelectorModel.h"
#include "site/Errors.h"
#include "site/StopRequest.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/PathRules.h"
#include "site/records/AuditLog.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace ExportTemplates {
namespace {

using namespace ExportStatements;

QString templatesFolder(const QString &code)
{
    return QStringLiteral("\\Data\\Templates\\") + code;
}

void makeFolder(Context &ctx, const QString &productPath)
{
    ctx.fs.createMissingDir(productPath == QLatin1String("\\Data") ? packageFolder(ctx)
                                                                   : packageLocation(ctx, productPath));
}

// The package of one run, built beside Data and put in its place only once
// whole: a run that ends early or is killed leaves Data as it was. The run
// writes only its own files there; once they are all written, the old
// package's other files are carried over as second names, never copied where
// the file system allows, so Data itself stays untouched and no file the run
// replaces is carried first.
class PackageBuild {
public:
    explicit PackageBuild(Context &ctx) : m_ctx(ctx), m_folder(packageBuildingFolder(ctx))
    {
        const QString settled = settlePackageFolder(ctx);
        if (!settled.isEmpty())
            ShowResult(ctx, settled);
        ctx.fs.createDir(m_folder);
    }

    const QString &folder() const { return m_folder; }
    QString file(const QString &fileName) const { return m_folder + QLatin1Char('/') + fileName; }
    // A package path, "\Data\...", in the building folder.
    QString document(const QString &packagePath) const
    {
        return m_folder + nativePath(packagePath.mid(QStringLiteral("\\Data").size()));
    }

    void write(const QString &fileName, const QByteArray &bytes) { m_ctx.fs.writeAll(file(fileName), bytes); }
    void append(const QString &fileName, const QByteArray &bytes) { m_ctx.fs.append(file(fileName), bytes); }

    void commit()
    {
        for (const QString &note : carryPackage(m_ctx, m_folder))
            ShowResult(m_ctx, note);
        m_ctx.fs.flush();
        m_ctx.fs.rename(m_folder, packageReadyFolder(m_ctx));
        replacePackageFolder(m_ctx);
    }
    void discard() { settlePackageFolder(m_ctx); }

private:
    Context &m_ctx;
    QString m_folder;
};

// Gives every exported document its own file in the matter type's folder.
// The server names a document after its template; a template whose file name
// an earlier one already holds gets its number added, so that neither
// document replaces the other. Names are compared without regard to case, as
// a Windows folder does. A Windows device name gets "_" after it, and a path
// longer than the install's staging column holds has its name cut and the
// number added, which keeps it apart from every other cut name.
class PackageNames {
public:
    // The name given to the template before; null when it has none.
    QString assigned(int id) const { return m_assigned.value(id); }
    QString assign(int id, const QString &packagePath, const QString &extension)
    {
        if (m_assigned.contains(id))
            return m_assigned.value(id);
        const QString suffix = QLatin1Char('.') + extension;
        if (packagePath.isEmpty() || !packagePath.endsWith(suffix))
            return packagePath;
        // The extension comes from the database and may hold a separator itself.
        const QString withoutSuffix = packagePath.chopped(suffix.size());
        const qsizetype slash = withoutSuffix.lastIndexOf(QLatin1Char('\\'));
        const QString folder = withoutSuffix.left(slash + 1);
        const QString stem = mendDeviceName(withoutSuffix.mid(slash + 1) + suffix).chopped(suffix.size());
        const qsizetype room = templateListFile().columns[TemplateRow::DocPath].length - folder.size() - suffix.size();
        QString path;
        for (int times = 0; path.isEmpty() || m_taken.contains(path.toLower()); ++times)
            path = folder + numberedStem(stem, id, times, room) + suffix;
        m_taken.insert(path.toLower());
        m_assigned.insert(id, path);
        return path;
    }

private:
    QHash<int, QString> m_assigned;
    QSet<QString> m_taken;
};

// What one run has learnt along the way.
struct RunState {
    explicit RunState(Context &ctx) : build(ctx) {}

    PackageBuild build;
    QString code;
    bool hasFamlawFlag = false;
    PackageNames names;
    std::vector<int> listed; // the templates in dcTemplates.csv, in order
    QHash<int, QString> templateNames;
    QStringList uncarried; // values the package will not give back unchanged
    // Whether the matter type's folder in the building folder resolves inside
    // it; a document's name has no separator, so the folder decides for all.
    std::optional<bool> documentsWithin;
};

// Names each value that reading the file back would change.
void noteUncarried(RunState &run, const QString &file, const QStringList &columns, const QStringList &values,
                   const QString &owner, const std::function<bool(int, const QString &)> &carries)
{
    for (int i = 0; i < values.size(); ++i) {
        if (!carries(i, values.at(i)))
            run.uncarried << file + QStringLiteral(": ") + columns.value(i) + QStringLiteral(" of \"") + owner +
                                 QLatin1Char('"');
    }
}

void noteUncarriedList(RunState &run, const PackageFileDef &file, const QStringList &values, const QString &owner)
{
    noteUncarried(run, file.name, file.columnNames(), values, owner,
                  [](int, const QString &value) { return listDialectCarries(value); });
}

// Writes the first row of a template select in the template dialect; false
// when the select finds no row. The reader keeps blank values of the columns
// before keptBlanks as they are.
bool writeTemplateFile(Context &ctx, RunState &run, const QString &select, const PackageFileDef &file, int keptBlanks)
{
    Query query(ctx.conDestination);
    openSQL(query, select);
    if (query.RecordCount() == 0)
        return false;
    const QStringList columns = file.columnNames();
    QStringList values;
    for (const QString &column : columns)
        values << query.FieldByName(column).asString();
    noteUncarried(run, file.name, columns, values, values.value(0), [keptBlanks](int column, const QString &value) {
        return templateDialectCarries(value, column < keptBlanks);
    });
    run.build.write(file.name, templateDialectFile(file.header, values));
    return true;
}

// Templates are read a block of numbers at a time, in order: a whole
// library's rows, and its merge fields, ten or more per template, never sit
// in memory all at once.
void forEachBlock(const std::vector<int> &ids, const std::function<void(int firstId, int lastId)> &read)
{
    constexpr size_t kTemplatesPerBlock = 500;
    for (size_t first = 0; first < ids.size(); first += kTemplatesPerBlock)
        read(ids.at(first), ids.at(std::min(first + kTemplatesPerBlock, ids.size()) - 1));
}

// A list file, written as its rows are read: created (empty when no row
// comes) and then added to a block at a time.
class ListFileWriter {
public:
    ListFileWriter(PackageBuild &build, QString name) : m_build(build), m_name(std::move(name))
    {
        m_build.write(m_name, {});
    }
    void add(const QStringList &values) { m_bytes += listDialectLine(values); }
    void endBlock()
    {
        if (!m_bytes.isEmpty())
            m_build.append(m_name, m_bytes);
        m_bytes.clear();
    }

private:
    PackageBuild &m_build;
    const QString m_name;
    QByteArray m_bytes;
};

// The list files are written a row at a time, letting the window handle its
// messages after each row.
void writeTemplateList(Context &ctx, RunState &run)
{
    std::vector<int> ids;
    Query list(ctx.conDestination);
    openSQL(list, exportedTemplateIds(ctx.dialect(), run.code));
    for (int r = 0; r < list.RecordCount(); ++r)
        ids.push_back(list.valueAt(r, 0).asInteger());
    list.Close();
    ListFileWriter file(run.build, templateListFile().name);
    forEachBlock(ids, [&](int firstId, int lastId) {
        openSQL(list, templateList(ctx.dialect(), run.code, run.hasFamlawFlag, firstId, lastId));
        for (int r = 0; r < list.RecordCount(); ++r) {
            QStringList values = list.rowStrings(r);
            const int id = list.valueAt(r, TemplateRow::Id).asInteger();
            values[TemplateRow::DocPath] =
                run.names.assign(id, values.at(TemplateRow::DocPath), values.at(TemplateRow::DocExtension));
            run.listed.push_back(id);
            run.templateNames.insert(id, values.at(TemplateRow::Name));
            noteUncarriedList(run, templateListFile(), values, values.at(TemplateRow::Name));
            file.add(values);
            ctx.ui.processEvents();
        }
        list.Close();
        file.endBlock();
    });
}

void writeMergeFieldList(Context &ctx, RunState &run)
{
    ListFileWriter file(run.build, mergeFieldListFile().name);
    Query list(ctx.conDestination);
    forEachBlock(run.listed, [&](int firstId, int lastId) {
        openSQL(list, mergeFieldList(ctx.dialect(), run.code, firstId, lastId));
        for (int r = 0; r < list.RecordCount(); ++r) {
            const QStringList values = list.rowStrings(r);
            const QString owner = run.templateNames.value(list.valueAt(r, MergeFieldRow::TemplateKey).asInteger(),
                                                          values.at(MergeFieldRow::TemplateKey));
            noteUncarriedList(run, mergeFieldListFile(), values, owner);
            file.add(values);
            ctx.ui.processEvents();
        }
        list.Close();
        file.endBlock();
    });
}

// The native file a document is copied to. The extension comes from the
// database unchanged, so the file name is checked to stay in the folder.
QString documentTarget(Context &ctx, RunState &run, const QString &packagePath)
{
    const QString folder = templatesFolder(run.code) + QLatin1Char('\\');
    const QString fileName = packagePath.mid(folder.size());
    const QString target = run.build.document(packagePath);
    if (!run.documentsWithin)
        run.documentsWithin = ctx.fs.isWithin(run.build.folder(), run.build.document(folder + QLatin1Char('x')));
    if (!folderNameFault(run.code).isEmpty() || !packagePath.startsWith(folder) || fileName.isEmpty() ||
        fileName.contains(QLatin1Char('\\')) || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..") || !*run.documentsWithin)
        throw FileError(QStringLiteral("The package path \"") + packagePath +
                        QStringLiteral("\" does not name a file in the matter type's folder."));
    return target;
}

// The template's package path: the one its row in dcTemplates.csv names, or,
// for a template the list did not give a file name, its own lookup's.
QString packagePathOf(Context &ctx, RunState &run, int id)
{
    const QString listed = run.names.assigned(id);
    if (!listed.isNull())
        return listed;
    Query lookup(ctx.conDestination);
    openSQL(lookup, templateLookup(ctx.dialect(), run.code, run.hasFamlawFlag, id));
    return run.names.assign(id, lookup.FieldByName(QStringLiteral("DOC_PATH")).asString(),
                            lookup.FieldByName(QStringLiteral("DOC_EXTENSION")).asString());
}

// A document is read only as a regular file inside the store, links resolved.
void copyDocuments(Context &ctx, RunState &run, ExportOutcome &outcome)
{
    if (folderNameFault(run.code).isEmpty())
        ctx.fs.forceDirectories(run.build.document(templatesFolder(run.code)));
    const QString store = nativePath(ctx.site.DocPath);
    Query documents(ctx.conDestination);
    forEachBlock(run.listed, [&](int firstId, int lastId) {
        openSQL(documents, templateDocuments(ctx.dialect(), run.code, firstId, lastId));
        for (documents.First(); !documents.Eof(); documents.Next()) {
            const int id = documents.FieldByName(QStringLiteral("IDSEQ")).asInteger();
            const QString name = documents.FieldByName(QStringLiteral("NAME")).asString();
            AuditRow row;
            row.name = name;
            row.matterType = run.code;
            row.oldIds << id;
            row.oldPaths << documents.FieldByName(QStringLiteral("DOC_PATH")).asString();
            try {
                const QByteArray bytes = ctx.fs.readWithin(store, nativePath(ctx.site.DocPath + row.oldPaths.first()));
                const QString packagePath = packagePathOf(ctx, run, id);
                ctx.fs.writeAll(documentTarget(ctx, run, packagePath), bytes);
                row.action = QStringLiteral("exported");
                row.newPath = packagePath;
            } catch (const Error &e) {
                ctx.ui.inform(QStringLiteral("Couldn't export template \"") + name + QStringLiteral("\": ") + e.text());
                outcome.notExported << name;
                row.action = QStringLiteral("document missing");
                row.reason = e.text();
            }
            recordRow(ctx, row);
            StopRequest::stopIfRequested();
        }
        documents.Close();
    });
}

QString completion(const RunState &run)
{
    if (run.uncarried.isEmpty())
        return QStringLiteral("Export complete.");
    return QStringLiteral("Export complete.\n\nThese values will not install unchanged: they hold a double quote, "
                          "a carriage return, a comma in a template file, a character outside Windows-1252 or "
                          "the end-of-file character Ctrl+Z (written as ?), or only blanks (read back as empty):\n") +
           run.uncarried.join(QLatin1Char('\n'));
}

// Steps that end the run early give the message to show; nothing when the
// new package is in place.
QString writePackage(Context &ctx, RunState &run, const QString &udfName, const QString &calcType,
                     ExportOutcome &outcome)
{
    run.code = ctx.CurrentMatterType;
    // The UDF reader gives blank labels and captions their header names; the
    // calculation reader keeps every value as read.
    if (!udfName.isEmpty() && !writeTemplateFile(ctx, run, findUdfTemplate(udfName), udfTemplateFile(), 1))
        return QStringLiteral("Invalid UDF Template selected.");
    if (!calcType.isEmpty() &&
        !writeTemplateFile(ctx, run, findCalcTemplate(calcType), calcTemplateFile(), calcTemplateFile().columnCount()))
        return QStringLiteral("Invalid Calc Template selected.");

    // Written with the lists, so that the package never names one matter
    // type beside the templates of another.
    noteUncarried(run, matterTypeFileName(), {QStringLiteral("MATT_TYPE"), QStringLiteral("DESCRIPTION")},
                  {ctx.CurrentMatterType, ctx.CurrentMatterDescription}, run.code,
                  [](int, const QString &value) { return packageLineCarries(value); });
    run.build.write(matterTypeFileName(), matterTypeFileText(ctx.CurrentMatterType, ctx.CurrentMatterDescription));
    run.hasFamlawFlag = hasFamlawFlagColumn(ctx);
    try {
        writeTemplateList(ctx, run);
        writeMergeFieldList(ctx, run);
    } catch (const Error &e) {
        return QStringLiteral("Failed to export template list: ") + e.text();
    }
    copyDocuments(ctx, run, outcome);
    run.build.commit();
    return QString();
}

// The package is replaced only by a run that reaches its end.
QString exportPackage(Context &ctx, const QString &udfName, const QString &calcType, ExportOutcome &outcome)
{
    const QString linked = packageFolderLinkFault(ctx);
    if (!linked.isEmpty())
        return linked;
    RunState run(ctx);
    QString ended;
    try {
        ended = writePackage(ctx, run, udfName, calcType, outcome);
    } catch (const Error &) {
        run.build.discard();
        throw;
    }
    if (!ended.isEmpty()) {
        run.build.discard();
        return ended;
    }
    outcome.complete = true;
    return completion(run);
}

// Ticks every row of that name as a click in the grid would; false when none has it.
bool tickByName(TemplateSelectorModel &selector, const QString &name)
{
    bool found = false;
    for (int row = 0; row < selector.rowCount(); ++row) {
        if (selector.data(selector.index(row, TemplateSelectorModel::NameColumn)).toString() != name)
            continue;
        selector.setCurrentRow(row);
        selector.setData(selector.index(row, TemplateSelectorModel::TickColumn), Qt::Checked, Qt::CheckStateRole);
        found = true;
    }
    return found;
}

} // namespace

void openExport(Context &ctx, TemplateSelectorModel &selector)
{
    setAllTicks(ctx, selector, false);
}

Opening openingWork(Context &ctx, TemplateSelectorModel &selector, const QString &matterType)
{
    const auto refuse = [&ctx](const QString &message) {
        ctx.ui.inform(message);
        return Opening{false, message};
    };
    ctx.CurrentMatterType = trimBlanks(matterType);
    Query sql(ctx.conDestination);
    openSQL(sql, findMatterType(ctx.CurrentMatterType));
    if (sql.RecordCount() == 0) {
        sql.Close();
        return refuse(QStringLiteral("Matter Type not found."));
    }
    const QString code = sql.FieldByName(QStringLiteral("MATT_TYPE")).asString();
    ctx.CurrentMatterType = code;
    ctx.CurrentMatterDescription = sql.FieldByName(QStringLiteral("DESCRIPTION")).asString();
    sql.Close();
    const QString fault = folderNameFault(code);
    if (!fault.isEmpty())
        return refuse(QStringLiteral("Matter Type \"") + code +
                      QStringLiteral("\" cannot be used as a folder name under Data\\Templates: ") + fault +
                      QLatin1Char('.'));

    makeFolder(ctx, QStringLiteral("\\Data"));
    makeFolder(ctx, QStringLiteral("\\Data\\Templates"));
    makeFolder(ctx, templatesFolder(code));

    selector.Open(templateSelector(ctx.dialect(), code));
    RunSQL(ctx, setTemplateKeys(ctx.dialect(), code));
    RunSQL(ctx, setMergeFieldKeys(code));
    return {true, {}};
}

void setAllTicks(Context &ctx, TemplateSelectorModel &selector, bool checked)
{
    // A pending tick is stored first, so the update has the last word.
    selector.post();
    RunSQL(ctx, ExportStatements::allTicksUpdate(checked));
    if (selector.isOpen())
        selector.Refresh();
}

ExportOutcome exportRun(Context &ctx, TemplateSelectorModel &selector, const QString &udfLabels,
                        const QString &calcLabels)
{
    ExportOutcome outcome;
    auditedRun(ctx, QStringLiteral("export"), [&] {
        selector.post();
        // The pointer is normal again before the closing message, on every way out.
        outcome.message = [&] {
            BusyCursor busy(ctx.ui);
            return exportPackage(ctx, trimBlanks(udfLabels), trimBlanks(calcLabels), outcome);
        }();
        if (!outcome.complete)
            noteOutcome(ctx, QStringLiteral("stopped"), outcome.message);
        ctx.ui.inform(outcome.message);
    });
    return outcome;
}

ExportOutcome exportTemplates(Context &ctx, const QString &matterType, const QStringList &templateNames,
                              const QString &udfLabels, const QString &calcLabels)
{
    TemplateSelectorModel selector(ctx.conDestination);
    openExport(ctx, selector);
    const Opening opening = openingWork(ctx, selector, matterType);
    if (!opening.ready)
        return {false, opening.message, {}};
    if (templateNames.isEmpty())
        setAllTicks(ctx, selector, true);
    for (const QString &name : templateNames) {
        if (!tickByName(selector, name))
            return {
                false, QStringLiteral("No template \"%1\" of matter type %2.").arg(name, ctx.CurrentMatterType), {}};
    }
    return exportRun(ctx, selector, udfLabels, calcLabels);
}

} // namespace ExportTemplates
