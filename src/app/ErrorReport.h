#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The one place that shows errors: a box with the error icon, the
// application title and the error's text.
void showError(const QString &text);

// Runs a window handler's body. An error it raises is shown and goes no
// further; a silent abort is swallowed, its reason is already on the
// results line.
void reportErrors(const std::function<void()> &body);

// The application object. An exception that still reaches the event loop is
// shown like any other error instead of ending the program.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
