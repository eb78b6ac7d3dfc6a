/*
 * Converts between Windows-1252 bytes and Qt strings. Both directions copy codes that are equal in
 * the two sets and use one table for the bytes 0x80 to 0x9F, so a change to the table changes
 * both.
 */
#include "site/platform/Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the five bytes Windows leaves undefined keep their C1 values.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString fromCp1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // A plain char may be signed; without the cast a byte such as 0x80 could be negative and
        // miss the table. As 0x80 it takes entry 0, the euro sign.
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArray toCp1252(const QString &text, bool *lossless)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    bool exact = true;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *out++ = char(u);
            continue;
        }
        char mapped = '?';
        bool found = false;
        // The position gives the byte: U+201C is entry 19 and becomes 0x93. U+0081 is found as
        // well, while U+0080 is not in the table and becomes '?'.
        for (size_t i = 0; i < kHigh.size(); ++i) {
            if (kHigh[i] == u) {
                mapped = char(0x80 + i);
                found = true;
                break;
            }
        }
        exact = exact && found;
        *out++ = mapped;
    }
    if (lossless)
        *lossless = exact;
    return bytes;
}
