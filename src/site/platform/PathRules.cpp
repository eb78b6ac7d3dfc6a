/*
 * Turns paths into keys that can be compared as plain text, and finds or mends names that Windows
 * would not take. pathKey splits a path into steps, folds each one and joins them again, asking
 * the disk only where a ".." follows another step; keyWithin then works on two finished keys
 * without touching the disk. folderNameFault and mendFolderName rest on the same tests for
 * characters, endings and device names, so a change to one of those tests moves both.
 */
#include "site/platform/PathRules.h"

#include "site/platform/LocalFileSystem.h"

#include <QFileInfo>
#include <QStringList>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isTrailingBlank(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

QString foldStep(const QString &step)
{
#ifdef Q_OS_WIN
    QString folded = step;
    while (!folded.isEmpty() && isTrailingBlank(folded.back()))
        folded.chop(1);
    return folded.toCaseFolded();
#else
    QString folded = step;
    for (QChar &c : folded) {
        // Only A to Z move, each by 32, so "É" and "é" stay different here.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
#endif
}

// The part of a name that Windows compares with the device names: up to the
// first dot, without the spaces before it.
int deviceBaseLength(const QString &name)
{
    int end = int(name.indexOf(QLatin1Char('.')));
    if (end < 0)
        end = int(name.size());
    // "CON .txt" has its dot at 4 and gives 3, the length of "CON".
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    return end;
}

bool isDeviceName(const QString &name)
{
    const QString base = name.left(deviceBaseLength(name)).toUpper();
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (kDevices.contains(base))
        return true;
    // The exact length keeps "COM10" out, and the digit range keeps "COM0" out.
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

// Both slashes count, so mendFolderName turns "a/b" into the single name "a_b".
bool isForbidden(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"/\\|?*").contains(c);
}

} // namespace

std::optional<QString> pathKey(const QString &path)
{
    const bool absolute = !path.isEmpty() && isSeparator(path.front());
    QStringList steps;
    // Grows and shrinks together with steps. The folded text could name another file on a disk
    // that tells case apart, so links are looked up by this one.
    QStringList written; // the same steps as written, to ask the file system
    int start = 0;
    const int size = int(path.size());
    // Runs one past the last character, so that the final step is closed without a separator after
    // it.
    for (int i = 0; i <= size; ++i) {
        if (i < size && !isSeparator(path.at(i)))
            continue;
        const QString step = path.mid(start, i - start);
        if (step == QLatin1String("..")) {
            if (steps.isEmpty())
                return std::nullopt;
            // The system takes ".." back from where a link leads, not from
            // the link: the rest goes on from there.
            const QString taken = (absolute ? QStringLiteral("/") : QString()) + written.join(QLatin1Char('/'));
            if (QFileInfo(taken).isSymLink()) {
                // Resolved, it holds no link, so its ".." is taken as text.
                const QString target = LocalFileSystem::resolve(taken);
                if (target.isEmpty())
                    return std::nullopt;
                // The rest still begins with "..", which now takes back the target's last step: if
                // "a/l" resolves to "/x/y", "a/l/../f" goes on as "/x/y/../f" and ends as "/x/f".
                return pathKey(target + QLatin1Char('/') + path.mid(start));
            }
            steps.removeLast();
            written.removeLast();
        } else {
            const QString folded = step == QLatin1String(".") ? QString() : foldStep(step);
            if (!folded.isEmpty()) {
                steps << folded;
                written << step;
            }
        }
        start = i + 1;
    }
    // Off Windows, "/A/./b//C" comes out as "/a/b/c".
    const QString joined = steps.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + joined : joined;
}

bool keyWithin(const QString &folderKey, const QString &key)
{
    // The closing slash keeps "a/bc" out of "a/b"; the root key "/" already has it.
    const QString prefix = folderKey.endsWith(QLatin1Char('/')) ? folderKey : folderKey + QLatin1Char('/');
    return key.size() > prefix.size() && key.startsWith(prefix);
}

QString folderNameFault(const QString &name)
{
    // Must come first, as the call to back() below needs a name that is not empty.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("it names no folder of its own");
    for (const QChar c : name) {
        if (isForbidden(c))
            return c.unicode() < 0x20 || c.unicode() == 0x7F ? QStringLiteral("it holds a control character")
                                                             : QStringLiteral("it holds the character ") + c +
                                                                   QStringLiteral(", which Windows does not allow");
    }
    if (isTrailingBlank(name.back()))
        return QStringLiteral("it ends in a dot or a space, which Windows drops");
    if (isDeviceName(name))
        return QStringLiteral("it is the name of a Windows device");
    return QString();
}

QString mendDeviceName(const QString &name)
{
    if (!isDeviceName(name))
        return name;
    QString mended = name;
    // Goes before the first dot, since a "_" at the end of "nul.txt" would leave the device name
    // intact.
    return mended.insert(deviceBaseLength(mended), QLatin1Char('_'));
}

QString mendFolderName(const QString &name)
{
    QString mended = name;
    for (QChar &c : mended) {
        if (isForbidden(c))
            c = QLatin1Char('_');
    }
    mended = mendDeviceName(mended);
    // Looked at last, on the text as mended so far: "CON." is "CON_." by now and becomes "CON_._".
    if (!mended.isEmpty() && isTrailingBlank(mended.back()))
        mended += QLatin1Char('_');
    return mended;
}

QString numberedStem(const QString &stem, int id, int times, qsizetype room)
{
    const QString number = QLatin1Char('_') + QString::number(id);
    QString name = stem;
    int added = times;
    if (name.size() + number.size() * times > room) {
        // At least one number even when times is 0, as a cut stem may equal another. With stem
        // "report", id 7, times 2 and room 8, the stem is cut to 4 and gives "repo_7_7".
        added = qMax(times, 1);
        name.truncate(qMax<qsizetype>(0, room - number.size() * added));
    }
    for (int i = 0; i < added; ++i)
        name += number;
    return name;
}
