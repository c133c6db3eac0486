#include "link/LinkSocket.h"

#include <QTcpSocket>

bool TcpLinkSocket::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 TcpLinkSocket::bytesAvailable() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

qint64 TcpLinkSocket::read(char* data, qint64 maxSize)
{
    return m_socket ? m_socket->read(data, maxSize) : -1;
}

qint64 TcpLinkSocket::write(const char* data, qint64 size)
{
    if (!m_socket)
        return -1;
    const qint64 written = m_socket->write(data, size);
    // A command goes to the system now (as much as it takes, without waiting): the window
    // thread may have a long step to finish before its event loop would send it.
    if (written > 0)
        m_socket->flush();
    return written;
}

void TcpLinkSocket::close()
{
    // The link is given up (stall, unanswered keep-alives): what the system takes now
    // still goes out, then the disconnection follows at once instead of waiting on a
    // peer that may never read.
    if (m_socket) {
        m_socket->flush();
        m_socket->abort();
    }
}
