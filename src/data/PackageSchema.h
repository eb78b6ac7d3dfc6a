#pragma once

#include "site/db/Dialect.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

// What each file of a package holds, written once for the import, the export
// and the backup: its name, its first line, and its columns in file order. A
// staged file's columns are also its staging table's, types included.
struct PackageFileDef {
    QString name;
    bool hasHeader = false;
    QString header; // the first line as the export and the backup write it
    std::vector<ColumnDef> columns;

    int columnCount() const { return int(columns.size()); }
    QStringList columnNames() const;
    // "[A], [B]": the named columns, bracketed, in the order given; without
    // a list, every column in file order.
    QString bracketedColumns(std::initializer_list<int> which) const;
    QString bracketedColumns() const;
};

const PackageFileDef &typeListFile();       // dcTypes.csv
const PackageFileDef &templateListFile();   // dcTemplates.csv
const PackageFileDef &mergeFieldListFile(); // dcTemplateMergeFields.csv
const PackageFileDef &udfTemplateFile();    // MatterUDFTemplate.csv
const PackageFileDef &calcTemplateFile();   // MatterCalcTemplate.csv, never staged: names only
// MattType.txt: the matter type's code on the first line, its description on
// the second.
const QString &matterTypeFileName();

// The columns of a dcTemplates.csv line.
namespace TemplateRow {
enum Column {
    Id,
    Type,
    Name,
    Merge,
    General,
    MergeId,
    MatterType,
    DocPath,
    DocExtension,
    DocTemp,
    FamlawFlag,
    TxMerge
};
}

// The columns of a dcTemplateMergeFields.csv line.
namespace MergeFieldRow {
enum Column { TemplateKey, MergeName, TableName, TpType, FieldName, AndOr, MergeTemp };
}

// The 78 columns of MatterUDFTemplate, in table order.
const QStringList &udfTemplateColumns();
// Their header names in MatterUDFTemplate.csv, which are also the defaults of
// blank labels and page captions.
const QStringList &udfTemplateHeaderNames();
// The 189 columns of FileCalcLabel in package order, TYPE first.
const QStringList &calcTemplateColumns();
