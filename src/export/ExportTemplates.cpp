#include "ExportTemplates.h"

#include "../data/PackageFormat.h"
#include "../data/StagingTables.h"
#include "../data/TemplateColumns.h"
#include "../site/AuditLog.h"
#include "../site/Errors.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"
#include "../site/platform/Cp1252.h"
#include "ExportStatements.h"
#include "TemplateSelectorModel.h"

#include <QHash>
#include <QSet>

namespace ExportTemplates {
namespace {

using namespace ExportStatements;

const QString kTemplateList = QStringLiteral("dcTemplates.csv");
const QString kMergeFieldList = QStringLiteral("dcTemplateMergeFields.csv");

// The columns of dcTemplates.csv that the export run looks at.
enum { IdColumn = 0, NameColumn = 2, PathColumn = 7, ExtensionColumn = 8 };

// Whether a matter type code names one folder inside Data\Templates.
bool isFolderName(const QString &code)
{
    return !code.isEmpty() && code != QLatin1String(".") && code != QLatin1String("..") &&
           !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\')) && !code.contains(QLatin1Char(':'));
}

QString templatesFolder(const QString &code)
{
    return QStringLiteral("\\Data\\Templates\\") + code;
}

void makeFolder(Context &ctx, const QString &productPath)
{
    const QString native = NativePath(GetProgramFolder(ctx) + productPath);
    if (!ctx.fs.DirectoryExists(native))
        ctx.fs.CreateDir(native);
}

// Gives every exported document its own file in the matter type's folder.
// The server names a document after its template; a template whose file name
// an earlier one already holds gets its number added, so that neither
// document replaces the other. Names are compared without regard to case, as
// a Windows folder does.
class PackageNames {
public:
    QString Assign(int id, const QString &packagePath, const QString &extension)
    {
        if (m_assigned.contains(id))
            return m_assigned.value(id);
        QString path = packagePath;
        const QString suffix = QLatin1Char('.') + extension;
        if (path.isEmpty() || !path.endsWith(suffix))
            return path;
        while (m_taken.contains(path.toLower()))
            path = path.chopped(suffix.size()) + QLatin1Char('_') + QString::number(id) + suffix;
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
    QString code;
    bool hasFamlawFlag = false;
    PackageNames names;
    QHash<int, QString> templateNames;
    QStringList uncarried; // templates with values the list dialect changes
};

QStringList rowValues(const Query &query, int row)
{
    QStringList values;
    for (int c = 0; c < query.FieldCount(); ++c)
        values << query.ValueAt(row, c).AsString();
    return values;
}

void noteUncarried(RunState &run, const QStringList &values, const QString &templateName)
{
    for (const QString &value : values) {
        if (!ListDialectCarries(value)) {
            if (!run.uncarried.contains(templateName))
                run.uncarried << templateName;
            return;
        }
    }
}

// Writes the first row of a template select in the template dialect; false
// when the select finds no row.
bool writeTemplateFile(Context &ctx, const QString &select, const QString &fileName, const QString &header,
                       const QStringList &columns)
{
    Query query(ctx.conDestination);
    OpenSQL(query, select);
    if (query.RecordCount() == 0)
        return false;
    QStringList values;
    for (const QString &column : columns)
        values << query.FieldByName(column).AsString();
    ctx.fs.WriteAll(PackageFile(ctx, fileName), TemplateDialectFile(header, values));
    return true;
}

// The list files are written a row at a time, letting the window handle its
// messages after each row.
void writeTemplateList(Context &ctx, RunState &run)
{
    Query list(ctx.conDestination);
    OpenSQL(list, TemplateList(ctx.dialect(), run.code, run.hasFamlawFlag));
    QByteArray bytes;
    for (int r = 0; r < list.RecordCount(); ++r) {
        QStringList values = rowValues(list, r);
        const int id = list.ValueAt(r, IdColumn).AsInteger();
        values[PathColumn] = run.names.Assign(id, values.at(PathColumn), values.at(ExtensionColumn));
        run.templateNames.insert(id, values.at(NameColumn));
        noteUncarried(run, values, values.at(NameColumn));
        bytes += ListDialectLine(values);
        ctx.ui.ProcessEvents();
    }
    ctx.fs.WriteAll(PackageFile(ctx, kTemplateList), bytes);
}

void writeMergeFieldList(Context &ctx, RunState &run)
{
    Query list(ctx.conDestination);
    OpenSQL(list, MergeFieldList(ctx.dialect(), run.code));
    QByteArray bytes;
    for (int r = 0; r < list.RecordCount(); ++r) {
        const QStringList values = rowValues(list, r);
        const QString owner = run.templateNames.value(list.ValueAt(r, 0).AsInteger(), values.at(0));
        noteUncarried(run, values, owner);
        bytes += ListDialectLine(values);
        ctx.ui.ProcessEvents();
    }
    ctx.fs.WriteAll(PackageFile(ctx, kMergeFieldList), bytes);
}

// The native file a document is copied to. The extension comes from the
// database unchanged, so the file name is checked to stay in the folder.
QString documentTarget(Context &ctx, const QString &code, const QString &packagePath)
{
    const QString folder = templatesFolder(code) + QLatin1Char('\\');
    const QString fileName = packagePath.mid(folder.size());
    if (!isFolderName(code) || !packagePath.startsWith(folder) || fileName.isEmpty() ||
        fileName.contains(QLatin1Char('\\')) || fileName.contains(QLatin1Char('/')))
        throw FileError(QStringLiteral("The package path \"") + packagePath +
                        QStringLiteral("\" does not name a file in the matter type's folder."));
    return NativePath(GetProgramFolder(ctx) + packagePath);
}

void copyDocuments(Context &ctx, RunState &run)
{
    Query documents(ctx.conDestination);
    OpenSQL(documents, TemplateDocuments(ctx.dialect(), run.code));
    for (documents.First(); !documents.Eof(); documents.Next()) {
        const int id = documents.FieldByName(QStringLiteral("IDSEQ")).AsInteger();
        const QString name = documents.FieldByName(QStringLiteral("NAME")).AsString();
        AuditRow row;
        row.name = name;
        row.matterType = run.code;
        row.oldIds << id;
        row.oldPaths << documents.FieldByName(QStringLiteral("DOC_PATH")).AsString();
        try {
            const QByteArray bytes = ctx.fs.ReadAll(NativePath(ctx.Site.DocPath + row.oldPaths.first()));
            Query lookup(ctx.conDestination);
            OpenSQL(lookup, TemplateLookup(ctx.dialect(), run.code, run.hasFamlawFlag, id));
            const QString packagePath =
                run.names.Assign(id, lookup.FieldByName(QStringLiteral("DOC_PATH")).AsString(),
                                 lookup.FieldByName(QStringLiteral("DOC_EXTENSION")).AsString());
            ctx.fs.WriteAll(documentTarget(ctx, run.code, packagePath), bytes);
            row.action = QStringLiteral("exported");
            row.newPath = packagePath;
        } catch (const Error &e) {
            ctx.ui.Inform(QStringLiteral("Couldn't export template \"") + name + QStringLiteral("\": ") + e.text());
            row.action = QStringLiteral("document missing");
            row.reason = e.text();
        }
        recordRow(ctx, row);
    }
}

QString completion(const RunState &run)
{
    if (run.uncarried.isEmpty())
        return QStringLiteral("Export complete.");
    return QStringLiteral("Export complete.\n\nThese templates hold a double quote, a carriage return or a "
                          "character outside Windows-1252, which will not install unchanged:\n") +
           run.uncarried.join(QLatin1Char('\n'));
}

// Steps that end the run early give the message to show.
QString writePackage(Context &ctx, const QString &udfName, const QString &calcType)
{
    if (!udfName.isEmpty() && !writeTemplateFile(ctx, FindUdfTemplate(udfName), QStringLiteral("MatterUDFTemplate.csv"),
                                                 UdfTemplateHeaderNames().join(QLatin1Char(',')), UdfTemplateColumns()))
        return QStringLiteral("Invalid UDF Template selected.");
    if (!calcType.isEmpty() &&
        !writeTemplateFile(ctx, FindCalcTemplate(calcType), QStringLiteral("MatterCalcTemplate.csv"),
                           CalcTemplateColumns().join(QStringLiteral(", ")), CalcTemplateColumns()))
        return QStringLiteral("Invalid Calc Template selected.");

    RunState run;
    run.code = ctx.CurrentMatterType;
    run.hasFamlawFlag = HasFamlawFlagColumn(ctx);
    try {
        writeTemplateList(ctx, run);
        writeMergeFieldList(ctx, run);
    } catch (const Error &e) {
        return QStringLiteral("Failed to export template list: ") + e.text();
    }
    copyDocuments(ctx, run);
    return completion(run);
}

} // namespace

void OpenExport(Context &ctx, TemplateSelectorModel &selector)
{
    SetAllTicks(ctx, selector, false);
}

void OpeningWork(Context &ctx, TemplateSelectorModel &selector)
{
    ctx.CurrentMatterType = TrimBlanks(ctx.ui.InputText(
        QStringLiteral("Matter Type"), QStringLiteral("Please enter the Matter Type you want to export:")));
    Query sql(ctx.conDestination);
    OpenSQL(sql, FindMatterType(ctx.CurrentMatterType));
    if (sql.RecordCount() == 0) {
        sql.Close();
        ctx.ui.Inform(QStringLiteral("Matter Type not found."));
        throw SilentAbort();
    }
    const QString code = sql.FieldByName(QStringLiteral("MATT_TYPE")).AsString();
    ctx.CurrentMatterType = code;
    ctx.CurrentMatterDescription = sql.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
    sql.Close();
    if (!isFolderName(code)) {
        ctx.ui.Inform(QStringLiteral("Matter Type \"") + code +
                      QStringLiteral("\" cannot be used as a folder name under Data\\Templates."));
        throw SilentAbort();
    }

    makeFolder(ctx, QStringLiteral("\\Data"));
    makeFolder(ctx, QStringLiteral("\\Data\\Templates"));
    makeFolder(ctx, templatesFolder(code));
    ctx.fs.WriteAll(PackageFile(ctx, QStringLiteral("MattType.txt")),
                    toCp1252(code) + "\r\n" + toCp1252(ctx.CurrentMatterDescription) + "\r\n");

    selector.Open(TemplateSelector(ctx.dialect(), code));
    RunSQL(ctx, SetTemplateKeys(ctx.dialect(), code));
    RunSQL(ctx, SetMergeFieldKeys(code));
}

void SetAllTicks(Context &ctx, TemplateSelectorModel &selector, bool checked)
{
    // A pending tick is stored first, so the update has the last word.
    selector.Post();
    RunSQL(ctx, ExportStatements::SetAllTicks(checked));
    if (selector.IsOpen())
        selector.Refresh();
}

void ExportRun(Context &ctx, TemplateSelectorModel &selector, const QString &udfLabels, const QString &calcLabels)
{
    auditedRun(ctx, QStringLiteral("export"), [&] {
        selector.Post();
        // The pointer is normal again before the closing message, on every way out.
        const QString outcome = [&] {
            BusyCursor busy(ctx.ui);
            return writePackage(ctx, TrimBlanks(udfLabels), TrimBlanks(calcLabels));
        }();
        if (!outcome.startsWith(QLatin1String("Export complete.")))
            noteOutcome(ctx, QStringLiteral("stopped"), outcome);
        ctx.ui.Inform(outcome);
    });
}

} // namespace ExportTemplates
