/*
 * Makes SQLite compare text and refuse values the way SQL Server columns do. registerServerTypes
 * installs a collation and a check function on a connection; sqliteTextType and sqliteTypeCheck
 * write the column types and table constraints that name them, so a connection must be registered
 * before it writes to such tables. A comparison decodes both texts character by character and
 * compares weights from a table built once. The constraint text written by sqliteTypeCheck is
 * parsed again by typeCheck, so the two must agree on its format.
 */
#include "site/db/ServerTypes.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <string_view>

const char kServerCollation[] = "SQL_Latin1_General_CP1_CI_AS";

namespace {

// A character's sort weight: equal weights compare equal. A letter weighs its
// base letter (lower case) shifted left by 8, plus a distinct small number for
// each accented form, so that e < é < ê < f; upper and lower case of one
// letter weigh the same. Every other character weighs its code point shifted.
constexpr char32_t kTableSize = 0x200;

// One row gives both cases of a letter the same weight: é (0xE9) and É (0xC9) have base 'e' (0x65)
// and accent 2, so both weigh 0x6502, between e (0x6500) and f (0x6600).
struct Letter {
    char32_t lower;
    char32_t upper; // 0: none in Windows-1252
    char base;
    // Starts at 1, since 0 is the plain letter. It must differ within one base and stay below 256,
    // or letters would compare equal or spill into the next base letter.
    int accent;
};

// The accented and other letters of Windows-1252 beyond ASCII.
constexpr Letter kLetters[] = {
    {0xE0, 0xC0, 'a', 1},   {0xE1, 0xC1, 'a', 2},   {0xE2, 0xC2, 'a', 3}, {0xE3, 0xC3, 'a', 4}, {0xE4, 0xC4, 'a', 5},
    {0xE5, 0xC5, 'a', 6},   {0xE6, 0xC6, 'a', 7},   {0xE7, 0xC7, 'c', 1}, {0xF0, 0xD0, 'd', 1}, {0xE8, 0xC8, 'e', 1},
    {0xE9, 0xC9, 'e', 2},   {0xEA, 0xCA, 'e', 3},   {0xEB, 0xCB, 'e', 4}, {0x192, 0, 'f', 1},   {0xEC, 0xCC, 'i', 1},
    {0xED, 0xCD, 'i', 2},   {0xEE, 0xCE, 'i', 3},   {0xEF, 0xCF, 'i', 4}, {0xF1, 0xD1, 'n', 1}, {0xF2, 0xD2, 'o', 1},
    {0xF3, 0xD3, 'o', 2},   {0xF4, 0xD4, 'o', 3},   {0xF5, 0xD5, 'o', 4}, {0xF6, 0xD6, 'o', 5}, {0xF8, 0xD8, 'o', 6},
    {0x153, 0x152, 'o', 7}, {0x161, 0x160, 's', 1}, {0xDF, 0, 's', 2},    {0xFE, 0xDE, 't', 1}, {0xF9, 0xD9, 'u', 1},
    {0xFA, 0xDA, 'u', 2},   {0xFB, 0xDB, 'u', 3},   {0xFC, 0xDC, 'u', 4}, {0xFD, 0xDD, 'y', 1}, {0xFF, 0x178, 'y', 2},
    {0x17E, 0x17D, 'z', 1},
};

std::array<uint32_t, kTableSize> makeWeights()
{
    std::array<uint32_t, kTableSize> weights{};
    // The plain weights come first; the two loops after it overwrite the capitals and the accented
    // letters.
    for (char32_t c = 0; c < kTableSize; ++c)
        weights[c] = uint32_t(c) << 8;
    for (char32_t c = 'A'; c <= 'Z'; ++c)
        weights[c] = uint32_t(c - 'A' + 'a') << 8;
    for (const Letter &l : kLetters) {
        const uint32_t weight = (uint32_t(uint8_t(l.base)) << 8) | uint32_t(l.accent);
        weights[l.lower] = weight;
        if (l.upper != 0)
            weights[l.upper] = weight;
    }
    return weights;
}

const std::array<uint32_t, kTableSize> kWeights = makeWeights();

inline uint32_t weightOf(char32_t c)
{
    // The table reaches past the highest letter in kLetters (0x192). The largest value nextChar
    // can decode, 0x1FFFFF, still fits 32 bits after the shift.
    return c < kTableSize ? kWeights[c] : uint32_t(c) << 8;
}

// The next character of UTF-8 text; a byte that starts no valid sequence
// stands for itself in the low surrogates, where no real character lies.
inline char32_t nextChar(const unsigned char *&p, const unsigned char *end)
{
    // The caller must make sure that p is before end. The step past this byte happens even when
    // the sequence turns out bad, so a decoding loop always moves on.
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int more = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        c = b & 0x07;
    } else {
        return 0xDC00 + b;
    }
    if (end - p < more)
        return 0xDC00 + b;
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xDC00 + b;
        // For é, the bytes C3 A9 start with c = 3, and (3 << 6) | 0x29 gives 0xE9.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Only a complete sequence is skipped; after a bad one the bytes behind the lead byte are
    // decoded again on their own.
    p += more;
    return c;
}

inline int withoutTrailingSpaces(const char *text, int bytes)
{
    while (bytes > 0 && text[bytes - 1] == ' ')
        --bytes;
    return bytes;
}

// SQLite passes lengths in bytes, and the texts need not end in a zero. The first argument is the
// user pointer, registered as null.
int collate(void *, int aBytes, const void *a, int bBytes, const void *b)
{
    return compareAsServer(static_cast<const char *>(a), aBytes, static_cast<const char *>(b), bBytes);
}

// SQLite keeps a table's CHECK text in the database file, so a new name here would leave existing
// tables calling a function that is not registered.
const char kCheckFunction[] = "server_type_check";

// The number of characters of UTF-8 text: its bytes less continuation bytes.
int characters(const unsigned char *text, int bytes)
{
    int count = 0;
    for (int i = 0; i < bytes; ++i)
        count += (text[i] & 0xC0) != 0x80;
    return count;
}

// Whether a value fits a column as the server has it; if not, why. Type is
// "varchar(n)", "int" or "tinyint".
bool fits(std::string_view column, std::string_view type, sqlite3_value *value, std::string &message)
{
    // Read before any conversion: sqlite3_value_text may change the value, after which its type is
    // no longer defined.
    const int valueType = sqlite3_value_type(value);
    if (valueType == SQLITE_NULL)
        return true;
    // The server's words, and which column.
    const auto because = [&](const char *what, bool typeAfter) {
        // Always returns false, so that a caller can return it directly. An example is "String or
        // binary data would be truncated in column 'A' (varchar(10))."
        message.append(what);
        if (typeAfter)
            message.append(" data type ").append(type);
        message.append(" in column '").append(column).append("'");
        if (!typeAfter)
            message.append(" (").append(type).append(")");
        message.append(".");
        return false;
    };
    constexpr std::string_view varchar = "varchar(";
    if (type.substr(0, varchar.size()) == varchar) {
        // The view has no zero at its end, but atoi stops at the closing bracket: "varchar(10)"
        // gives 10.
        const int length = std::atoi(type.data() + varchar.size());
        // The text must be fetched before its byte count, so that the count is that of the UTF-8
        // form. A number is measured by its digits.
        const auto *text = sqlite3_value_text(value);
        const int bytes = sqlite3_value_bytes(value);
        // A text never has more characters than bytes, so most values pass without counting.
        // "cafés" in a varchar(5) has 6 bytes but 5 characters and passes on the second test.
        if (bytes <= length || characters(text, bytes) <= length)
            return true;
        return because("String or binary data would be truncated", false);
    }
    const bool tiny = type == "tinyint";
    if (valueType != SQLITE_INTEGER && valueType != SQLITE_FLOAT)
        return because("Conversion failed when converting the value to", true);
    // A double holds every 32-bit integer exactly, so the limits are sharp: a tinyint takes 255
    // and refuses 256.
    const double number = sqlite3_value_double(value);
    if (number >= (tiny ? 0.0 : -2147483648.0) && number <= (tiny ? 255.0 : 2147483647.0))
        return true;
    return because("Arithmetic overflow error converting expression to", true);
}

// server_type_check(spec, value...): spec lists "COLUMN type" for each value,
// separated by ", ". Raises the server's error for the first value that does
// not fit; otherwise true.
void typeCheck(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    std::string_view spec = text ? text : "";
    for (int i = 1; i < argc && !spec.empty(); ++i) {
        // With "A varchar(10), B int" the comma is at 13, so the entry is "A varchar(10)" and the
        // rest, from 15, is "B int". The last entry has no comma and leaves the spec empty, which
        // ends the loop.
        const size_t comma = spec.find(',');
        const std::string_view entry = spec.substr(0, comma);
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 2);
        const size_t space = entry.find(' ');
        if (space == std::string_view::npos)
            break;
        std::string message;
        if (!fits(entry.substr(0, space), entry.substr(space + 1), argv[i], message)) {
            // SQLite copies the message, so the local string may go. The error ends the statement
            // with this text instead of SQLite's own constraint message.
            sqlite3_result_error(context, message.c_str(), int(message.size()));
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

} // namespace

int compareAsServer(const char *a, int aBytes, const char *b, int bBytes)
{
    auto pa = reinterpret_cast<const unsigned char *>(a);
    auto pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *endA = pa + withoutTrailingSpaces(a, aBytes);
    const unsigned char *endB = pb + withoutTrailingSpaces(b, bBytes);
    const uint32_t space = weightOf(' ');
    // Runs until both texts end, the shorter one supplying spaces. "a" followed by a tab therefore
    // sorts before "a" alone, because a tab weighs less than a space.
    while (pa < endA || pb < endB) {
        const uint32_t wa = pa < endA ? weightOf(nextChar(pa, endA)) : space;
        const uint32_t wb = pb < endB ? weightOf(nextChar(pb, endB)) : space;
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return 0;
}

bool registerServerTypes(sqlite3 *db)
{
    // The argument count of -1 accepts any number of columns. SQLITE_INNOCUOUS lets a table's
    // CHECK call the function even where the connection restricts functions used by the schema.
    return sqlite3_create_collation_v2(db, kServerCollation, SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, kCheckFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, typeCheck, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString registerServerTypes(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is what makes the cast below valid, since other Qt drivers return other handle
    // types. An invalid variant has to be ruled out before its name is compared.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return QStringLiteral("the SQLite driver gives no handle");
    sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    if (!sqlite || !registerServerTypes(sqlite))
        return QStringLiteral("cannot register the collation %1 and the type check")
            .arg(QLatin1String(kServerCollation));
    return {};
}

QString sqliteTextType(int length)
{
    // SQLite itself does not enforce the length; the constraint from sqliteTypeCheck does.
    return QStringLiteral("VARCHAR(%1) COLLATE %2").arg(length).arg(QLatin1String(kServerCollation));
}

QString sqliteTypeCheck(const std::vector<ColumnDef> &columns)
{
    // SQLite passes a function at most 127 arguments: a wide table takes
    // several calls.
    constexpr int kPerCall = 100;
    // Spec and values grow together, so that entry i describes argument i. A varchar(10) column A
    // and an int column B give CHECK (server_type_check('A varchar(10), B int', [A], [B])).
    QStringList calls;
    QStringList spec;
    QStringList values;
    const auto call = [&] {
        calls << QStringLiteral("%1('%2', %3)")
                     .arg(QLatin1String(kCheckFunction), spec.join(QStringLiteral(", ")),
                          values.join(QStringLiteral(", ")));
        spec.clear();
        values.clear();
    };
    for (const ColumnDef &c : columns) {
        if (c.type == QLatin1String("varchar"))
            spec << QStringLiteral("%1 varchar(%2)").arg(c.name).arg(c.length);
        else if (c.type == QLatin1String("int") || c.type == QLatin1String("tinyint"))
            spec << QStringLiteral("%1 %2").arg(c.name, c.type);
        else
            continue;
        values << QStringLiteral("[%1]").arg(c.name);
        // Both lists start empty again after a call, so 150 checked columns give one call with 100
        // and one with 50, joined by AND.
        if (values.size() == kPerCall)
            call();
    }
    // An exact multiple of 100 leaves nothing over, and no call without values is written.
    if (!values.isEmpty())
        call();
    return calls.isEmpty() ? QString() : QStringLiteral("CHECK (%1)").arg(calls.join(QStringLiteral(" AND ")));
}
