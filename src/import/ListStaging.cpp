#include "ListStaging.h"

#include "../data/PackageFormat.h"
#include "../site/Errors.h"
#include "../site/db/Transaction.h"
#include "../site/lib_General.h"
#include "../site/lib_Global.h"

void StageListFile(Context &ctx, const QString &stagingTable, const QString &fileName, bool hasHeader, int columns,
                   const QString &failureText, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void()> &afterLine)
{
    RunSQL(ctx, QStringLiteral("DELETE FROM ") + stagingTable);
    FindPackageFile(ctx, fileName);
    // One commit for the whole file: the staged rows are the program's own,
    // and a commit per line would be most of the import's time.
    Transaction staging(ctx.conDestination);
    int row = 0;
    for (const QString &line : ReadPackageFile(ctx, fileName, hasHeader)) {
        ++row;
        try {
            stageLine(SplitPackageLine(line, columns));
        } catch (const DataAccessError &) {
            ShowResult(ctx, failureText);
        } catch (const ConversionError &) {
            ShowResult(ctx, failureText);
        } catch (const TransactionLostError &e) {
            // The rows staged so far went with the transaction, and the rest
            // would be kept without them: the step stops here.
            ShowResult(ctx, failureText);
            throw TransactionLostError(QStringLiteral("No row of Data\\%1 was kept: the database ended the staging "
                                                      "transaction at row %2 (%3), undoing the rows before it, and "
                                                      "the rows after it were not read.")
                                           .arg(fileName)
                                           .arg(row)
                                           .arg(e.reason()),
                                       e.reason());
        }
        if (afterLine)
            afterLine();
    }
    staging.Commit();
}
