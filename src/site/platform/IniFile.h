#pragma once

#include <QByteArray>
#include <QString>

// Reads a value the way Windows' private profile functions do: section and
// key names without regard to case, the first match wins, blanks around the
// value trimmed and one pair of surrounding quotes removed. A missing file,
// section or key reads as empty text.
QString ReadIniString(const QString &path, const QString &section, const QString &key);
// The same on text already read (Windows-1252 bytes).
QString ReadIniStringFrom(const QByteArray &content, const QString &section, const QString &key);
