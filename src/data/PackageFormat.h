#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Context;

// The package's files: Windows-1252 text with CR LF line ends.

// Package text read a line at a time: a line ends at a CR, an LF right after
// that CR belongs to the line end, an LF anywhere else is an ordinary
// character, and the byte 1A ends the text. Text after the last CR is a last
// line. Only the bytes are held, so a library's list is never in memory
// twice over.
class PackageLineReader {
public:
    explicit PackageLineReader(QByteArray bytes);
    bool atEnd() const { return m_next >= m_bytes.size(); }
    QString next();

private:
    QByteArray m_bytes;
    qsizetype m_next = 0;
};
// Every line at once, for the short files.
QStringList packageLines(const QByteArray &bytes);
// How many lines begin after the byte 1A, which packageLines never reads.
int linesAfterEndOfFile(const QByteArray &bytes);

// The package line splitter: keeps columns 1..keep. A double quote flips quote
// mode and is dropped; a comma outside quotes ends a column; everything else
// goes into the current column while it is within keep.
QStringList splitPackageLine(const QString &line, int keep);

// One row of the list dialect: each non-empty value in double quotes, as is;
// empty values as nothing; "," between; CR LF after.
QByteArray listDialectLine(const QStringList &values);
// Whether a value comes back unchanged from the list dialect: not with a
// double quote, a carriage return, the end-of-file byte (Ctrl+Z) or a
// character outside Windows-1252 (both written as "?"), and not made only of blanks, which
// the readers take as empty.
bool listDialectCarries(const QString &value);

// The template dialect: the header line, then the values joined by ",".
QByteArray templateDialectFile(const QString &header, const QStringList &values);
// Whether a value comes back unchanged from the template dialect: as the list
// dialect, and without a comma. blanksKept: the reader keeps a value made only
// of blanks as it is.
bool templateDialectCarries(const QString &value, bool blanksKept);
// MattType.txt: the matter type's code and its description, a line each.
QByteArray matterTypeFileText(const QString &code, const QString &description);
// Whether a value comes back unchanged as a line of its own (MattType.txt).
bool packageLineCarries(const QString &value);

// One value line of the template dialect, CR LF included.
QByteArray templateDialectLine(const QStringList &values);

// A template's name with / \ ? * ! each made _.
QString cleanName(const QString &name);
// "\Data\Templates\<code>\<clean name>.<extension>", relative to the program folder.
QString packagePath(const QString &matterType, const QString &name, const QString &extension);

// The package's Data folder, native: beside the program unless the front end
// named another.
QString packageFolder(const Context &ctx);
// Where a package path "\Data\Templates\<code>\<file>" lies: the same
// place below the package's Data folder, native. Empty for a path that does
// not begin with "\Data\". Nothing is checked beyond that.
QString packageLocation(const Context &ctx, const QString &packagePath);

// An export builds its package beside Data: in the building folder first,
// which becomes the ready folder once whole and then trades places with
// Data, so that a killed export leaves Data either as it was or as the new
// package, whole.
QString packageBuildingFolder(const Context &ctx);
QString packageReadyFolder(const Context &ctx);
// Puts right what a killed export left beside Data: a ready package takes
// the place of a Data that is missing, and every leftover is removed, a link
// as a link. Says what it did, for the results line; empty when nothing was
// there. Safe at any start, before an install reads the package.
QString settlePackageFolder(Context &ctx);
// What settlePackageFolder would find, changing nothing: the leftovers
// beside Data, and Data itself when it is missing while a whole package waits
// beside it. Native paths.
QStringList unsettledPackageFolders(const Context &ctx);
// Why an export cannot replace the package folder (it is a link), or empty.
QString packageFolderLinkFault(const Context &ctx);
// The ready package takes Data's place, and the old Data is removed: in one
// exchange where the system can, otherwise in two renames whose gap
// settlePackageFolder closes after a kill.
void replacePackageFolder(Context &ctx);
// Gives the folder `to` the files of the package folder that it does not
// hold yet, links left out: a second name of each file where the file system
// allows, so nothing is copied, a copy otherwise. A file that can be neither
// is left out; the notes name each one.
QStringList carryPackage(Context &ctx, const QString &to);
// The native path of a package file, e.g. "dcTemplates.csv", under the
// program's Data folder.
QString packageFile(const Context &ctx, const QString &fileName);

// Reports "Found: Data\<file>..." when the package holds the file; otherwise
// reports it not found and "Import Aborted." and throws SilentAbort.
void findPackageFile(Context &ctx, const QString &fileName);
// The lines of a package file, without its first line when skipHeader; lines
// after an end-of-file byte are reported on the results line. Raises
// FileError for a file that is not a regular file inside the package, or
// whose lines end with LF alone.
PackageLineReader openPackageFile(Context &ctx, const QString &fileName, bool skipHeader);
QStringList readPackageFile(Context &ctx, const QString &fileName, bool skipHeader);

// The imports' value rules. A text value: empty when blank, else as read.
QString packageText(const QString &value);
// An integer value: its digits without the blanks around them, or whenBlank
// for a blank value. Throws ConversionError for anything else, and for a
// blank value when whenBlank is empty.
QString packageInteger(const QString &value, const QString &whenBlank = QString());
