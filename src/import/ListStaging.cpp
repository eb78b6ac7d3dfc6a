#include "import/ListStaging.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "site/Errors.h"
#include "site/db/Transaction.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <optional>

void stageListFile(Context &ctx, const ListStaging &staging, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void(const QStringList &)> &lineFailed)
{
    RunSQL(ctx, QStringLiteral("DELETE FROM ") + staging.table.name);
    findPackageFile(ctx, staging.file.name);
    // One commit for the whole file: the staged rows are the program's own,
    // and a commit per line would be most of the import's time.
    std::optional<Transaction> transaction;
    if (staging.oneTransaction)
        transaction.emplace(ctx.conDestination);
    int row = 0;
    for (const QString &line : readPackageFile(ctx, staging.file.name, staging.file.hasHeader)) {
        ++row;
        const QStringList values = splitPackageLine(line, staging.file.columnCount());
        const auto failed = [&] {
            ShowResult(ctx, staging.failureText);
            if (lineFailed)
                lineFailed(values);
        };
        try {
            stageLine(values);
        } catch (const DataAccessError &) {
            failed();
        } catch (const ConversionError &) {
            failed();
        } catch (const TransactionLostError &e) {
            // The rows staged so far went with the transaction, and the rest
            // would be kept without them: the step stops here.
            failed();
            if (!transaction)
                throw; // an outer transaction's, which says so itself
            throw TransactionLostError(QStringLiteral("No row of Data\\%1 was kept: the database ended the staging "
                                                      "transaction at row %2 (%3), undoing the rows before it, and "
                                                      "the rows after it were not read.")
                                           .arg(staging.file.name)
                                           .arg(row)
                                           .arg(e.reason()),
                                       e.reason());
        }
        if (staging.eventsAfterEachLine)
            ctx.ui.processEvents();
    }
    if (transaction)
        transaction->commit();
}
