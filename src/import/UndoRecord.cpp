/*
 * Writes and reads an undo record: a text file of compact JSON objects, one per line, which this
 * code only adds to. UndoRecord appends the events of a run, with a header ahead of the first; a
 * step number ties a template's "replacing" line to its "installed" line, and a "voided" line
 * cancels what stands under that number. readUndoRecord gathers the lines into a RecordContents
 * but leaves template steps as raw text, which decodeStep turns into rows later. Row values pass
 * through encodeValue, which decodes each one again and compares it by sameValue before it may be
 * written.
 */
#include "import/UndoRecord.h"

#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"
#include "site/platform/PathRules.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <cmath>
#include <cstring>
#include <openssl/evp.h>

namespace {

// A record larger than this is no record of ours.
constexpr qint64 kMaxRecordBytes = qint64(4) * 1024 * 1024 * 1024;
// The largest integer a JSON number carries exactly everywhere.
constexpr qint64 kExactJsonInteger = qint64(1) << 53;

// These tags are part of the file format. decodeValue gives null for a tag it does not know, so
// renaming one would silently lose those values from records already written.
const QString kValueInteger = QStringLiteral("int");
const QString kValueUnsigned = QStringLiteral("uint");
const QString kValueReal = QStringLiteral("real");
const QString kValueUtf16 = QStringLiteral("utf16");
const QString kValueBytes = QStringLiteral("bytes");
const QString kValueDateTime = QStringLiteral("datetime");
const QString kValueDate = QStringLiteral("date");
const QString kValueTime = QStringLiteral("time");

// A value plain JSON cannot carry unambiguously becomes an object with one key: the tag names the
// type, the text holds the value.
QJsonObject tagged(const QString &tag, const QString &text)
{
    return {{tag, text}};
}

// Bool counts as an integer, so sameValue takes true and 1 as equal, whichever of the two a driver
// hands back for a column.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// ULong belongs here whatever its width on the platform. UInt does not: its whole range fits a
// qint64, so the signed path carries it.
bool isUnsigned64(const QVariant &value)
{
    return value.typeId() == QMetaType::ULong || value.typeId() == QMetaType::ULongLong;
}

// Picks the JSON form by type and gives Undefined for a type it has no form for. It does not check
// that the form is exact; encodeValue does that, so new callers should go through encodeValue.
QJsonValue encodeUnchecked(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Comes before the signed case, because toLongLong would turn 18446744073709551615 into -1.
    // Small values are tagged as well: 5 becomes {"uint":"5"}.
    if (isUnsigned64(value))
        return tagged(kValueUnsigned, QString::number(value.toULongLong()));
    if (isInteger(value)) {
        const qint64 number = value.toLongLong();
        // Both bounds are exclusive: 9007199254740991 is written as a number, 9007199254740992 as
        // {"int":"9007199254740992"}.
        if (number > -kExactJsonInteger && number < kExactJsonInteger)
            return number;
        return tagged(kValueInteger, QString::number(number));
    }
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        // Tagged, so that 5.0 does not come back as the integer 5.
        return tagged(kValueReal, QString::number(value.toDouble(), 'g', 17));
    case QMetaType::QString: {
        const QString text = value.toString();
        if (QStringView(text).isValidUtf16())
            return text;
        // Half a surrogate pair has no UTF-8: kept as its code units.
        return tagged(
            kValueUtf16,
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toBase64()));
    }
    case QMetaType::QByteArray:
        return tagged(kValueBytes, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged(kValueDateTime, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return tagged(kValueDate, value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return tagged(kValueTime, value.toTime().toString(Qt::ISODateWithMs));
    default:
        return QJsonValue::Undefined;
    }
}

// The inverse of encodeUnchecked, up to what sameValue calls equal: an Int comes back as a
// LongLong, a Float as a Double, and a null without its type. An unknown tag gives null.
QVariant decodeValue(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isBool())
        return value.toBool();
    // Reals are written tagged, so a bare number in a record is an integer.
    if (value.isDouble())
        return QVariant(qlonglong(value.toInteger()));
    if (value.isString())
        return value.toString();
    const QJsonObject object = value.toObject();
    const QString tag = object.constBegin().key();
    const QString text = object.constBegin().value().toString();
    if (tag == kValueInteger)
        return text.toLongLong();
    if (tag == kValueUnsigned)
        return text.toULongLong();
    if (tag == kValueReal)
        return text.toDouble();
    if (tag == kValueUtf16) {
        const QByteArray units = QByteArray::fromBase64(text.toLatin1());
        // The bytes are the string's UTF-16 units in the memory order of the machine that wrote
        // them, two per QChar, hence the halved size.
        return QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
    }
    if (tag == kValueBytes)
        return QByteArray::fromBase64(text.toLatin1());
    if (tag == kValueDateTime)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    if (tag == kValueDate)
        return QDate::fromString(text, Qt::ISODate);
    if (tag == kValueTime)
        return QTime::fromString(text, Qt::ISODateWithMs);
    return {};
}

// Encodes, decodes and compares, so a value that would come back changed stops the record instead
// of spoiling an undo. The column serves only the error text. The recording methods encode before
// they call append, so a refusal here leaves no part of that line in the file.
QJsonValue encodeValue(const QString &column, const QVariant &value)
{
    const QJsonValue encoded = encodeUnchecked(value);
    if (encoded.isUndefined() || !sameValue(decodeValue(encoded), value))
        throw RecordError(QStringLiteral("the value of %1 (%2) cannot be kept exactly in the undo record")
                              .arg(column, QString::fromLatin1(value.typeName())));
    return encoded;
}

QJsonObject encodeRow(const TableRow &row)
{
    QJsonObject object;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        object.insert(it.key(), encodeValue(it.key(), it.value()));
    return object;
}

// Anything but a JSON object, a missing key included, gives an empty row.
TableRow decodeRow(const QJsonValue &value)
{
    TableRow row;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        row.insert(it.key(), decodeValue(it.value()));
    return row;
}

QJsonArray encodeRows(const QList<TableRow> &rows)
{
    QJsonArray array;
    for (const TableRow &row : rows)
        array.append(encodeRow(row));
    return array;
}

QList<TableRow> decodeRows(const QJsonValue &value)
{
    QList<TableRow> rows;
    for (const QJsonValue &row : value.toArray())
        rows << decodeRow(row);
    return rows;
}

QString filePath(const QString &folder)
{
    return folder + QDir::separator() + UndoRecord::fileName();
}

// Compact JSON escapes line breaks inside strings, so the only raw newline is the one added here.
// readUndoRecord relies on that when it splits the file.
QByteArray lineOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// For marks added after the run, to a record that already has its header. Unlike
// UndoRecord::append it writes no header and lets a FileError through as it is.
void appendTo(Context &ctx, const QString &folder, const QJsonObject &object)
{
    ctx.fs.append(filePath(folder), lineOf(object));
}

} // namespace

// Equality for stored values, looser than QVariant's on number widths and stricter on kinds. Nulls
// are equal whatever their type, and integers compare across widths, but integer 5, real 5.0 and
// the text "5" all differ.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (isInteger(a) && isInteger(b)) {
        if (isUnsigned64(a) || isUnsigned64(b))
            return a.toULongLong() == b.toULongLong() && a.toLongLong() == b.toLongLong();
        return a.toLongLong() == b.toLongLong();
    }
    if (isReal(a) && isReal(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // Compares the bits, so 0.0 and -0.0 count as different. NaN needs its own test, since two
        // NaNs may differ in their bits and never compare equal.
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

// Column names match without regard to case, which rules out a plain map lookup. A missing column
// gives null, just as a stored null does; rowHolds is the one that tells them apart.
QVariant valueOf(const TableRow &row, const QString &column)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// True when each column of part is in row with the same value. Columns only row has are ignored,
// and an empty part is held by any row. A null in part still needs its column to be present in
// row.
bool rowHolds(const TableRow &row, const TableRow &part)
{
    for (auto it = part.cbegin(); it != part.cend(); ++it) {
        // Column names match as the engines match them.
        bool found = false;
        for (auto column = row.cbegin(); column != row.cend() && !found; ++column) {
            if (column.key().compare(it.key(), Qt::CaseInsensitive) == 0) {
                if (!sameValue(column.value(), it.value()))
                    return false;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// OpenSSL's, not Qt's: every installed document is hashed, and Qt 6.4 has no
// hardware SHA-256, so its hash took a third of an install.
QString documentHash(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        throw RecordError(QStringLiteral("the document could not be hashed"));
    // fromRawData only points at the local digest; toHex makes the copy that outlives it. The 32
    // bytes of SHA-256 become 64 lowercase hex digits.
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char *>(digest), int(size)).toHex());
}

UndoRecord::UndoRecord(Context &ctx, QString folder) : m_ctx(ctx), m_folder(std::move(folder)) {}

// Adds one event to the file, reporting a failed write as RecordError so that callers of the
// recording methods meet a single error type.
void UndoRecord::append(const QJsonObject &line)
{
    QByteArray bytes;
    // The header travels in the same write as the first event, so a record with no events is never
    // started.
    if (!m_started) {
        bytes = lineOf({{QStringLiteral("undoRecord"), 1},
                        {QStringLiteral("database"), m_ctx.CurrentDatabase},
                        {QStringLiteral("started"), m_ctx.records.now().toString(Qt::ISODateWithMs)}});
    }
    bytes += lineOf(line);
    try {
        m_ctx.fs.append(filePath(m_folder), bytes);
    } catch (const FileError &e) {
        throw RecordError(e.text());
    }
    // Set only once the write went through: after a failed first write the next call sends the
    // header again, and the reader lets a later header overwrite an earlier one.
    m_started = true;
}

// Records the old rows, merge fields, links and document of the templates about to be replaced,
// and returns the step number to hand to installed() or voided().
int UndoRecord::replacing(const QString &name, const QString &matterType, const QList<ReplacedTemplate> &replaced)
{
    QJsonArray templates;
    for (const ReplacedTemplate &old : replaced) {
        templates.append(QJsonObject{{QStringLiteral("row"), encodeRow(old.row)},
                                     {QStringLiteral("mergeFields"), encodeRows(old.mergeFields)},
                                     {QStringLiteral("links"), encodeRows(old.links)},
                                     {QStringLiteral("document"), old.document}});
    }
    const int step = m_steps + 1;
    append({{QStringLiteral("replacing"), QJsonObject{{QStringLiteral("step"), step},
                                                      {QStringLiteral("name"), name},
                                                      {QStringLiteral("matterType"), matterType},
                                                      {QStringLiteral("replaced"), templates}}}});
    // Advanced only after the line is written, so a failed call uses up no number.
    m_steps = step;
    return step;
}

// Completes the step replacing() opened or, when step is 0 or less, opens one of its own for a
// template that replaced nothing. With m_steps at 3, step 0 is recorded as 4, while step 2 stays 2
// and leaves m_steps at 3. Without a document the hash is empty, which differs from the hash of an
// empty document.
int UndoRecord::installed(int step, const QString &name, const QString &matterType, const TableRow &row,
                          const std::optional<QByteArray> &document)
{
    const int number = step > 0 ? step : m_steps + 1;
    append({{QStringLiteral("installed"),
             QJsonObject{{QStringLiteral("step"), number},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("matterType"), matterType},
                         {QStringLiteral("row"), encodeRow(row)},
                         {QStringLiteral("documentHash"), document ? documentHash(*document) : QString()}}}});
    m_steps = qMax(m_steps, number);
    return number;
}

// Cancels a step by adding a line; the earlier lines stay in the file and the reader drops them.
// m_steps is not lowered, so the number is not given out again.
void UndoRecord::voided(int step)
{
    append({{QStringLiteral("voided"), step}});
}

// A label that had no row before is written with a null "old", which the reader keeps apart from
// an old row without columns.
void UndoRecord::label(const RecordedLabel &label)
{
    append({{QStringLiteral("label"),
             QJsonObject{{QStringLiteral("table"), label.table},
                         {QStringLiteral("keyColumn"), label.keyColumn},
                         {QStringLiteral("name"), label.name},
                         {QStringLiteral("old"), label.old ? QJsonValue(encodeRow(*label.old)) : QJsonValue()},
                         {QStringLiteral("written"), encodeRow(label.written)}}}});
}

void UndoRecord::added(const RecordedAddition &addition)
{
    append({{QStringLiteral("added"),
             QJsonObject{{QStringLiteral("table"), addition.table},
                         {QStringLiteral("column"), addition.column},
                         {QStringLiteral("value"), encodeValue(addition.column, addition.value)}}}});
}

// "TYPE" is only the name an error would show for the value; it is not stored.
void UndoRecord::aligned(const RecordedAlignment &alignment)
{
    append({{QStringLiteral("aligned"),
             QJsonObject{{QStringLiteral("id"), alignment.id},
                         {QStringLiteral("before"), encodeValue(QStringLiteral("TYPE"), alignment.before)},
                         {QStringLiteral("after"), encodeValue(QStringLiteral("TYPE"), alignment.after)}}}});
}

void UndoRecord::markers(const QList<TableRow> &rows)
{
    append({{QStringLiteral("markers"), encodeRows(rows)}});
}

void UndoRecord::createdFolders(const QStringList &folders)
{
    append({{QStringLiteral("createdFolders"), QJsonArray::fromStringList(folders)}});
}

// Writes the document's bytes under Documents, named by id, and returns the path relative to the
// record's folder, so it still holds if that folder is moved. Id 12 without an extension gives the
// file name 12.
QString UndoRecord::keepDocument(int id, const QString &extension, const QByteArray &bytes)
{
    const QString name = QStringLiteral("Documents") + QDir::separator() + QString::number(id) +
                         (extension.isEmpty() ? QString() : QLatin1Char('.') + CleanFileName(extension));
    try {
        m_ctx.fs.forceDirectories(m_folder + QDir::separator() + QStringLiteral("Documents"));
        m_ctx.fs.writeAll(m_folder + QDir::separator() + name, bytes);
    } catch (const FileError &e) {
        throw RecordError(e.text());
    }
    return name;
}

// Goes through the file once, in order, so later lines can cancel or replace earlier ones. A line
// of a kind not listed here is ignored. Raises FileError when the file is missing or has no header
// line.
RecordContents readUndoRecord(const Context &ctx, const QString &folder)
{
    const QString file = filePath(folder);
    if (!ctx.fs.fileExists(file))
        throw FileError(QStringLiteral("\"%1\" holds no undo record.").arg(QDir::toNativeSeparators(folder)));
    RecordContents contents;
    contents.folder = QDir::toNativeSeparators(folder);
    QMap<int, RecordedStep> templates;
    bool header = false;
    // A line cut off by a kill never parses, and is passed over.
    for (const QByteArray &line : ctx.fs.readAll(file, kMaxRecordBytes).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Also passes over the empty piece that split leaves after the last newline.
        if (object.isEmpty())
            continue;
        // QJsonObject keeps its keys sorted, and each event has a single top-level key, so the
        // first key is the kind. The header has three and "database" sorts first, which is why it
        // is recognised by contains() instead.
        const QString kind = object.constBegin().key();
        const QJsonValue value = object.constBegin().value();
        const QJsonObject item = value.toObject();
        if (object.contains(QStringLiteral("undoRecord"))) {
            header = true;
            contents.database = object.value(QStringLiteral("database")).toString();
            contents.started =
                QDateTime::fromString(object.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
        } else if (kind == QLatin1String("replacing") || kind == QLatin1String("installed")) {
            const int step = item.value(QStringLiteral("step")).toInt();
            // The first line of a step creates its entry and the second fills the other half. The
            // line is kept as raw bytes, so the rows of a whole run need not be decoded at once.
            RecordedStep &recorded = templates[step];
            recorded.step = step;
            (kind == QLatin1String("installed") ? recorded.installed : recorded.replacing) = line;
        } else if (kind == QLatin1String("voided")) {
            // Forgets both halves read so far.
            templates.remove(value.toInt());
        } else if (kind == QLatin1String("label")) {
            RecordedLabel label{item.value(QStringLiteral("table")).toString(),
                                item.value(QStringLiteral("keyColumn")).toString(),
                                item.value(QStringLiteral("name")).toString(), std::nullopt,
                                decodeRow(item.value(QStringLiteral("written")))};
            if (item.value(QStringLiteral("old")).isObject())
                label.old = decodeRow(item.value(QStringLiteral("old")));
            contents.labels << label;
        } else if (kind == QLatin1String("added")) {
            contents.additions << RecordedAddition{item.value(QStringLiteral("table")).toString(),
                                                   item.value(QStringLiteral("column")).toString(),
                                                   decodeValue(item.value(QStringLiteral("value")))};
        } else if (kind == QLatin1String("aligned")) {
            contents.alignments << RecordedAlignment{item.value(QStringLiteral("id")).toInt(),
                                                     decodeValue(item.value(QStringLiteral("before"))),
                                                     decodeValue(item.value(QStringLiteral("after")))};
        } else if (kind == QLatin1String("createdFolders")) {
            for (const QJsonValue &folder : value.toArray())
                contents.createdFolders << folder.toString();
        } else if (kind == QLatin1String("markers")) {
            contents.markers << decodeRows(value);
        } else if (kind == QLatin1String("stepUndone")) {
            // The step stays in contents.templates too; only this list tells that it has been
            // undone.
            contents.undoneSteps << value.toInt();
        } else if (kind == QLatin1String("undone")) {
            contents.undone = RecordContents::Undone{
                QDateTime::fromString(item.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs),
                item.value(QStringLiteral("by")).toString()};
        }
    }
    if (!header)
        throw FileError(QStringLiteral("\"%1\" is not an undo record.").arg(QDir::toNativeSeparators(file)));
    // QMap hands its values out by key, so the steps come in ascending order wherever their lines
    // stood in the file.
    contents.templates = templates.values();
    return contents;
}

// Either half may be empty. Without a "replacing" line the replaced list stays empty; without an
// "installed" line the installed row and the hash do.
RecordedTemplate decodeStep(const RecordedStep &step)
{
    RecordedTemplate recorded;
    recorded.step = step.step;
    for (const QByteArray &line : {step.replacing, step.installed}) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QJsonObject item = object.constBegin().value().toObject();
        // Both lines carry the name and matter type; where both exist, the installed one is read
        // last and wins.
        recorded.name = item.value(QStringLiteral("name")).toString();
        recorded.matterType = item.value(QStringLiteral("matterType")).toString();
        if (object.contains(QStringLiteral("installed"))) {
            recorded.installed = decodeRow(item.value(QStringLiteral("row")));
            recorded.documentHash = item.value(QStringLiteral("documentHash")).toString();
            continue;
        }
        for (const QJsonValue &old : item.value(QStringLiteral("replaced")).toArray()) {
            const QJsonObject o = old.toObject();
            recorded.replaced << ReplacedTemplate{
                decodeRow(o.value(QStringLiteral("row"))), decodeRows(o.value(QStringLiteral("mergeFields"))),
                decodeRows(o.value(QStringLiteral("links"))), o.value(QStringLiteral("document")).toString()};
        }
    }
    return recorded;
}

// Marks one step as undone while the undo is still going on, apart from the closing mark of
// recordUndone.
void recordStepUndone(Context &ctx, const QString &folder, int step)
{
    appendTo(ctx, folder, {{QStringLiteral("stepUndone"), step}});
}

// Marks the whole record as undone, with the time to the millisecond. If it is called more than
// once, the reader keeps the last mark.
void recordUndone(Context &ctx, const QString &folder, const QDateTime &at, const QString &by)
{
    appendTo(ctx, folder,
             {{QStringLiteral("undone"),
               QJsonObject{{QStringLiteral("at"), at.toString(Qt::ISODateWithMs)}, {QStringLiteral("by"), by}}}});
}
