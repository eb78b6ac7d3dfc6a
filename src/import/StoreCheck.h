#pragma once

#include <QList>
#include <QString>

class Context;

// Something in a practice database or its document store that a whole run
// would not have left: what an administrator looks for after a power cut.
struct StoreFinding {
    enum class Kind {
        MissingDocument,    // a template names a document that is not there
        UnreadableDocument, // there, but no regular file inside the store, or a read fails
        OutsideStore,       // a template's document lies outside DocPath
        StrayFile,          // a file in a template folder that no template names
        Temporary,          // a file a run was writing under a temporary name
        UnsettledJournal,   // a killed run's journal, waiting for the next start
        OrphanMergeFields,  // merge fields of a template that no longer exists
        HalfSwappedExport,  // an export killed while it replaced the package folder
    };

    QString database;
    Kind kind = Kind::MissingDocument;
    // Below the store in the product's form ("\DB1\..."); the package
    // folder's native path for an export.
    QString path;
    int templateId = 0; // 0 when no template is concerned
    QString templateName;
    QString detail;
};

namespace StoreCheck {

// Every kind in the order the findings are listed.
QList<StoreFinding::Kind> kinds();
// "missing document", as a row shows it and a count names it.
QString kindText(StoreFinding::Kind kind);
// "missingDocument", for the JSON document.
QString kindKey(StoreFinding::Kind kind);

// Checks the connected database of the context against the store of its
// site, changing nothing: no row, no file, no journal settled. Documents are
// at most opened for one byte.
QList<StoreFinding> checkDatabase(Context &ctx, const QString &database);
// What an interrupted export left beside the package folder, changing nothing.
QList<StoreFinding> checkPackageFolder(const Context &ctx, const QString &database);

} // namespace StoreCheck
