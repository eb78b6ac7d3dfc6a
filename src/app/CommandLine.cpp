/*
 * Turns the arguments of the command line into one command run and its exit status. runCommandLine
 * picks a Command by the first argument, parse checks the rest into Options, and the command calls
 * a Session, which builds contexts, connects databases and does the work. Commands that may cover
 * several databases go through eachDatabase, which handles one at a time and keeps the worst
 * status. Text is printed as the work goes on, while JSON objects gather in m_reports until finish
 * prints them. The text and JSON helpers read the same outcomes, so a new kind of action needs a
 * word in both.
 */
#include "app/CommandLine.h"

#include "app/TerminalUi.h"
#include "convert/u_TemplatePathConvert.h"
#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "export/ExportTemplates.h"
#include "import/StoreCheck.h"
#include "import/UndoRecord.h"
#include "import/UndoRun.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/db/Transaction.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/DryRunFileSystem.h"
#include "site/platform/LocalFileSystem.h"
#include "site/records/AuditLog.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using u_DocImport::InstallOutcome;
using u_DocImport::TemplateOutcome;
using u_UDFTemplate::LabelDecision;

// The numbers are the process's exit statuses and must agree with kExitStatus. Their order is not
// one of severity: Incomplete is 3 but weighs less than Failed, which is why worse ranks them.
enum Status { Done = 0, Failed = 1, Usage = 2, Incomplete = 3 };

// Marks a mistake in the arguments. runCommandLine catches it ahead of the other errors, adds the
// usage text and returns 2 instead of 1.
class UsageError : public Error {
public:
    using Error::Error;
};

// What the parser found, as the commands use it.
struct Options {
    QString command;
    // Empty when the option was not given, which differs from giving DB1: history then takes every
    // database and undo the database of the named run.
    std::optional<QString> database;
    std::optional<QString> package;
    std::optional<QString> to;
    // The one option that may be repeated; empty when no template was named.
    QStringList templates;
    // What is left once the options are taken out. parse has checked the count against the
    // command's limits, so a command may read an argument it requires without testing for it.
    QStringList positional;
    // yes and no are never both true, because parse refuses the pair. Both false means the user
    // gave no answer in advance.
    bool yes = false;
    bool no = false;
    bool quiet = false;
    bool noBackup = false;
    bool json = false;
};

// The options, each defined once; a command lists those it takes.
QCommandLineOption databaseOption(const QString &description)
{
    // The third part is the value's name. An option that has one takes a value, and parse and
    // optionSyntax both test for it; an option without one is a plain flag.
    return {QStringLiteral("database"), description, QStringLiteral("D")};
}
QCommandLineOption databaseOne()
{
    return databaseOption(QStringLiteral("DB1 ... DBn as the site lists them (default DB1)"));
}
QCommandLineOption databaseEach()
{
    return databaseOption(QStringLiteral("DB1 ... DBn as the site lists them (default DB1); all: each in turn"));
}
QCommandLineOption packageOption()
{
    return {
        QStringLiteral("package"),
        QStringLiteral("the package's Data folder, the one holding MattType.txt (default: Data beside the program)"),
        QStringLiteral("DIR")};
}
QCommandLineOption yesOption(const QString &what)
{
    // No value name, so this is a flag.
    return {QStringLiteral("yes"), QStringLiteral("answers yes to every question of the ") + what};
}
QCommandLineOption noOption(const QString &what)
{
    return {QStringLiteral("no"), QStringLiteral("answers no to every question of the ") + what};
}
QCommandLineOption quietOption()
{
    return {QStringLiteral("quiet"), QStringLiteral("prints only the summary and errors")};
}

QCommandLineOption jsonOption()
{
    return {QStringLiteral("json"),
            QStringLiteral("prints one JSON document on standard output, in the words of the audit log; the text "
                           "goes to standard error")};
}

class Session;

// A command of the command line: its name, what it does, the options and
// arguments it takes, and its run.
class Command {
public:
    // Commands are owned and deleted through pointers to this class, so the destructor must be
    // virtual.
    virtual ~Command() = default;
    virtual QString name() const = 0;
    virtual QString summary() const = 0;
    virtual QList<QCommandLineOption> options() const = 0;
    // The arguments as the usage shows them, and how many it takes.
    virtual QString argumentSyntax() const { return {}; }
    // parse enforces both limits. With the two defaults of 0 any argument is refused, so a command
    // that takes arguments overrides mostArguments and, if one is required, this as well.
    virtual int fewestArguments() const { return 0; }
    virtual int mostArguments() const { return 0; }
    // Whether --database all is allowed.
    virtual bool takesAll() const { return true; }
    // Called after parse has accepted the arguments; returns the exit status. An error is reported
    // by throwing.
    virtual int run(Session &session) = 0;
};

// The command's own parser over its options; anything else is a usage error.
Options parse(const Command &command, const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes a single dash count like two, so -json means --json and not the four options j, s, o
    // and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<QCommandLineOption> options = command.options();
    parser.addOptions(options);
    // The parser expects the program's name as the first element, so it takes the place of the
    // command's name, which arguments.mid(1) leaves out. parse is used and not process, because
    // process would end the program itself on an error.
    if (!parser.parse(QStringList{QStringLiteral("tandrix-importer")} + arguments.mid(1))) {
        if (!parser.unknownOptionNames().isEmpty())
            throw UsageError(QStringLiteral("%1 does not take the option --%2.")
                                 .arg(command.name(), parser.unknownOptionNames().first()));
        // Qt reports a missing value as text alone, so the option is read out of that text:
        // "Missing value after '--to'" becomes "--to needs a value." Any other wording falls
        // through to the parser's own message.
        const QRegularExpressionMatch missing =
            QRegularExpression(QStringLiteral("^Missing value after '(.*)'")).match(parser.errorText());
        if (missing.hasMatch())
            throw UsageError(missing.captured(1) + QStringLiteral(" needs a value."));
        throw UsageError(parser.errorText());
    }
    // Checks what the parser lets pass. An empty value, as in --to=, is refused, and so is a
    // second value for an option other than --template, because parser.value would quietly take
    // the last one. Flags have no values and are skipped.
    for (const QCommandLineOption &option : options) {
        const QString name = QStringLiteral("--") + option.names().first();
        const QStringList values = parser.values(option);
        if (option.valueName().isEmpty())
            continue;
        if (values.contains(QString()))
            throw UsageError(name + QStringLiteral(" needs a value."));
        if (values.size() > 1 && name != QLatin1String("--template"))
            throw UsageError(name + QStringLiteral(" is given more than once."));
    }
    // Looks for the option among those given before reading it. Qt warns when asked for the value
    // of an option the parser does not know, and each command defines just some of these names.
    const auto value = [&](const char *name) -> std::optional<QString> {
        const QString option = QString::fromLatin1(name);
        if (!parser.optionNames().contains(option))
            return std::nullopt;
        return parser.value(option);
    };
    const auto flag = [&](const char *name) { return parser.optionNames().contains(QString::fromLatin1(name)); };
    Options parsed;
    parsed.command = command.name();
    parsed.database = value("database");
    parsed.package = value("package");
    parsed.to = value("to");
    if (parser.optionNames().contains(QStringLiteral("template")))
        parsed.templates = parser.values(QStringLiteral("template"));
    parsed.positional = parser.positionalArguments();
    parsed.yes = flag("yes");
    parsed.no = flag("no");
    parsed.quiet = flag("quiet");
    parsed.noBackup = flag("no-backup");
    parsed.json = flag("json");
    // Names the arguments as the usage shows them, as in "export needs MATTERTYPE."
    if (parsed.positional.size() < command.fewestArguments())
        throw UsageError(QStringLiteral("%1 needs %2.").arg(command.name(), command.argumentSyntax()));
    // The element at mostArguments is the first one too many: export takes one, so a second
    // argument, at index 1, is the one named.
    if (parsed.positional.size() > command.mostArguments())
        throw UsageError(QStringLiteral("%1 takes no argument \"%2\".")
                             .arg(command.name(), parsed.positional.at(command.mostArguments())));
    if (parsed.yes && parsed.no)
        throw UsageError(QStringLiteral("--yes and --no cannot be given together."));
    // Refused here, before any database is touched. The methods behind these commands take the
    // first name of the target list and rely on there being just one.
    if (!command.takesAll() && parsed.database && parsed.database->compare(QLatin1String("all")) == 0)
        throw UsageError(
            QStringLiteral("%1 works on one database; --database all is not allowed.").arg(command.name()));
    return parsed;
}

// A plain maximum would be wrong here: Incomplete is 3 and Failed is 1, yet worse(Incomplete,
// Failed) must give Failed. On equal rank the first status is kept.
int worse(int a, int b)
{
    // An error outweighs an incomplete run, which outweighs a complete one.
    const auto rank = [](int status) { return status == Failed ? 2 : status == Incomplete ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

// The ids 12 and 13 give "12, 13"; an empty list gives an empty text.
QString joinIds(const QList<int> &ids)
{
    QStringList texts;
    for (const int id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

QString actionText(TemplateOutcome::Action action)
{
    // There is no default branch, so a compiler that checks enum switches can point out an action
    // added later. The empty text after the switch serves a value outside the enum.
    switch (action) {
    case TemplateOutcome::Action::New:
        return QStringLiteral("new");
    case TemplateOutcome::Action::ReplaceSameNameAndType:
        return QStringLiteral("replace same name and type");
    case TemplateOutcome::Action::ReplaceSameName:
        return QStringLiteral("replace same name");
    case TemplateOutcome::Action::Kept:
        return QStringLiteral("kept (answered No)");
    case TemplateOutcome::Action::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// One row per staged template: what was done (or, for plan, would be). A plan
// given no answer marks the rows where the install would ask, with what Yes
// would do there; it kept them only because it answers No.
QString templateRow(const TemplateOutcome &t, bool unanswered)
{
    // The name and the ids are filled in by one call, so a name that contains "%4" is not taken
    // for the place of the ids.
    if (unanswered && t.action == TemplateOutcome::Action::Kept)
        return QStringLiteral("  %1 %2 %3  (Yes replaces IDSEQ %4; No keeps them)")
            .arg(QStringLiteral("would ask"), -27)
            .arg(t.matterType, -10)
            .arg(t.name, joinIds(t.existingIds));
    // The negative widths pad on the right. The longest action text has 26 characters, so 27 keeps
    // the matter types in one column.
    QString row = QStringLiteral("  %1 %2 %3").arg(actionText(t.action), -27).arg(t.matterType, -10).arg(t.name);
    switch (t.action) {
    case TemplateOutcome::Action::ReplaceSameNameAndType:
    case TemplateOutcome::Action::ReplaceSameName:
        row += QStringLiteral("  (replaces IDSEQ %1)").arg(joinIds(t.existingIds));
        break;
    case TemplateOutcome::Action::Kept:
        row += QStringLiteral("  (keeps IDSEQ %1)").arg(joinIds(t.existingIds));
        break;
    case TemplateOutcome::Action::Refused:
        row += QStringLiteral("  (%1)").arg(t.reason);
        break;
    case TemplateOutcome::Action::New:
        break;
    }
    // Stands beside the action and does not replace it, since a template can be new or replaced
    // and still lack its document.
    if (t.withoutDocument)
        row += QStringLiteral("  [without its document]");
    return row;
}

QString labelText(LabelDecision::Action action)
{
    switch (action) {
    case LabelDecision::Action::New:
        return QStringLiteral("new");
    case LabelDecision::Action::Overwrite:
        return QStringLiteral("overwrite");
    case LabelDecision::Action::Kept:
        return QStringLiteral("kept (answered No)");
    case LabelDecision::Action::NotStaged:
        return QStringLiteral("not staged (its line failed)");
    }
    return {};
}

int statusOf(const InstallOutcome &outcome)
{
    // One template that was refused, unstaged, unfinished, unsaved, unrecorded or without its
    // document makes the run Incomplete. Templates kept because the answer was No do not count, as
    // that is what the user chose. Failed is not given here; a run that fails throws before it has
    // an outcome.
    return outcome.refusedTemplates > 0 || outcome.unstagedTemplates > 0 || outcome.missingDocuments > 0 ||
                   outcome.unfinishedTemplates > 0 || outcome.unsavedTemplates > 0 || outcome.unrecordedTemplates > 0
               ? Incomplete
               : Done;
}

// How the rows of a run are told: an install's, or a plan's given an answer
// or given none.
enum class Telling { Install, Plan, UnansweredPlan };

// The rows (unless quiet), the UDF and calculation decisions and the counts.
void printOutcome(TerminalUi &ui, const QString &heading, const QString &database, const InstallOutcome &outcome,
                  Telling telling)
{
    // In this mode a kept template is one the install would ask about, so the rows, the label
    // lines and the summary say "would ask" instead of "kept".
    const bool unanswered = telling == Telling::UnansweredPlan;
    ui.print(heading);
    // Indexed by the numeric value of the action, so each enumerator must stay below 5; a sixth
    // action needs a larger array.
    int counts[5] = {};
    // These lines are held back and printed under the summary. The rows above are left out with
    // --quiet, and the refusals and missing documents must still be told then.
    QStringList refused;
    QStringList withoutDocument;
    for (const TemplateOutcome &t : outcome.templates) {
        ui.print(templateRow(t, unanswered));
        ++counts[int(t.action)];
        if (t.action == TemplateOutcome::Action::Refused)
            refused << QStringLiteral("  refused: %1 (%2)").arg(t.name, t.reason);
        if (t.withoutDocument)
            withoutDocument << QStringLiteral("  without its document: ") + t.name;
    }
    // The UDF and calculation templates have decisions of the same type, so one loop prints both,
    // each with its own label in front.
    for (const auto &[kind, decisions] : {std::pair{QStringLiteral("UDF template"), outcome.udfTemplates},
                                          std::pair{QStringLiteral("Calculation template"), outcome.calcTemplates}}) {
        for (const LabelDecision &d : decisions) {
            ui.print(QStringLiteral("%1 %2: %3")
                         .arg(kind, d.name,
                              unanswered && d.action == LabelDecision::Action::Kept
                                  ? QStringLiteral("would ask (Yes overwrites it; No keeps it)")
                                  : labelText(d.action)));
        }
    }
    // Gives a line such as "DB1: 5 templates: 3 new, 1 replaced, 1 kept, 0 refused, 1 without
    // their document." The first four numbers add up to the total. The last one does not join that
    // sum, because such a template is already counted under its action. The two kinds of
    // replacement are told as one number.
    ui.print(QStringLiteral("%1: %2 templates: %3 new, %4 replaced, %5 %6, %7 refused, %8 without their document.")
                 .arg(database)
                 .arg(outcome.templates.size())
                 .arg(counts[int(TemplateOutcome::Action::New)])
                 .arg(counts[int(TemplateOutcome::Action::ReplaceSameNameAndType)] +
                      counts[int(TemplateOutcome::Action::ReplaceSameName)])
                 .arg(counts[int(TemplateOutcome::Action::Kept)])
                 .arg(unanswered ? QStringLiteral("would ask") : QStringLiteral("kept"))
                 .arg(counts[int(TemplateOutcome::Action::Refused)])
                 .arg(withoutDocument.size()),
             true);
    for (const QString &line : refused + withoutDocument)
        ui.print(line, true);
    // What the rows cannot show: lines that never became a row, and templates
    // left as they were because their backup or undo record failed.
    for (const auto &[count, text] :
         {std::pair{outcome.unstagedTemplates,
                    QStringLiteral("package line(s) could not be staged; see the lines above")},
          std::pair{outcome.unsavedTemplates,
                    QStringLiteral("template(s) not replaced: their backup could not be saved")},
          std::pair{outcome.unrecordedTemplates,
                    QStringLiteral("template(s) not installed: the undo record could not take them")}}) {
        // A count of zero prints nothing, so a run without trouble ends with its summary line.
        if (count > 0)
            ui.print(QStringLiteral("  %1 %2.").arg(count).arg(text), true);
    }
    if (outcome.unfinishedTemplates > 0)
        ui.print(QStringLiteral("  %1 installed template(s) wait for a document to be put in place or a replaced one "
                                "deleted; the next start on %2 finishes them.")
                     .arg(outcome.unfinishedTemplates)
                     .arg(database),
                 true);
    // The outcome names a backup folder for a plan too, but there it has not been made, so the two
    // cases are worded differently.
    if (telling == Telling::Install && !outcome.backupFolder.isEmpty())
        ui.print(QStringLiteral("Backup of the replaced templates: ") + outcome.backupFolder, true);
    if (telling != Telling::Install && !outcome.backupFolder.isEmpty())
        ui.print(QStringLiteral("Backup it would make: ") + outcome.backupFolder, true);
}

// The rows of a run for scripts, in the words of the audit log.
QJsonArray idsJson(const QList<int> &ids)
{
    // An empty list becomes an empty array and not null, so a script can loop over it in either
    // case.
    QJsonArray array;
    for (const int id : ids)
        array.append(id);
    return array;
}

// A new or replaced template without its document is called "document missing" instead of its
// action. The JSON counts are built on these words, so they differ from the text summary: three
// new templates, one without its document, are "3 new" in the text but 2 inserted and 1 document
// missing here.
QString auditAction(const TemplateOutcome &t)
{
    switch (t.action) {
    case TemplateOutcome::Action::New:
        return t.withoutDocument ? QStringLiteral("document missing") : QStringLiteral("inserted");
    case TemplateOutcome::Action::ReplaceSameNameAndType:
    case TemplateOutcome::Action::ReplaceSameName:
        return t.withoutDocument ? QStringLiteral("document missing") : QStringLiteral("replaced");
    case TemplateOutcome::Action::Kept:
        return QStringLiteral("kept");
    case TemplateOutcome::Action::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

QString auditAction(LabelDecision::Action action)
{
    // NotStaged is told as "refused"; installJson adds the reason to such a row.
    switch (action) {
    case LabelDecision::Action::New:
        return QStringLiteral("inserted");
    case LabelDecision::Action::Overwrite:
        return QStringLiteral("replaced");
    case LabelDecision::Action::Kept:
        return QStringLiteral("kept");
    case LabelDecision::Action::NotStaged:
        return QStringLiteral("refused");
    }
    return {};
}

QJsonObject installJson(const QString &database, const InstallOutcome &outcome, Telling telling)
{
    const bool unanswered = telling == Telling::UnansweredPlan;
    QJsonArray rows;
    // Keyed by the word of the action, so both kinds of replacement fall under "replaced".
    QMap<QString, int> counts;
    for (const TemplateOutcome &t : outcome.templates) {
        QJsonObject row{{QStringLiteral("table"), QStringLiteral("dcTemplates")},
                        {QStringLiteral("template"), t.name},
                        {QStringLiteral("matterType"), t.matterType},
                        {QStringLiteral("action"), auditAction(t)},
                        {QStringLiteral("oldIdseq"), idsJson(t.existingIds)}};
        // The word "replaced" does not say how the old template was matched, so the row carries
        // that separately.
        if (t.action == TemplateOutcome::Action::ReplaceSameName)
            row.insert(QStringLiteral("replaces"), QStringLiteral("same name"));
        else if (t.action == TemplateOutcome::Action::ReplaceSameNameAndType)
            row.insert(QStringLiteral("replaces"), QStringLiteral("same name and type"));
        if (!t.reason.isEmpty())
            row.insert(QStringLiteral("reason"), t.reason);
        // Where the install would ask; the plan answered No.
        if (unanswered && t.action == TemplateOutcome::Action::Kept)
            row.insert(QStringLiteral("asks"), true);
        ++counts[auditAction(t)];
        rows.append(row);
    }
    for (const auto &[table, decisions] : {std::pair{QStringLiteral("MatterUDFTemplate"), outcome.udfTemplates},
                                           std::pair{QStringLiteral("FileCalcLabel"), outcome.calcTemplates}}) {
        // These rows share the array with the templates but are not counted: the counts below are
        // about templates alone.
        for (const LabelDecision &d : decisions) {
            QJsonObject row{{QStringLiteral("table"), table},
                            {QStringLiteral("template"), d.name},
                            {QStringLiteral("action"), auditAction(d.action)}};
            if (d.action == LabelDecision::Action::NotStaged)
                row.insert(QStringLiteral("reason"), QStringLiteral("its line could not be staged"));
            if (unanswered && d.action == LabelDecision::Action::Kept)
                row.insert(QStringLiteral("asks"), true);
            rows.append(row);
        }
    }
    QJsonObject countObject;
    // Each of the five words is written out even when its count is 0, so the keys of the object do
    // not depend on what happened.
    for (const QString &action : {QStringLiteral("inserted"), QStringLiteral("replaced"), QStringLiteral("kept"),
                                  QStringLiteral("refused"), QStringLiteral("document missing")})
        countObject.insert(action, counts.value(action));
    countObject.insert(QStringLiteral("unstaged"), outcome.unstagedTemplates);
    countObject.insert(QStringLiteral("unsaved"), outcome.unsavedTemplates);
    countObject.insert(QStringLiteral("unrecorded"), outcome.unrecordedTemplates);
    countObject.insert(QStringLiteral("unfinished"), outcome.unfinishedTemplates);
    // backupFolder is null when the outcome names none. For a plan it is the folder an install
    // would make.
    return {
        {QStringLiteral("database"), database},
        {QStringLiteral("operation"), telling == Telling::Install ? QStringLiteral("install") : QStringLiteral("plan")},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("counts"), countObject},
        {QStringLiteral("backupFolder"),
         outcome.backupFolder.isEmpty() ? QJsonValue() : QJsonValue(outcome.backupFolder)}};
}

// Serves both the undo that was carried out and the one that was shown and declined; applied tells
// them apart.
QJsonObject undoJson(const QString &database, const Undo::UndoOutcome &outcome, bool applied)
{
    QJsonArray rows;
    QJsonObject counts;
    // All four actions start at 0, so that an action no row has still appears in the counts.
    for (const Undo::UndoRow::Action action : {Undo::UndoRow::Action::Removed, Undo::UndoRow::Action::PutBack,
                                               Undo::UndoRow::Action::Kept, Undo::UndoRow::Action::Left})
        counts.insert(Undo::actionText(action), 0);
    for (const Undo::UndoRow &r : outcome.rows) {
        // The keys are the same for each row: a matter type or new id that does not exist is null.
        // The reason is the exception and is left out when empty.
        QJsonObject row{
            {QStringLiteral("table"), r.table},
            {QStringLiteral("template"), r.name},
            {QStringLiteral("matterType"), r.matterType.isEmpty() ? QJsonValue() : QJsonValue(r.matterType)},
            {QStringLiteral("action"), Undo::actionText(r.action)},
            {QStringLiteral("oldIdseq"), idsJson(r.oldIds)},
            {QStringLiteral("newIdseq"), r.newId ? QJsonValue(*r.newId) : QJsonValue()}};
        if (!r.reason.isEmpty())
            row.insert(QStringLiteral("reason"), r.reason);
        rows.append(row);
        const QString action = Undo::actionText(r.action);
        counts.insert(action, counts.value(action).toInt() + 1);
    }
    return {{QStringLiteral("database"), database}, {QStringLiteral("operation"), QStringLiteral("undo")},
            {QStringLiteral("run"), outcome.run},   {QStringLiteral("backupFolder"), outcome.folder},
            {QStringLiteral("applied"), applied},   {QStringLiteral("rows"), rows},
            {QStringLiteral("counts"), counts}};
}

// For the methods that run without eachDatabase and so must set their own status. Where
// eachDatabase runs as well, as for convert, report inserts the same key again, which replaces the
// value and does not double it.
QJsonObject withStatus(QJsonObject object, int status)
{
    object.insert(QStringLiteral("exitStatus"), status);
    return object;
}

// undone is null for a run still in effect, otherwise an object with the time and the run that
// undid it.
QJsonObject runJson(const Undo::RecordedRun &run)
{
    return {{QStringLiteral("run"), run.name},
            {QStringLiteral("backupFolder"), run.folder},
            {QStringLiteral("start"), run.started.toString(Qt::ISODate)},
            {QStringLiteral("templates"), run.templates},
            {QStringLiteral("labels"), run.labels},
            {QStringLiteral("undone"),
             run.undone ? QJsonValue(QJsonObject{{QStringLiteral("time"), run.undone->at.toString(Qt::ISODate)},
                                                 {QStringLiteral("run"), run.undone->by}})
                        : QJsonValue()}};
}

// Only the templates left alone are rows: the others all went the one way
// the counts say.
QJsonObject convertJson(const QString &database, const u_TemplatePathConvert::ConvertOutcome &outcome)
{
    // Each of these rows is one template with one id, wrapped in an array so that oldIdseq has the
    // same form as in the install's rows.
    QJsonArray rows;
    for (const u_TemplatePathConvert::LeftAlone &t : outcome.leftAlone)
        rows.append(QJsonObject{{QStringLiteral("table"), QStringLiteral("dcTemplates")},
                                {QStringLiteral("template"), t.name},
                                {QStringLiteral("matterType"), t.matterType},
                                {QStringLiteral("action"), QStringLiteral("kept")},
                                {QStringLiteral("oldIdseq"), idsJson({t.idseq})},
                                {QStringLiteral("reason"), t.reason}});
    return {{QStringLiteral("database"), database},
            {QStringLiteral("operation"), QStringLiteral("convert")},
            {QStringLiteral("alreadyConverted"), outcome.alreadyConverted},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("counts"), QJsonObject{{QStringLiteral("moved"), outcome.moved},
                                                   {QStringLiteral("document missing"), outcome.missing},
                                                   {QStringLiteral("kept"), int(outcome.leftAlone.size())}}}};
}

// What a plan's run would change on the disk.
struct FileChanges {
    QStringList createdFolders;
    QStringList written;
    QStringList deleted;
};

// The audit log is left out, and the folders made only for it: the plan
// logs no install, since it did none.
FileChanges plannedChanges(const Context &ctx, const DryRunFileSystem &dryRun)
{
    // Drops the log file first, then the folders that served nothing but the log. If A, A/logs and
    // A/docs are created, and A/logs/log and A/docs/1.doc written, A/logs goes, while A stays
    // because of A/docs.
    FileChanges changes{dryRun.createdFolders(), dryRun.writtenFiles(), dryRun.deletedFiles()};
    QString log;
    try {
        // Made absolute, cleaned and given native separators, because it is compared as plain text
        // with the paths the dry run recorded.
        log = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(AuditRun::writtenFile(ctx)).absoluteFilePath()));
    } catch (const FileError &) {
        return changes; // no log could be written, so none was planned
    }
    changes.written.removeAll(log);
    // The separator is part of the comparison, so that A/logs2 does not count as lying under
    // A/logs.
    const auto under = [](const QString &path, const QString &folder) {
        return path.startsWith(folder + QDir::separator());
    };
    // A copy, since the test below looks through the whole list while removeIf is taking entries
    // out of the original.
    const QStringList folders = changes.createdFolders;
    changes.createdFolders.removeIf([&](const QString &folder) {
        // Finds something under the folder other than the way to the log. A folder that itself
        // leads to the log is not enough: with A, A/B and A/B/log, the folder A/B does not keep A,
        // so both go. Anything else inside A/B is itself under A and would keep it.
        const auto forMore = [&](const QString &path) { return under(path, folder) && !under(log, path); };
        return under(log, folder) && std::none_of(changes.written.begin(), changes.written.end(), forMore) &&
               std::none_of(folders.begin(), folders.end(), forMore);
    });
    return changes;
}

QJsonObject fileChangesJson(const FileChanges &changes)
{
    return {{QStringLiteral("createdFolders"), QJsonArray::fromStringList(changes.createdFolders)},
            {QStringLiteral("written"), QJsonArray::fromStringList(changes.written)},
            {QStringLiteral("deleted"), QJsonArray::fromStringList(changes.deleted)}};
}

void printFileChanges(TerminalUi &ui, const FileChanges &changes)
{
    for (const QString &folder : changes.createdFolders)
        ui.print(QStringLiteral("would create folder: ") + folder);
    for (const QString &file : changes.written)
        ui.print(QStringLiteral("would write: ") + file);
    for (const QString &file : changes.deleted)
        ui.print(QStringLiteral("would delete: ") + file);
}

// "  missing document      \DB1\2024\3\Templates\12.doc  (template 12 Letter to Client)"
QString findingRow(const StoreFinding &f)
{
    // A finding need not have a path, a template or a detail. The parts that exist are collected
    // and joined, so a missing one leaves no gap.
    QStringList parts;
    if (!f.path.isEmpty())
        parts << f.path;
    // An id of 0 means that the finding belongs to no template. A template without a name is shown
    // by its number alone.
    if (f.templateId != 0)
        parts << (f.templateName.isEmpty() ? QStringLiteral("(template %1)").arg(f.templateId)
                                           : QStringLiteral("(template %1 %2)").arg(f.templateId).arg(f.templateName));
    if (!f.detail.isEmpty())
        parts << f.detail;
    return QStringLiteral("  %1 %2").arg(StoreCheck::kindText(f.kind), -21).arg(parts.join(QStringLiteral("  ")));
}

QMap<StoreFinding::Kind, int> countsOf(const QList<StoreFinding> &findings)
{
    // A kind without a finding has no entry, so the callers read with value(), which gives 0 for
    // it.
    QMap<StoreFinding::Kind, int> counts;
    for (const StoreFinding &f : findings)
        ++counts[f.kind];
    return counts;
}

void printFindings(TerminalUi &ui, const QString &database, const QList<StoreFinding> &findings)
{
    for (const StoreFinding &f : findings)
        ui.print(findingRow(f));
    if (findings.isEmpty()) {
        // A result without findings is told as well, even where rows are left out, so that silence
        // is not mistaken for a check that did not run.
        ui.print(database + QStringLiteral(": nothing found."), true);
        return;
    }
    const QMap<StoreFinding::Kind, int> counts = countsOf(findings);
    QStringList texts;
    // Goes by the order of StoreCheck::kinds() and leaves out kinds without a finding, as in "DB1:
    // 2 findings: 2 missing document."
    for (const StoreFinding::Kind kind : StoreCheck::kinds()) {
        if (counts.value(kind) > 0)
            texts << QStringLiteral("%1 %2").arg(counts.value(kind)).arg(StoreCheck::kindText(kind));
    }
    ui.print(QStringLiteral("%1: %2 finding%3: %4.")
                 .arg(database)
                 .arg(findings.size())
                 .arg(findings.size() == 1 ? QString() : QStringLiteral("s"))
                 .arg(texts.join(QStringLiteral(", "))),
             true);
}

QJsonObject findingsJson(const QString &database, const QList<StoreFinding> &findings)
{
    QJsonArray rows;
    for (const StoreFinding &f : findings) {
        rows.append(
            QJsonObject{{QStringLiteral("kind"), StoreCheck::kindKey(f.kind)},
                        {QStringLiteral("path"), f.path},
                        {QStringLiteral("idseq"), f.templateId != 0 ? QJsonValue(f.templateId) : QJsonValue()},
                        {QStringLiteral("template"), f.templateId != 0 ? QJsonValue(f.templateName) : QJsonValue()},
                        {QStringLiteral("detail"), f.detail}});
    }
    // The counts hold each kind, with 0 where nothing was found, so a script can read a key
    // without testing for it.
    const QMap<StoreFinding::Kind, int> counts = countsOf(findings);
    QJsonObject countObject;
    for (const StoreFinding::Kind kind : StoreCheck::kinds())
        countObject.insert(StoreCheck::kindKey(kind), counts.value(kind));
    return {{QStringLiteral("database"), database},
            {QStringLiteral("findings"), rows},
            {QStringLiteral("counts"), countObject}};
}

// "  put back  dcTemplates           PROB       Letter to Client  (IDSEQ 12, 13; installed as 40)"
QString undoRowText(const Undo::UndoRow &row)
{
    // The ids, the new number and the reason may each be absent. Those present are joined by
    // semicolons, and with none of them the brackets are left out too.
    QStringList details;
    if (!row.oldIds.isEmpty())
        details << QStringLiteral("IDSEQ ") + joinIds(row.oldIds);
    if (row.newId)
        details << QStringLiteral("installed as %1").arg(*row.newId);
    if (!row.reason.isEmpty())
        details << row.reason;
    QString text = QStringLiteral("  %1 %2 %3 %4")
                       .arg(Undo::actionText(row.action), -9)
                       .arg(row.table, -21)
                       .arg(row.matterType, -10)
                       .arg(row.name);
    if (!details.isEmpty())
        text += QStringLiteral("  (") + details.join(QStringLiteral("; ")) + QLatin1Char(')');
    return text;
}

// Prints the undo twice over its life: before the question as what would happen, and afterwards as
// what did. The heading is the part that says which.
void printUndo(TerminalUi &ui, const QString &heading, const Undo::UndoOutcome &outcome)
{
    ui.print(heading);
    // Indexed by the value of the action, so it has to grow if UndoRow gets another one.
    int counts[4] = {};
    for (const Undo::UndoRow &row : outcome.rows) {
        ui.print(undoRowText(row));
        ++counts[int(row.action)];
    }
    ui.print(QStringLiteral("%1: %2 removed, %3 put back, %4 kept, %5 left.")
                 .arg(outcome.run)
                 .arg(counts[int(Undo::UndoRow::Action::Removed)])
                 .arg(counts[int(Undo::UndoRow::Action::PutBack)])
                 .arg(counts[int(Undo::UndoRow::Action::Kept)])
                 .arg(counts[int(Undo::UndoRow::Action::Left)]),
             true);
}

// "  2024-03-01T10:15:00  4 templates, 1 UDF/calculation  DB1-20240301-101500  not undone"
QString historyRowText(const Undo::RecordedRun &run)
{
    const QString undone =
        run.undone ? QStringLiteral("undone %1 by %2").arg(run.undone->at.toString(Qt::ISODate), run.undone->by)
                   : QStringLiteral("not undone");
    // The folder and the text after it are filled in by one call, so a percent sign followed by a
    // digit in the folder's name is not taken for a place.
    return QStringLiteral("  %1  %2 templates, %3 UDF/calculation  %4  %5")
        .arg(run.started.toString(Qt::ISODate))
        .arg(run.templates)
        .arg(run.labels)
        .arg(run.folder, undone);
}

// What the commands share: the options given, the terminal, the site and
// its databases.
class Session {
public:
    Session(const Options &options, const Registry &registry, const QString &programFolder)
        : m_options(options),
          m_registry(registry),
          m_programFolder(programFolder)
    {
        m_ui.setQuiet(options.quiet);
        // With --json the text moves to standard error, which leaves standard output to the one
        // document that finish prints.
        if (options.json)
            m_ui.setTextToError();
    }

    // Prints the JSON document of the run, when asked for; gives the status.
    int finish(int status);

    // --yes or --no, else the terminal; without one the questions cannot be asked.
    void takeAnswers(const QString &questions);

    // A context on the site with the front end's own folders.
    std::unique_ptr<Context> makeContext(FileSystem &fs);
    // Reads the settings through a context of its own, without connecting to a database.
    SiteSettings loadSite();
    QStringList targets(const SiteSettings &site);
    QStringList targets(const SiteSettings &site, const QString &wanted);
    // Connects the context to the database; an error when it does not connect.
    void connect(Context &ctx, const QString &database);
    // Runs the function for each target database and returns the worst of the results.
    int eachDatabase(const std::function<int(const QString &)> &run);
    int install(const QString &database, bool plan);
    int plan();
    int undo();
    int history(const QString &database);
    int exportPackage();
    int convert(const QString &database);
    int check();
    int databases();

private:
    int check(const QString &database);
    // The JSON object of a database's run, with its exit status and error.
    void report(const QString &database, qsizetype reported, int status, const QString &error);

    // References to objects of the caller. Both must outlive the session, as must the Options that
    // runCommandLine keeps beside it.
    const Options &m_options;
    const Registry &m_registry;
    const QString m_programFolder;
    // Shared by the contexts of the run, so answers, quiet and echo settings hold for each
    // database.
    TerminalUi m_ui;
    LocalFileSystem m_fs;
    // Set by targets when all databases were asked for. It turns on the headings between databases
    // and makes the JSON document an array.
    bool m_all = false;
    // The package folder is the program's, not a database's: checked once.
    bool m_packageChecked = false;
    // A plan given neither --yes nor --no: planned as No, the questions marked.
    bool m_unanswered = false;
    // Holds one object for each database a command worked on, or one for the whole command. finish
    // prints them.
    QJsonArray m_reports;
};

// Each database gets a new context, so nothing carries over from the last one. The file system
// must outlive the context that is returned.
std::unique_ptr<Context> Session::makeContext(FileSystem &fs)
{
    auto ctx = std::make_unique<Context>(m_ui, m_registry, fs, m_programFolder);
    // export writes its package where --to says; the other commands read theirs from --package.
    // Without the option the context keeps its own default.
    const std::optional<QString> &folder =
        m_options.command == QLatin1String("export") ? m_options.to : m_options.package;
    // A relative folder is resolved against the current directory here, and parts such as ".." are
    // removed.
    if (folder)
        ctx->setPackageFolder(QDir::cleanPath(QFileInfo(*folder).absoluteFilePath()));
    return ctx;
}

SiteSettings Session::loadSite()
{
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    try {
        LoadSiteSettings(*ctx);
    } catch (const Error &e) {
        // Adds what was being done, since the cause alone would not tell the user that the site's
        // settings are meant.
        throw Error(QStringLiteral("The site settings could not be read: ") + e.text());
    }
    return ctx->site;
}

QStringList Session::targets(const SiteSettings &site)
{
    // history lists every database unless told one.
    const QString byDefault =
        m_options.command == QLatin1String("history") ? QStringLiteral("all") : QStringLiteral("DB1");
    return targets(site, m_options.database.value_or(byDefault));
}

QStringList Session::targets(const SiteSettings &site, const QString &wanted)
{
    const QStringList names = databaseNames(site.DatabaseCount);
    // The names are compared exactly, so "All" or "db1" is an unknown database. Asking for all
    // sets m_all even when the site lists a single database.
    if (wanted == QLatin1String("all")) {
        if (names.isEmpty())
            throw Error(QStringLiteral("The site lists no databases."));
        m_all = true;
        return names;
    }
    // Checked against the site's list before anything is opened. undo also passes in the name
    // found in a run's record, so a database the site no longer lists is refused here.
    if (!names.contains(wanted)) {
        const QString listed = names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
        throw UsageError(QStringLiteral("unknown database \"%1\"; the site lists: %2.").arg(wanted, listed));
    }
    return {wanted};
}

void Session::connect(Context &ctx, const QString &database)
{
    ctx.CurrentDatabase = database;
    ConnectDatabase(ctx, database);
    // A failed connect is read from the state of the connection. The refusal of the lock is the
    // most exact cause and goes first, then the failure to open, then a plain sentence when
    // neither is known.
    if (ctx.conDestination.Connected())
        return;
    // The windows show fixed texts; here the cause is told, never the login.
    const Connection &connection = ctx.conDestination;
    if (!connection.lockRefusal().isEmpty())
        throw Error(connection.lockRefusal());
    if (!connection.openFailure().isEmpty())
        throw Error(QStringLiteral("Cannot connect to %1: %2.").arg(database, connection.openFailure()));
    throw Error(QStringLiteral("Cannot connect to %1.").arg(database));
}

int Session::eachDatabase(const std::function<int(const QString &)> &run)
{
    // Outside the try below, so an unknown database or unreadable site settings end the command
    // before the first database is worked on.
    const QStringList names = targets(loadSite());
    int status = Done;
    for (const QString &database : names) {
        if (m_all && !m_options.json)
            m_ui.print(QStringLiteral("== %1 ==").arg(database), true);
        // Failed until run returns, so each of the caught exceptions leaves the right status
        // without setting it.
        int result = Failed;
        // The number of reports before the run. report compares it with the number afterwards to
        // see whether the run left an object of its own.
        const qsizetype reported = m_reports.size();
        QString error;
        try {
            result = run(database);
        } catch (const RunStopped &) {
            throw; // the databases after it are not started either
        } catch (const SilentAbort &) {
            // This exception brings no message here; the cause was already given to the user
            // interface as a result, so it is fetched from there.
            error = m_ui.recentResults();
        } catch (const std::exception &e) {
            // An ordinary error ends this database alone; the loop goes on with the next one.
            error = QString::fromStdString(e.what());
        }
        if (!error.isEmpty())
            m_ui.printError(error);
        if (m_options.json)
            report(database, reported, result, error);
        // With DB1 done, DB2 failed and DB3 incomplete, the status goes from Done to Failed and
        // stays there.
        status = worse(status, result);
    }
    return status;
}

void Session::report(const QString &database, qsizetype reported, int status, const QString &error)
{
    // With two reports before the run and three after it, the object at index 2 is taken out,
    // completed and appended again. If the run threw before it reported, there is none, and a new
    // object with the name of the database carries the error.
    QJsonObject object = m_reports.size() > reported ? m_reports.takeAt(reported).toObject()
                                                     : QJsonObject{{QStringLiteral("database"), database}};
    if (!error.isEmpty())
        object.insert(QStringLiteral("error"), error);
    object.insert(QStringLiteral("exitStatus"), status);
    m_reports.append(object);
}

int Session::finish(int status)
{
    // For all databases the document is an array, even if it holds one element, so its form
    // follows from the options and not from the size of the site. Otherwise it is the single
    // object. Without a report there is nothing to print.
    if (m_options.json && (m_all || !m_reports.isEmpty())) {
        const QJsonDocument document = m_all ? QJsonDocument(m_reports) : QJsonDocument(m_reports.first().toObject());
        m_ui.printData(QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed());
    }
    return status;
}

// Does both the install and its plan, so the two go through the same code. They differ in the file
// system, in the transaction around the work and in how the result is told. An error is thrown,
// and eachDatabase reports it.
int Session::install(const QString &database, bool plan)
{
    // plan runs the real chain with a file system that only records, inside a
    // transaction that is never committed.
    DryRunFileSystem dryRun(m_fs);
    // The cast gives both branches the type FileSystem. dryRun is declared before the context and
    // so outlives it.
    std::unique_ptr<Context> ctx = makeContext(plan ? static_cast<FileSystem &>(dryRun) : m_fs);
    ctx->records.backups = !m_options.noBackup;
    // A plan writes nothing, so it cannot settle what a killed run left either.
    ctx->records.settle = !plan;
    // A package that is not there is told before any database is touched.
    if (plan && isBlank(readPackageFile(*ctx, matterTypeFileName(), false).value(0)))
        throw Error(QStringLiteral("Matter type file not found."));
    // The connection is opened before the plan's transaction starts, since the transaction belongs
    // to it.
    connect(*ctx, database);
    // Empty until installPackage returns, and still empty afterwards when the package has no
    // matter type file.
    std::optional<InstallOutcome> outcome;
    if (plan) {
        // The staging tables too are made inside the transaction that is never kept.
        Transaction nothingKept(ctx->conDestination);
        // Declared after the transaction, so if an exception is thrown the staging scope ends
        // first, while the transaction is still there.
        StagingScope staging(*ctx);
        outcome = u_DocImport::installPackage(*ctx);
        staging.drop();
        // A rollback that fails must not pass for a plan that wrote nothing.
        nothingKept.rollback();
    } else {
        // The same steps without the surrounding transaction. The tables are dropped by an
        // explicit call once the install has returned.
        StagingScope staging(*ctx);
        outcome = u_DocImport::installPackage(*ctx);
        staging.drop();
    }
    if (!outcome)
        throw Error(QStringLiteral("Matter type file not found."));
    const QString heading = plan ? QStringLiteral("Plan for %1 (nothing has been written):").arg(database)
                                 : QStringLiteral("Installed into %1:").arg(database);
    // m_unanswered is set by plan() and matters for a plan alone; an install is told as an install
    // whatever the answers were.
    const Telling telling = !plan ? Telling::Install : m_unanswered ? Telling::UnansweredPlan : Telling::Plan;
    printOutcome(m_ui, heading, database, *outcome, telling);
    // The changes are what the dry run recorded while the install believed it was writing. A real
    // install has none to list.
    const FileChanges changes = plan ? plannedChanges(*ctx, dryRun) : FileChanges();
    if (plan)
        printFileChanges(m_ui, changes);
    if (m_options.json) {
        QJsonObject object = installJson(database, *outcome, telling);
        if (plan)
            object.insert(QStringLiteral("files"), fileChangesJson(changes));
        // The status is not put in here; report adds it when the run is back in eachDatabase.
        m_reports.append(object);
    }
    return statusOf(*outcome);
}

// Shows what the undo would do, asks, and then does it. The run's folder, and if need be its
// database, are settled first, because the connection depends on them.
int Session::undo()
{
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    // Set by hand, because the folder of a run is looked up before the context is connected.
    ctx->site = loadSite();
    // Empty when no run was named; runFolder then picks the newest install that has not been
    // undone.
    const QString run = m_options.positional.value(0);
    // A run named without a database undoes on the database it was made on.
    QString database = m_options.database.value_or(QStringLiteral("DB1"));
    if (!m_options.database && !run.isEmpty())
        database = readUndoRecord(*ctx, Undo::runFolder(*ctx, QString(), run)).database;
    // Makes sure the site lists the database, wherever the name came from. The list holds one
    // name, since parse refuses "all" for this command.
    database = targets(ctx->site, database).first();
    connect(*ctx, database);
    // Looked up again now that the database is known. The same folder then serves the plan and the
    // undo, so what is carried out is the run that was shown.
    const QString folder = Undo::runFolder(*ctx, database, run);
    const Undo::UndoOutcome plan = Undo::planUndo(*ctx, folder);
    printUndo(m_ui, QStringLiteral("Undo of %1 on %2 (nothing has been written yet):").arg(plan.run, database), plan);
    // Declining is not an error: the command ends with Done, and the JSON carries the plan with
    // applied set to false. --no gets the same result without a question.
    if (!m_ui.askYesNo(QStringLiteral("Undo the install %1?").arg(plan.run))) {
        if (m_options.json)
            m_reports.append(withStatus(undoJson(database, plan, false), Done));
        return Done;
    }
    const Undo::UndoOutcome done = Undo::undoInstall(*ctx, folder);
    printUndo(m_ui, QStringLiteral("Undone on %1:").arg(database), done);
    // Something left as it was makes the undo incomplete, although the rest has been taken back.
    const int status = done.left > 0 ? Incomplete : Done;
    if (m_options.json)
        m_reports.append(withStatus(undoJson(database, done, true), status));
    return status;
}

int Session::history(const QString &database)
{
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    // This command does not connect, so the context is given the site's settings directly to find
    // the recorded runs. A database that is down can therefore still be listed.
    ctx->site = loadSite();
    const QList<Undo::RecordedRun> runs = Undo::recordedRuns(*ctx, database);
    QJsonArray runsJson;
    for (const Undo::RecordedRun &run : runs) {
        m_ui.print(historyRowText(run), true);
        runsJson.append(runJson(run));
    }
    if (m_options.json)
        m_reports.append(QJsonObject{{QStringLiteral("database"), database}, {QStringLiteral("runs"), runsJson}});
    m_ui.print(QStringLiteral("%1: %2 install run%3 recorded.")
                   .arg(database)
                   .arg(runs.size())
                   .arg(runs.size() == 1 ? QString() : QStringLiteral("s")),
               true);
    return Done;
}

int Session::exportPackage()
{
    // One name, because parse refuses "all" for export.
    const QStringList names = targets(loadSite());
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    connect(*ctx, names.first());
    // Makes the parent of the target folder and not the folder itself: for --to out/package this
    // creates out.
    if (m_options.to)
        m_fs.forceDirectories(QFileInfo(packageFolder(*ctx)).path());
    const ExportTemplates::ExportOutcome outcome =
        ExportTemplates::exportTemplates(*ctx, m_options.positional.first(), m_options.templates);
    // An export that did not complete becomes an error with the export's own message, and nothing
    // is reported as exported.
    if (!outcome.complete)
        throw Error(outcome.message);
    m_ui.print(QStringLiteral("%1: exported matter type %2 to %3.")
                   .arg(names.first(), ctx->CurrentMatterType, QDir::toNativeSeparators(packageFolder(*ctx))),
               true);
    for (const QString &name : outcome.notExported)
        m_ui.print(QStringLiteral("  document not exported: ") + name, true);
    // The package is there but lacks documents, so this is Incomplete and not Failed. The names
    // are printed and listed in the JSON.
    const int status = outcome.notExported.isEmpty() ? Done : Incomplete;
    if (m_options.json)
        m_reports.append(withStatus({{QStringLiteral("database"), names.first()},
                                     {QStringLiteral("operation"), QStringLiteral("export")},
                                     {QStringLiteral("matterType"), ctx->CurrentMatterType},
                                     {QStringLiteral("packageFolder"), QDir::toNativeSeparators(packageFolder(*ctx))},
                                     {QStringLiteral("notExported"), QJsonArray::fromStringList(outcome.notExported)}},
                                    status));
    return status;
}

int Session::convert(const QString &database)
{
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    connect(*ctx, database);
    const u_TemplatePathConvert::ConvertOutcome outcome = u_TemplatePathConvert::ConvertDocPaths(*ctx, database);
    // The templates that were moved appear just as a number in the JSON; those left alone are told
    // one by one with the reason.
    for (const u_TemplatePathConvert::LeftAlone &t : outcome.leftAlone)
        m_ui.print(QStringLiteral("  left as it is: %1 (%2)").arg(t.name, t.reason), true);
    // A template that was left alone makes the run Incomplete. A document that was missing is
    // counted in the JSON but does not change the status.
    const int status = outcome.leftAlone.isEmpty() ? Done : Incomplete;
    if (m_options.json)
        m_reports.append(withStatus(convertJson(database, outcome), status));
    return status;
}

int Session::check(const QString &database)
{
    std::unique_ptr<Context> ctx = makeContext(m_fs);
    // What a killed run left is what check reports: the connect leaves it.
    ctx->records.settle = false;
    connect(*ctx, database);
    QList<StoreFinding> findings = StoreCheck::checkDatabase(*ctx, database);
    // The findings about the package folder are listed under the first database checked. The flag
    // is set after the check has returned, so if it throws, the next database tries it again.
    if (!m_packageChecked) {
        findings += StoreCheck::checkPackageFolder(*ctx, database);
        m_packageChecked = true;
    }
    if (m_options.json)
        m_reports.append(findingsJson(database, findings));
    else
        printFindings(m_ui, database, findings);
    // Any finding gives status 3, which lets a script tell a store with findings from one without.
    return findings.isEmpty() ? Done : Incomplete;
}

int Session::databases()
{
    const SiteSettings site = loadSite();
    m_ui.setEcho(false);
    int status = Done;
    QJsonArray states;
    for (const QString &database : databaseNames(site.DatabaseCount)) {
        // Made inside the loop, so each context, with its connection, is gone before the next
        // database is tried.
        std::unique_ptr<Context> ctx = makeContext(m_fs);
        ctx->CurrentDatabase = database;
        // Called directly and not through connect, which would throw at the first database that
        // does not connect. Here that is a result to be listed.
        ConnectDatabase(*ctx, database);
        const Connection &connection = ctx->conDestination;
        // A database held by another copy is told apart from one that cannot be opened, since the
        // first needs no repair.
        const bool held = !connection.lockRefusal().isEmpty();
        const QString state = connection.Connected() ? QStringLiteral("connects")
                              : held                 ? QStringLiteral("held by another copy")
                                                     : QStringLiteral("does not connect");
        // The cause as the connection tells it, never the login.
        const QString detail = held ? connection.lockRefusal() : connection.openFailure();
        m_ui.print(QStringLiteral("%1  %2").arg(database, state) +
                       (connection.Connected() || detail.isEmpty() ? QString() : QStringLiteral(": ") + detail),
                   true);
        states.append(QJsonObject{{QStringLiteral("database"), database},
                                  {QStringLiteral("state"), state},
                                  {QStringLiteral("detail"), detail.isEmpty() ? QJsonValue() : QJsonValue(detail)}});
        // One database that does not connect makes the status Incomplete; the others are still
        // tried.
        if (!connection.Connected())
            status = Incomplete;
    }
    if (m_options.json)
        m_reports.append(withStatus(
            {{QStringLiteral("operation"), QStringLiteral("databases")}, {QStringLiteral("databases"), states}},
            status));
    return status;
}

// Called before any database is opened, so a run that could not ask its questions ends at once. An
// answer given by option wins over the terminal. A job started by a scheduler without --yes or
// --no ends here as a usage error.
void Session::takeAnswers(const QString &questions)
{
    if (m_options.yes)
        m_ui.setAnswers(TerminalUi::Answers::Yes);
    else if (m_options.no)
        m_ui.setAnswers(TerminalUi::Answers::No);
    else if (!m_ui.canAsk())
        throw UsageError(
            QStringLiteral("standard input is not a terminal, so the %1 cannot be asked: give --yes or --no.")
                .arg(questions));
}

int Session::plan()
{
    if (m_options.yes) {
        m_ui.setAnswers(TerminalUi::Answers::Yes);
    } else {
        // A plan never asks: its transaction would hold the database while a question waits.
        m_ui.setAnswers(TerminalUi::Answers::No);
        // Remembers that the No was not the user's, so the rows where the install would ask can be
        // marked.
        m_unanswered = !m_options.no;
    }
    // plan reports what install would do, not what install would show.
    m_ui.setEcho(false);
    // The true makes install run its dry form. Each database is planned in its own transaction.
    return eachDatabase([this](const QString &database) { return install(database, true); });
}

int Session::check()
{
    m_ui.setEcho(false);
    return eachDatabase([this](const QString &database) { return check(database); });
}

// Settles how questions are answered first and then installs into one database after the other. An
// answer given by option therefore holds for each of them.
class InstallCommand : public Command {
public:
    QString name() const override { return QStringLiteral("install"); }
    QString summary() const override
    {
        return QStringLiteral("installs the template package into a practice database");
    }
    QList<QCommandLineOption> options() const override
    {
        return {databaseEach(),
                packageOption(),
                yesOption(QStringLiteral("install")),
                noOption(QStringLiteral("install")),
                quietOption(),
                {QStringLiteral("no-backup"),
                 QStringLiteral("keeps no copy of the templates the install replaces (for scripts that keep backups "
                                "of their own)")},
                jsonOption()};
    }
    int run(Session &session) override
    {
        session.takeAnswers(QStringLiteral("install's questions"));
        return session.eachDatabase([&](const QString &database) { return session.install(database, false); });
    }
};

// Takes neither --quiet nor --no-backup, so its rows are printed and the backup an install would
// make is part of the plan. The texts of --yes and --no are its own, since here they choose what
// is planned and answer nothing.
class PlanCommand : public Command {
public:
    QString name() const override { return QStringLiteral("plan"); }
    QString summary() const override
    {
        return QStringLiteral("shows what install would do, writing nothing and asking nothing: without --yes or --no "
                              "it plans as --no would and marks each row where install would ask");
    }
    QList<QCommandLineOption> options() const override
    {
        return {databaseEach(),
                packageOption(),
                {QStringLiteral("yes"), QStringLiteral("plans as if every question of the install were answered yes")},
                {QStringLiteral("no"), QStringLiteral("plans as if every question of the install were answered no")},
                jsonOption()};
    }
    int run(Session &session) override { return session.plan(); }
};

// Works on a single database, as a run belongs to the one it was made on. RUN may be left out, so
// the fewest arguments stay 0 and the most become 1.
class UndoCommand : public Command {
public:
    QString name() const override { return QStringLiteral("undo"); }
    QString summary() const override
    {
        return QStringLiteral("takes back exactly what an install run changed; RUN is its backup folder as history "
                              "lists it (default: the newest install not undone)");
    }
    QList<QCommandLineOption> options() const override
    {
        return {databaseOption(QStringLiteral("DB1 ... DBn as the site lists them (default: the run's, else DB1)")),
                yesOption(QStringLiteral("undo")), noOption(QStringLiteral("undo")), quietOption(), jsonOption()};
    }
    QString argumentSyntax() const override { return QStringLiteral("[RUN]"); }
    int mostArguments() const override { return 1; }
    bool takesAll() const override { return false; }
    int run(Session &session) override
    {
        session.takeAnswers(QStringLiteral("undo's question"));
        return session.undo();
    }
};

// Lists recorded runs without asking anything. Leaving out --database means all databases here, a
// default that Session::targets applies.
class HistoryCommand : public Command {
public:
    QString name() const override { return QStringLiteral("history"); }
    QString summary() const override
    {
        return QStringLiteral("lists each database's install runs and whether each was undone");
    }
    QList<QCommandLineOption> options() const override
    {
        return {databaseOption(QStringLiteral("DB1 ... DBn as the site lists them, or all (the default)")),
                jsonOption()};
    }
    int run(Session &session) override
    {
        return session.eachDatabase([&](const QString &database) { return session.history(database); });
    }
};

// Takes exactly one argument, the matter type, which exportPackage reads without testing for it.
// The target is one package folder, so a single database is exported.
class ExportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("export"); }
    QString summary() const override { return QStringLiteral("writes the templates of a matter type as a package"); }
    QList<QCommandLineOption> options() const override
    {
        return {databaseOne(),
                {QStringLiteral("to"), QStringLiteral("where the package goes (default: Data beside the program)"),
                 QStringLiteral("DIR")},
                {QStringLiteral("template"),
                 QStringLiteral("exports only this template of the matter type; may be repeated"),
                 QStringLiteral("NAME")},
                jsonOption()};
    }
    QString argumentSyntax() const override { return QStringLiteral("MATTERTYPE"); }
    int fewestArguments() const override { return 1; }
    int mostArguments() const override { return 1; }
    bool takesAll() const override { return false; }
    int run(Session &session) override { return session.exportPackage(); }
};

// Asks no questions, so it has no --yes or --no and does not call takeAnswers.
class ConvertCommand : public Command {
public:
    QString name() const override { return QStringLiteral("convert"); }
    QString summary() const override
    {
        return QStringLiteral("moves a database's template documents to the per-matter-type layout");
    }
    QList<QCommandLineOption> options() const override { return {databaseEach(), jsonOption()}; }
    int run(Session &session) override
    {
        return session.eachDatabase([&](const QString &database) { return session.convert(database); });
    }
};

// Status 3 stands for findings here, not for unfinished work; the general text on exit statuses
// says so too.
class CheckCommand : public Command {
public:
    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override
    {
        return QStringLiteral("looks for what a power cut may have left, changing nothing: documents missing, "
                              "unreadable or outside the store, stray files and temporaries in the template "
                              "folders, a journal waiting to be settled, merge fields of templates that are gone, "
                              "a half-swapped package folder");
    }
    QList<QCommandLineOption> options() const override { return {databaseEach(), packageOption(), jsonOption()}; }
    int run(Session &session) override { return session.check(); }
};

// Has no option to choose a database, because it tries each one the site lists, and it does that
// in its own loop and not through eachDatabase.
class DatabasesCommand : public Command {
public:
    QString name() const override { return QStringLiteral("databases"); }
    QString summary() const override { return QStringLiteral("lists the site's databases and whether each connects"); }
    QList<QCommandLineOption> options() const override { return {jsonOption()}; }
    int run(Session &session) override { return session.databases(); }
};

// Every command, in the order the usage lists them.
std::vector<std::unique_ptr<Command>> allCommands()
{
    // Filled by push_back because an initializer list would have to copy the pointers, which
    // unique_ptr does not allow. A new command must be added here to be found and to appear in the
    // help.
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<InstallCommand>());
    commands.push_back(std::make_unique<PlanCommand>());
    commands.push_back(std::make_unique<UndoCommand>());
    commands.push_back(std::make_unique<HistoryCommand>());
    commands.push_back(std::make_unique<ExportCommand>());
    commands.push_back(std::make_unique<ConvertCommand>());
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<DatabasesCommand>());
    return commands;
}

// "[--database D] [--package DIR] [--yes | --no]"
QString optionSyntax(const QCommandLineOption &option)
{
    // An option with a value gives "--package DIR", a flag just "--json".
    QString text = QStringLiteral("--") + option.names().first();
    if (!option.valueName().isEmpty())
        text += QLatin1Char(' ') + option.valueName();
    return text;
}

// Builds the usage line from the command's own options, so the two cannot drift apart. For plan
// this gives "tandrix-importer plan [--database D] [--package DIR] [--yes | --no] [--json]",
// indented by two spaces.
QString synopsis(const Command &command)
{
    QStringList parts{command.name()};
    if (!command.argumentSyntax().isEmpty())
        parts << command.argumentSyntax();
    // The names are gathered first, because whether --yes is shown as a pair depends on --no,
    // which comes later in the list.
    QStringList names;
    for (const QCommandLineOption &option : command.options())
        names << option.names().first();
    for (const QCommandLineOption &option : command.options()) {
        const QString name = option.names().first();
        if (name == QLatin1String("no") && names.contains(QStringLiteral("yes")))
            continue; // shown with --yes
        if (name == QLatin1String("yes") && names.contains(QStringLiteral("no")))
            parts << QStringLiteral("[--yes | --no]");
        else if (name == QLatin1String("template"))
            parts << QStringLiteral("[%1]...").arg(optionSyntax(option));
        else
            parts << QStringLiteral("[%1]").arg(optionSyntax(option));
    }
    return QStringLiteral("  tandrix-importer ") + parts.join(QLatin1Char(' '));
}

QString usage(const std::vector<std::unique_ptr<Command>> &commands)
{
    // The text ends with a line break, which lets runCommandLine write it as it is and gives the
    // general help an empty line after it.
    QStringList lines{QStringLiteral("usage:"), QStringLiteral("  tandrix-importer                  the windows")};
    for (const auto &command : commands)
        lines << synopsis(*command);
    lines << QStringLiteral("  tandrix-importer --help | --version | COMMAND --help");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Text wrapped to the width of the help, each line after the first indented.
QString wrapped(const QString &text, int indent)
{
    const int width = 100;
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        // The indent counts for the first line as well, because the caller has already filled that
        // much of it. With an indent of 21 a line holds up to 79 characters of text. A single word
        // longer than that stays whole on its own line.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line has not been added by the loop, which adds a line when the next word no longer
    // fits.
    lines << line;
    return lines.join(QLatin1Char('\n') + QString(indent, QLatin1Char(' ')));
}

// "  --database D       DB1 ... DBn ...", the description wrapped under itself.
QString described(const QString &term, const QString &description)
{
    // Two spaces, the term padded to 18 and one more space make 21, the indent passed to wrapped.
    // If one number changes, the other must follow, or the later lines no longer stand under the
    // first.
    return QStringLiteral("  %1 ").arg(term, -18) + wrapped(description, 21);
}

// Must agree with the Status enum and with the catch blocks of runCommandLine. The last three
// numbers are 128 plus the signal: 2 for SIGINT, 15 for SIGTERM and 1 for SIGHUP. The line breaks
// are set by hand, as this text does not go through wrapped.
const char kExitStatus[] = "exit status: 0 done; 3 done, but templates were refused or went in without their\n"
                           "document (check: something was found; undo: something was left; convert: templates\n"
                           "were left alone); 1 an error stopped the run; 2 a usage error; 130, 143 or 129 when\n"
                           "SIGINT, SIGTERM or SIGHUP stopped it after the template in hand (a second one ends it\n"
                           "at once)\n";

QString generalHelp(const std::vector<std::unique_ptr<Command>> &commands)
{
    QStringList lines{usage(commands)};
    for (const auto &command : commands)
        lines << described(command->name(), command->summary());
    lines << QString();
    // Options shared by several commands are listed once, with the description of the first
    // command that has them. The order in allCommands therefore decides which wording is shown.
    QStringList shown;
    for (const auto &command : commands) {
        for (const QCommandLineOption &option : command->options()) {
            if (shown.contains(option.names().first()))
                continue;
            shown << option.names().first();
            lines << described(optionSyntax(option), option.description());
        }
    }
    lines << QString() << QString::fromLatin1(kExitStatus);
    return lines.join(QLatin1Char('\n'));
}

QString commandHelp(const Command &command)
{
    // The summary is indented by two spaces and wrapped with the same indent, so its later lines
    // stand under the first.
    QStringList lines{QStringLiteral("usage:"), synopsis(command), QString(),
                      QStringLiteral("  ") + wrapped(command.summary(), 2), QString()};
    for (const QCommandLineOption &option : command.options())
        lines << described(optionSyntax(option), option.description());
    lines << QString() << QString::fromLatin1(kExitStatus);
    return lines.join(QLatin1Char('\n'));
}

// Returns a pointer the caller does not own, good for as long as the list of commands exists, or
// null when no name matches exactly.
Command *commandNamed(const std::vector<std::unique_ptr<Command>> &commands, const QString &name)
{
    for (const auto &command : commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

} // namespace

// Handles help and version first, then parses, runs and maps each kind of exception to an exit
// status. Nothing that derives from std::exception leaves it.
int runCommandLine(const QStringList &arguments, const Registry &registry, const QString &programFolder)
{
    // A terminal separate from the session's, because help and errors in the arguments come up
    // before there is a session.
    TerminalUi errors;
    const std::vector<std::unique_ptr<Command>> commands = allCommands();
    // Without arguments the name is empty and the pointer null, which is reported below as an
    // unknown command unless help was asked for.
    Command *command = commandNamed(commands, arguments.value(0));
    // Looked for anywhere in the arguments and before parse, so help is given even when the rest
    // would be refused. An unknown command gets the general help.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        errors.print(command ? commandHelp(*command) : generalHelp(commands));
        return Done;
    }
    if (arguments.value(0) == QLatin1String("--version")) {
        errors.print(QStringLiteral("tandrix-importer " TANDRIX_VERSION));
        return Done;
    }
    try {
        if (!command)
            throw UsageError(QStringLiteral("unknown command \"%1\".").arg(arguments.value(0)));
        // Kept in a variable and declared before the session, which holds a reference to it.
        const Options options = parse(*command, arguments);
        Session session(options, registry, programFolder);
        // finish is reached when the command returns, so an exception skips the JSON document and
        // goes to the handlers below.
        return session.finish(command->run(session));
    } catch (const UsageError &e) {
        // This handler stands before the one for std::exception, which would otherwise be a
        // possible match. The usage goes to standard error, so output meant for a script is not
        // mixed with it.
        errors.printError(e.text());
        std::fputs(usage(commands).toUtf8().constData(), stderr);
        return Usage;
    } catch (const SilentAbort &) {
        // Prints nothing more, as the message was shown before this was thrown.
        return Failed;
    } catch (const RunStopped &e) {
        errors.printError(e.text());
        // As a shell reports a program the signal ended.
        return 128 + e.signal();
    } catch (const std::exception &e) {
        errors.printError(QString::fromStdString(e.what()));
        return Failed;
    }
}
