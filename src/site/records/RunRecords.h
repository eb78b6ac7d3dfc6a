#pragma once

#include <QDateTime>
#include <functional>

class AuditRun;

// The local date and time; a test passes a fixed one.
using RunClock = std::function<QDateTime()>;

// What every run keeps besides its work: a backup of what an install
// replaces, under Backups beside the program, and its lines in the audit log
// under Logs. The front end sets the options; the runs set the rest.
struct RunRecords {
    // Off for scripted installs that keep backups of their own.
    bool backups = true;
    RunClock now = &QDateTime::currentDateTime;
    // Off where a connect must leave what a killed run left as it is, for a
    // look that changes nothing.
    bool settle = true;

    // The run in progress, for the steps that record rows.
    AuditRun *run = nullptr;
};
