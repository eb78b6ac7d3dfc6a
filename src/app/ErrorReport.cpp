#include "ErrorReport.h"

#include "MessageBoxes.h"
#include "site/Errors.h"

#include <exception>

namespace {

// Shows the exception being handled.
void reportCurrentException()
{
    try {
        throw;
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error."));
    }
}

} // namespace

void ShowError(const QString &text)
{
    MessageBoxes::Show(QMessageBox::Critical, text, QMessageBox::Ok);
}

void ReportErrors(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        reportCurrentException();
    }
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}
