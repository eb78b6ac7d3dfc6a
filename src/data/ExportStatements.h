#pragma once

#include <QString>

class Dialect;

// The statements of the export window and the export run. The run reads its
// templates a block of numbers at a time, so that a whole library never sits
// in memory at once. The matter type code and the typed
// template names go in quoted with their single quotes doubled; the template
// number is the program's own integer.
namespace ExportStatements {

// Check All (true), Check None and the opening of the window (false): every
// template of the database.
QString allTicksUpdate(bool checked);

QString findMatterType(const QString &code);
// IDSEQ, NAME and CHECKED of the matter type's templates that are not
// deleted, read without shared locks.
QString templateSelector(const Dialect &dialect, const QString &code);
// The package keys: each template's and each merge field's own template number.
QString setTemplateKeys(const Dialect &dialect, const QString &code);
QString setMergeFieldKeys(const QString &code);
// The selector's modify statement, with the markers :CHECKED and :OLD_IDSEQ.
QString tickUpdate();

QString findUdfTemplate(const QString &name);
QString findCalcTemplate(const QString &type);

// The IDSEQ of each template to export: the ticked templates of the matter
// type that are not deleted, in order.
QString exportedTemplateIds(const Dialect &dialect, const QString &code);
// The rows of dcTemplates.csv whose IDSEQ lies between firstId and lastId,
// each with its package path as DOC_PATH, in the order of their numbers.
QString templateList(const Dialect &dialect, const QString &code, bool hasFamlawFlag, int firstId, int lastId);
// The same columns for one template, TX_MERGE as stored.
QString templateLookup(const Dialect &dialect, const QString &code, bool hasFamlawFlag, int id);
// The rows of dcTemplateMergeFields.csv whose template's IDSEQ lies between
// firstId and lastId.
QString mergeFieldList(const Dialect &dialect, const QString &code, int firstId, int lastId);
// IDSEQ, NAME and the stored DOC_PATH of the templates to copy whose IDSEQ
// lies between firstId and lastId, in order.
QString templateDocuments(const Dialect &dialect, const QString &code, int firstId, int lastId);

} // namespace ExportStatements
