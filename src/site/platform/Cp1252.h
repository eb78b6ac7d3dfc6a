#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page of the site's files and of package text.
// Every byte maps to one character and back, so bytes survive a round trip.
QString fromCp1252(const QByteArray &bytes);
// Characters outside the code page become '?'; lossless tells whether any did.
QByteArray toCp1252(const QString &text, bool *lossless = nullptr);
