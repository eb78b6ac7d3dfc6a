#pragma once

#include <QString>
#include <QStringList>

class Registry;

// The command line: install, plan, undo, history, export, convert, check and
// databases over the same core as the windows, each a command object with its
// own options and help. Gives the exit status: 0 done, 3 done but some
// templates were refused or went in without their document (for check:
// something was found; for undo: something was left; for convert: templates
// were left alone), 1 an error stopped the
// run, 2 a usage error, 128 + the signal's number when a signal stopped it
// between templates.
int runCommandLine(const QStringList &arguments, const Registry &registry, const QString &programFolder);
