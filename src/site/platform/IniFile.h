#pragma once

#include <QByteArray>
#include <QString>

class FileSystem;

// Reads a value the way Windows' private profile functions do: section and
// key names without regard to case, only the first section of a name counts,
// the first match of a key wins, blanks around the value trimmed and one pair
// of surrounding quotes removed. A missing file, section or key reads as
// empty text; a file that is there but cannot be read raises FileError.
QString readIniString(const FileSystem &fs, const QString &path, const QString &section, const QString &key);
// The whole file, empty when it is missing; raises FileError when it is there
// but cannot be read.
QByteArray readIniFile(const FileSystem &fs, const QString &path);
// The same on text already read (Windows-1252 bytes).
QString readIniStringFrom(const QByteArray &content, const QString &section, const QString &key);
// Whether the text has a section of that name.
bool hasIniSection(const QByteArray &content, const QString &section);
