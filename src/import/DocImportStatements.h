#pragma once

#include "site/db/Query.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Dialect;

// The statements of the template installation and of the install chain. Text
// values go in quoted with their single quotes doubled, or bound; numbers are
// the program's own integers. A name stays in the text: bound, it would
// reach the server as Unicode, and a Unicode value compared with a column of
// another type can keep the server from the column's index.
namespace DocImportStatements {

// The installed templates a replace works on: one name, and in the narrower
// scope one matter type as well.
struct TemplateScope {
    QString name;
    std::optional<QString> matterType;
};

QString stagedTemplates();
// The installed templates' names that equal one of names (at most a thousand).
QString templateNamesAmong(const QStringList &names);
// The installed templates of the name, every column and SAME_TYPE, 1 for
// those of matterType too. With related, two more results follow: the merge
// fields and the profile links of those templates, every column.
QString findTemplates(const QString &name, const QString &matterType, bool related);
// Picks the lowest IDSEQ of the scope, so it always names one template.
QString saveProfileLinks(const Dialect &dialect, const TemplateScope &scope, bool hasNodeId);
QString deleteMergeFields(const Dialect &dialect, const TemplateScope &scope);
QString deleteTemplates(const Dialect &dialect, const TemplateScope &scope);
// One round trip that inserts the staged rows of docTemp and gives one row
// with the field NewID, the IDSEQ the insert received. With replace it first
// sets the profile links of the scope's first template aside and deletes the
// scope's templates and merge fields. Sent once per template, so its values
// are bound and the text is the same every time.
BoundStatement insertTemplate(const Dialect &dialect, const std::optional<TemplateScope> &replace, int docTemp,
                              bool hasFamlawFlag, bool hasNodeId);
// One round trip that gives the new template its document path and its merge
// fields, and the profile links set aside when carryLinks; with readBack its
// row follows, every column, as the commit will leave it. Bound, as above.
BoundStatement completeTemplate(int newId, int docTemp, const QString &docPath, bool carryLinks, bool hasNodeId,
                                bool readBack);

QString ensureMatterType(const QString &code, const QString &description);
// The code, when ensureMatterType would add it.
QString newMatterType(const QString &code);
QString clearMergeMarkers();
// The merge fields clearMergeMarkers changes, every column.
QString markedMergeFields();
QString alignTemplateTypes();
// Each template alignTemplateTypes gives a TYPE: IDSEQ, TYPE and ALIGNED.
QString typesToAlign();

} // namespace DocImportStatements
