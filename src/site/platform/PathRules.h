#pragma once

#include <QString>
#include <optional>

// How the site's file systems read paths and names. The export and the
// conversion share these rules, so both decide alike what is one file, what
// lies inside a folder and what can name a folder.

// The text under which the file system finds a path: "/" and "\" alike, empty
// and "." steps dropped, ".." taken back. On Windows every letter is folded and
// trailing dots and spaces of each step dropped, as Windows does; elsewhere
// only A to Z are folded, as the practice compares its paths. Empty when ".."
// climbs above the path's first step. A ".." after a step that is a link
// here applies to where the link leads, as the system applies it; empty
// when that link leads nowhere or its links loop.
std::optional<QString> pathKey(const QString &path);
// Whether the path key lies inside the folder key (the folder itself excluded).
bool keyWithin(const QString &folderKey, const QString &key);

// Why a text cannot name one folder on Windows, or empty when it can: empty,
// "." or "..", one of < > : " / \ | ? * or a control character, a trailing dot
// or space, or a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// in any case, also with an extension).
QString folderNameFault(const QString &name);
// A name Windows takes for a device, as above, with "_" after the device
// name ("CON.doc" becomes "CON_.doc"); any other name as it is. Files and
// folders alike.
QString mendDeviceName(const QString &name);

// A file name's stem with "_<id>" added `times` times, so that it differs
// from the names before it. A stem that would not fit `room` characters is
// cut and always takes the number, which keeps it apart from every other cut
// name.
QString numberedStem(const QString &stem, int id, int times, qsizetype room);
// The text made a folder name: each forbidden or control character becomes
// "_", and "_" goes after a device name and after a trailing dot or space.
// Empty stays empty.
QString mendFolderName(const QString &name);
