#pragma once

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

QString StagedTemplates();
QString FindTemplates(const TemplateScope &scope);
// Both pick the lowest IDSEQ of the scope, so they always name one template.
QString SaveProfileLinks(const Dialect &dialect, const TemplateScope &scope, bool hasNodeId);
QString FirstTemplateId(const Dialect &dialect, const TemplateScope &scope);
QString DeleteMergeFields(const Dialect &dialect, const TemplateScope &scope);
QString DeleteTemplates(const Dialect &dialect, const TemplateScope &scope);
// One row with the field NewID: the IDSEQ this insert received.
QString InsertTemplate(const Dialect &dialect, int docTemp, bool hasFamlawFlag);
QString SetDocPath(int id, const QString &docPath);
QString AttachMergeFields(int newId, int docTemp);
QString CarryProfileLinks(int newId, int oldId, bool hasNodeId);

QString EnsureMatterType(const QString &code, const QString &description);
QString ClearMergeMarkers();
QString AlignTemplateTypes();

} // namespace DocImportStatements
