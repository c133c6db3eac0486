#pragma once

// The demo server executable as a child process on 127.0.0.1 for the tests that need
// a real peer: started with the caller's arguments plus "--port N" (0: any free port),
// ready once it has printed "listening on 127.0.0.1:PORT", killed by stop() or the
// destructor. Its standard error (the server log) is kept for failure messages.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class DemoServerProcess {
public:
    DemoServerProcess() = default;
    DemoServerProcess(const DemoServerProcess&) = delete;
    DemoServerProcess& operator=(const DemoServerProcess&) = delete;
    ~DemoServerProcess() { stop(); }

    bool start(const QString& program, const QStringList& args, quint16 port = 0)
    {
        stop();
        m_log.clear();
        m_port = 0;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(program, args + QStringList{QStringLiteral("--port"), QString::number(port)});
        if (!m_process->waitForStarted(20000))
            return false;
        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_process->waitForReadyRead(60000))
                return false;
            line += m_process->readAllStandardOutput();
        }
        const QByteArray prefix = "listening on 127.0.0.1:";
        if (!line.startsWith(prefix))
            return false;
        m_port = quint16(line.mid(prefix.size()).trimmed().toUInt());
        return m_port != 0;
    }
    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_log += m_process->readAllStandardError();
        m_process.reset();
    }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QByteArray log()
    {
        if (m_process)
            m_log += m_process->readAllStandardError();
        return m_log;
    }
    QProcess* process() { return m_process.get(); }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_log;
};
