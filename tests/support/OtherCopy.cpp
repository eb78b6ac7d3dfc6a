/*
 * Starts the helper process, reads its one-line answer and ends it either gently or by force; each
 * wait is limited to 30 seconds.
 */
#include "OtherCopy.h"

OtherCopy::OtherCopy(const QString &program, const QString &workstationDir, const QString &database)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, {workstationDir, database});
    if (!m_process.waitForStarted(30000)) {
        m_answer = QStringLiteral("not started: ") + m_process.errorString();
        return;
    }
    // A line may arrive in pieces, so this waits until it is complete, the process ends or nothing
    // comes for 30 seconds.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
    }
    m_answer = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

OtherCopy::~OtherCopy()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

void OtherCopy::finish()
{
    // The end of its standard input is the helper's signal to finish.
    m_process.closeWriteChannel();
    m_process.waitForFinished(30000);
}

void OtherCopy::kill()
{
    m_process.kill();
    // Until it is reaped, its process id still answers as running.
    m_process.waitForFinished(30000);
}
