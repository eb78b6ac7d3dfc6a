#pragma once

#include <QList>
#include <QString>
#include <optional>

class Dialect;

// The statements of the template installation and of the install chain. Text
// values go in quoted with their single quotes doubled; numbers are the
// program's own integers.
namespace DocImportStatements {

// The installed templates a replace works on: one name, and in the narrower
// scope one matter type as well.
struct TemplateScope {
    QString name;
    std::optional<QString> matterType;
};

QString stagedTemplates();
QString findTemplates(const TemplateScope &scope);
// Both pick the lowest IDSEQ of the scope, so they always name one template.
QString saveProfileLinks(const Dialect &dialect, const TemplateScope &scope, bool hasNodeId);
QString selectFirstTemplateId(const Dialect &dialect, const TemplateScope &scope);
QString deleteMergeFields(const Dialect &dialect, const TemplateScope &scope);
QString deleteTemplates(const Dialect &dialect, const TemplateScope &scope);
// One row with the field NewID: the IDSEQ this insert received.
QString insertStagedTemplate(const Dialect &dialect, int docTemp, bool hasFamlawFlag);
QString setDocPath(int id, const QString &docPath);
QString attachMergeFields(int newId, int docTemp);
QString carryProfileLinks(int newId, int oldId, bool hasNodeId);
// Every column, for the undo record.
QString templateRow(int id);
QString mergeFieldsOf(const QList<int> &ids);
QString profileLinksOf(const QList<int> &ids);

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
