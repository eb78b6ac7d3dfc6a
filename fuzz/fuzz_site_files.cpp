// Any bytes as the site's files: the credentials record and control.ini.
#include "site/platform/Credentials.h"
#include "site/platform/IniFile.h"

#include <cstdint>
#include <cstdlib>

// Gives the same input to both parsers. Abort is how a broken limit is reported, since the fuzzer
// records it as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const LoginRecord login = parseLoginRecord(bytes.left(553));
    if (login.UserName.size() > 100 || login.Password.size() > 100)
        std::abort();
    // A value is cut out of the input, so it can never be longer than the input.
    for (const char *section : {"SERVER", "COMPANY"}) {
        for (const char *key : {"Path", "ServerID", "DocPath", "CMPNO"}) {
            if (readIniStringFrom(bytes, QLatin1String(section), QLatin1String(key)).size() > bytes.size())
                std::abort();
        }
    }
    return 0;
}
