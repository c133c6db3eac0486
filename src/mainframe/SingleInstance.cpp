#include "mainframe/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {
constexpr char kRaiseRequest[] = "raise\n";
}

QString SingleInstance::nameFor(const QString& settingsDir)
{
    QString name = QStringLiteral("KrmVnqQV-%1").arg(::getuid());
    if (!settingsDir.isEmpty()) {
        const QByteArray path = QDir::cleanPath(QFileInfo(settingsDir).absoluteFilePath()).toUtf8();
        name += QLatin1Char('-') +
                QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(12));
    }
    return name;
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockFilePath() const
{
    return QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock"));
}

bool SingleInstance::acquire()
{
    if (m_server)
        return true;
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // A lock left by a copy that died is taken over (QLockFile checks its process).
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket file still there belongs to a copy that died.
    QLocalServer::removeServer(m_name);
    if (!server->listen(m_name))
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_name), qPrintable(server->errorString()));
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->canReadLine() && peer->readLine(64) == kRaiseRequest)
                    emit activationRequested();
                peer->disconnectFromServer();
            });
            // A peer that says nothing is dropped.
            QTimer::singleShot(5000, peer, [peer] { peer->abort(); });
        }
    });
    m_server = server;
    return true;
}

void SingleInstance::notifyPrimary(int timeoutMs)
{
    auto* socket = new QLocalSocket(this);
    auto finished = std::make_shared<bool>(false);
    auto finish = [this, socket, finished](bool ok) {
        if (*finished)
            return;
        *finished = true;
        socket->deleteLater();
        emit delivered(ok);
    };
    connect(socket, &QLocalSocket::connected, this, [socket] {
        socket->write(kRaiseRequest);
        socket->flush();
    });
    connect(socket, &QLocalSocket::bytesWritten, this, [socket, finish] {
        if (socket->bytesToWrite() == 0) {
            socket->disconnectFromServer();
            finish(true);
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [finish] { finish(false); });
    QTimer::singleShot(timeoutMs, socket, [finish] { finish(false); });
    // From the event loop: a local connection may complete inside connectToServer,
    // and the answer must come after the caller has started waiting for it.
    QTimer::singleShot(0, socket, [socket, name = m_name] { socket->connectToServer(name); });
}
