#pragma once

#include <QProcess>
#include <QString>

// Another copy of the program, in a process of its own, on a database of a
// demo site (the helper program hold_database). It has answered once the
// constructor returns: "held", or "refused: " and its results line.
class OtherCopy {
public:
    OtherCopy(const QString &program, const QString &workstationDir, const QString &database);
    ~OtherCopy();
    OtherCopy(const OtherCopy &) = delete;
    OtherCopy &operator=(const OtherCopy &) = delete;

    const QString &answer() const { return m_answer; }
    // Lets it drop its staging tables and end, and waits for it.
    void finish();
    // Ends it with SIGKILL, as a crash would, and waits for it.
    void kill();

private:
    QProcess m_process;
    QString m_answer;
};
