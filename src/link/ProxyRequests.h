#pragma once

// What the client sends a proxy before the server stream flows: the SOCKS4 request,
// the SOCKS5 greeting, connect and user/password requests, and the HTTP CONNECT and
// POST heads. Pure byte builders; the connection sends them and the receive path
// (C_READ_DATA) follows the replies.

#include "link/ClientRead.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Proxy settings of the login dialog.
struct ProxySettings {
    bool inUse = false;
    ProxyKind kind = ProxyKind::Socks5;
    QString host;          // proxy address: a host name or dotted IPv4
    quint16 port = 0;
    QByteArray user;       // empty: no credentials
    QByteArray password;
};

namespace proxy {

// 0x04, 0x01, port high, port low, the four address bytes, 0x00 (empty user id).
QByteArray socks4Request(quint32 ipv4, quint16 port);
// 0x05, 0x02, 0x00, 0x02: no authentication or user/password.
QByteArray socks5Greeting();
// 0x05, 0x01, 0x00, then 0x01 and four address bytes for a dotted target, or 0x03,
// the name length and the name; then port high, port low. Nothing for a name that
// is not a host name (TcpClient rules, so at most 253 bytes).
std::optional<QByteArray> socks5ConnectRequest(const QString& host, quint16 port);
// 0x01, user length, user, password length, password. Nothing when the user is empty
// or either text is longer than 255 bytes.
std::optional<QByteArray> socks5UserPassword(const QByteArray& user, const QByteArray& password);

// "host:port", or the host alone for port 80 in POST mode.
QByteArray httpTarget(const QString& host, quint16 port, bool postMode);
// "Proxy-Authorization: Basic <base64 of user:password>\r\n", or nothing without a user.
QByteArray httpAuthorization(const QByteArray& user, const QByteArray& password);
QByteArray httpConnectHead(const QByteArray& target, const QByteArray& authorization);
// The POST handshake head; it ends "\r\n\r\n " (a blank after the empty line).
QByteArray httpPostHead(const QByteArray& target, const QByteArray& authorization);
// Head sent before each packet in POST mode: the handshake head without its last
// three characters, then "Content-Length: n\r\n\r\n".
QByteArray postPacketHead(const QByteArray& postHead, int contentLength);

}  // namespace proxy

// Everything one connection attempt through a proxy needs.
struct PreparedProxy {
    ProxyHandshake handshake;   // for C_READ_DATA::setProxyHandshake
    QByteArray firstRequest;    // sent on connect: SOCKS4 request, SOCKS5 greeting or HTTP head
    QByteArray postHead;        // POST mode: the handshake head (prefix of every packet head)
};

// Prepares the requests for the target. SOCKS4 needs a dotted target. Nothing, with
// *error set to a status text, when the settings or the target do not allow a request.
std::optional<PreparedProxy> prepareProxy(const ProxySettings& settings, const QString& targetHost, quint16 targetPort,
                                          bool postMode, QString* error);
