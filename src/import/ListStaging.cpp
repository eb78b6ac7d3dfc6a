#include "import/ListStaging.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "site/Errors.h"
#include "site/db/Transaction.h"
#include "site/lib_General.h"
#include "site/lib_Global.h"

#include <optional>
#include <vector>

namespace {

// The server takes at most a thousand rows in one VALUES list.
constexpr int kBlockRows = 1000;
// Keeps a block's text well under the server's batch size.
constexpr qsizetype kBlockChars = 512 * 1024;

// Walks a file's lines inside the staging's transaction: empties the staging
// table first, aborts silently when the file is missing, commits at the end.
class FileWalk {
public:
    FileWalk(Context &ctx, const ListStaging &staging) : m_ctx(ctx), m_staging(staging)
    {
        RunSQL(ctx, QStringLiteral("DELETE FROM ") + staging.table.name);
        findPackageFile(ctx, staging.file.name);
        // One commit for the whole file: the staged rows are the program's
        // own, and a commit per line would be most of the import's time.
        if (staging.oneTransaction)
            m_transaction.emplace(ctx.conDestination);
    }

    PackageLineReader lines() const { return openPackageFile(m_ctx, m_staging.file.name, m_staging.file.hasHeader); }
    QStringList split(const QString &line) const { return splitPackageLine(line, m_staging.file.columnCount()); }

    void commit()
    {
        if (m_transaction)
            m_transaction->commit();
    }

    // The rows staged so far went with the transaction, and the rest would
    // be kept without them: the step stops here.
    [[noreturn]] void lost(int row, const TransactionLostError &e) const
    {
        if (!m_transaction)
            throw e; // an outer transaction's, which says so itself
        throw TransactionLostError(QStringLiteral("No row of Data\\%1 was kept: the database ended the staging "
                                                  "transaction at row %2 (%3), undoing the rows before it, and "
                                                  "the rows after it were not read.")
                                       .arg(m_staging.file.name)
                                       .arg(row)
                                       .arg(e.reason()),
                                   e.reason());
    }

private:
    Context &m_ctx;
    const ListStaging &m_staging;
    std::optional<Transaction> m_transaction;
};

// Whether work ran without the database or the conversion of a value
// refusing it; a lost transaction goes on up.
template <typename Work> bool succeeds(Work &&work)
{
    try {
        work();
        return true;
    } catch (const DataAccessError &) {
    } catch (const ConversionError &) {
    }
    return false;
}

} // namespace

void stageListFile(Context &ctx, const ListStaging &staging, const std::function<void(const QStringList &)> &stageLine,
                   const std::function<void(const QStringList &)> &lineFailed)
{
    FileWalk walk(ctx, staging);
    int row = 0;
    for (PackageLineReader lines = walk.lines(); !lines.atEnd();) {
        ++row;
        const QStringList values = walk.split(lines.next());
        const auto failed = [&] {
            ShowResult(ctx, staging.failureText);
            if (lineFailed)
                lineFailed(values);
        };
        try {
            if (!succeeds([&] { stageLine(values); }))
                failed();
        } catch (const TransactionLostError &e) {
            failed();
            walk.lost(row, e);
        }
        if (staging.eventsAfterEachLine)
            ctx.ui.processEvents();
    }
    walk.commit();
}

void stageListInBlocks(Context &ctx, const ListStaging &staging, const QString &columns,
                       const std::function<StagedRow(const QStringList &)> &rowOf,
                       const std::function<void(const QStringList &)> &lineFailed)
{
    // A line alone is sent as "...VALUES(…)", a block as "...VALUES(…), (…)".
    const QString head = QStringLiteral("INSERT INTO [") + staging.table.name + QStringLiteral("](") + columns +
                         QStringLiteral(") VALUES");
    struct Line {
        int row = 0;
        QStringList values;
        QString tuple; // empty when the line could not be written as SQL
        std::function<void()> staged;
    };
    FileWalk walk(ctx, staging);
    std::vector<Line> block;
    qsizetype chars = 0;
    const auto failed = [&](const Line &line) {
        ShowResult(ctx, staging.failureText);
        if (lineFailed)
            lineFailed(line.values);
    };
    const auto flush = [&] {
        QStringList tuples;
        const Line *first = nullptr;
        for (const Line &line : block) {
            if (line.tuple.isEmpty())
                continue;
            tuples << line.tuple;
            if (!first)
                first = &line;
        }
        bool whole = true;
        try {
            if (!tuples.isEmpty())
                whole = succeeds([&] { RunSQL(ctx, head + tuples.join(QStringLiteral(", "))); });
        } catch (const TransactionLostError &e) {
            failed(*first);
            walk.lost(first->row, e);
        }
        for (const Line &line : block) {
            try {
                // A line of a refused block goes in alone; its results line
                // follows once it is in.
                const bool in = !line.tuple.isEmpty() && (whole || succeeds([&] { RunSQL(ctx, head + line.tuple); }));
                if (!in || !succeeds([&] {
                        if (line.staged)
                            line.staged();
                    }))
                    failed(line);
            } catch (const TransactionLostError &e) {
                failed(line);
                walk.lost(line.row, e);
            }
            if (staging.eventsAfterEachLine)
                ctx.ui.processEvents();
        }
        block.clear();
        chars = 0;
    };
    int row = 0;
    // A line at a time: a library's merge-field list is hundreds of
    // thousands of lines.
    for (PackageLineReader lines = walk.lines(); !lines.atEnd();) {
        Line line{++row, walk.split(lines.next()), {}, {}};
        try {
            StagedRow staged = rowOf(line.values);
            line.tuple = QLatin1Char('(') + staged.literals.join(QStringLiteral(", ")) + QLatin1Char(')');
            line.staged = std::move(staged.staged);
        } catch (const ConversionError &) {
        }
        if (!block.empty() && (int(block.size()) == kBlockRows || chars + line.tuple.size() > kBlockChars))
            flush();
        chars += line.tuple.size();
        block.push_back(std::move(line));
    }
    flush();
    walk.commit();
}
