#pragma once

// The server socket as the receive path and parser see it. The connection layer
// owns the real QTcpSocket; tests feed chunks through their own implementation.

#include <QtGlobal>

class QTcpSocket;

class LinkSocket {
public:
    virtual ~LinkSocket() = default;
    virtual bool isConnected() const = 0;
    // Bytes waiting to be read (0 when none).
    virtual qint64 bytesAvailable() const = 0;
    // Up to maxSize bytes into data; the count read, 0 when nothing, -1 on error.
    virtual qint64 read(char* data, qint64 maxSize) = 0;
    // The count accepted, -1 on error.
    virtual qint64 write(const char* data, qint64 size) = 0;
    // Closes the connection; the connection layer's disconnect handling follows.
    virtual void close() = 0;
};

// Adapter over a QTcpSocket the caller keeps alive.
class TcpLinkSocket final : public LinkSocket {
public:
    explicit TcpLinkSocket(QTcpSocket* socket) : m_socket(socket) {}
    QTcpSocket* socket() const { return m_socket; }

    bool isConnected() const override;
    qint64 bytesAvailable() const override;
    qint64 read(char* data, qint64 maxSize) override;
    qint64 write(const char* data, qint64 size) override;
    void close() override;

private:
    QTcpSocket* m_socket;
};
