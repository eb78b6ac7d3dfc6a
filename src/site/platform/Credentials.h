#pragma once

#include <QByteArray>
#include <QString>

class FileSystem;

struct LoginRecord {
    QString UserName;
    QString Password;
};

// The first 553-byte record of the site's credentials file: length-prefixed
// texts of at most 100 Windows-1252 characters at offsets 202 and 303. Fewer
// bytes than a whole record give an empty login.
LoginRecord parseLoginRecord(const QByteArray &bytes);

// Reads the login from the file, making it a normal file first and leaving it
// as the product keeps it after: read-only, hidden and system on Windows,
// read-only elsewhere. Raises FileError when the file cannot be opened.
LoginRecord ReadLoginRecord(FileSystem &fs, const QString &path);
