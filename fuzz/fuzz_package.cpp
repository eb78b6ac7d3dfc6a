// Any bytes through the package reader: the line rule and the splitter with
// every reader's column count, and the list dialect's round trip.
#include "data/PackageFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QStringList lines = packageLines(bytes);
    for (const QString &line : lines) {
        for (const int keep : {1, 7, 12, 78, 189}) {
            const QStringList values = splitPackageLine(line, keep);
            if (values.size() != keep)
                std::abort();
            for (const QString &value : values) {
                if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\r')))
                    std::abort();
            }
        }
    }
    // Values the list dialect can carry come back unchanged.
    QStringList values;
    for (const QString &line : lines)
        values << line;
    bool carried = true;
    for (const QString &value : values)
        carried = carried && listDialectCarries(value);
    if (carried && !values.isEmpty()) {
        const QStringList back = packageLines(listDialectLine(values));
        if (back.size() != 1 || splitPackageLine(back.first(), int(values.size())) != values)
            std::abort();
    }
    return 0;
}
