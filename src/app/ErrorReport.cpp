/*
 * Turns exceptions into error boxes: window handlers run under reportErrors, and notify covers
 * what still reaches the event loop. Both hand over to one function that sorts the exception by
 * type.
 */
#include "app/ErrorReport.h"

#include "app/MessageBoxes.h"
#include "site/Errors.h"

#include <exception>

namespace {

// Shows the exception being handled.
void reportCurrentException()
{
    try {
        // A bare throw needs an exception in flight, so call this only from a catch block.
        throw;
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        showError(QString::fromStdString(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error."));
    }
}

} // namespace

void showError(const QString &text)
{
    MessageBoxes::show(QMessageBox::Critical, text, QMessageBox::Ok);
}

void reportErrors(const std::function<void()> &body)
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
