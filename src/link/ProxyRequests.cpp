/*
 * Builds the byte sequences of proxy handshakes (SOCKS4, SOCKS5 with optional username and
 * password, and HTTP CONNECT or POST tunnelling). prepareProxy checks the settings and target,
 * picks the request sent first, and stores in the handshake state what later steps need: the SOCKS
 * request, the SOCKS5 credentials or the POST head. postPacketHead then reuses the stored POST
 * head for each packet.
 */
#include "link/ProxyRequests.h"

#include "foundation/Base64.h"
#include "foundation/CodePage.h"
#include "link/TcpClient.h"

namespace proxy {

namespace {

// Network byte order, high byte first: 8080 (0x1F90) becomes 0x1F, 0x90.
void appendPort(QByteArray& out, quint16 port)
{
    out.append(char(port >> 8));
    out.append(char(port & 0xFF));
}

// Most significant octet first, the order a dotted address reads left to right.
void appendAddress(QByteArray& out, quint32 ipv4)
{
    out.append(char(ipv4 >> 24));
    out.append(char((ipv4 >> 16) & 0xFF));
    out.append(char((ipv4 >> 8) & 0xFF));
    out.append(char(ipv4 & 0xFF));
}

}  // namespace

// Version 4, command 1 (connect), port, address, then a NUL ending an empty user id: 9 bytes in
// all.
QByteArray socks4Request(quint32 ipv4, quint16 port)
{
    QByteArray out;
    out.append(char(0x04));
    out.append(char(0x01));
    appendPort(out, port);
    appendAddress(out, ipv4);
    out.append(char(0x00));
    return out;
}

QByteArray socks5Greeting()
{
    // Version 5 offering two methods: 0 (no authentication) and 2 (username and password).
    return QByteArray("\x05\x02\x00\x02", 4);
}

std::optional<QByteArray> socks5ConnectRequest(const QString& host, quint16 port)
{
    // Version 5, command 1 (connect), reserved 0; then address type 1 with four octets, or type 3
    // with a one-byte length and the name.
    QByteArray out("\x05\x01\x00", 3);
    quint32 ipv4 = 0;
    if (W_TCP_Client::parseDottedIPv4(host, &ipv4)) {
        out.append(char(0x01));
        appendAddress(out, ipv4);
    } else {
        if (!W_TCP_Client::isHostName(host))
            return std::nullopt;
        const QByteArray name = host.toLatin1();
        out.append(char(0x03));
        out.append(char(name.size()));
        out.append(name);
    }
    appendPort(out, port);
    return out;
}

std::optional<QByteArray> socks5UserPassword(const QByteArray& user, const QByteArray& password)
{
    // Each length fits in one byte, hence the 255 limit; an empty password is allowed, an empty
    // user is not.
    if (user.isEmpty() || user.size() > 255 || password.size() > 255)
        return std::nullopt;
    QByteArray out;
    out.append(char(0x01));
    out.append(char(user.size()));
    out.append(user);
    out.append(char(password.size()));
    out.append(password);
    return out;
}

QByteArray httpTarget(const QString& host, quint16 port, bool postMode)
{
    // In POST mode the default port 80 is left out of the target.
    if (postMode && port == 80)
        return host.toLatin1();
    return host.toLatin1() + ':' + QByteArray::number(port);
}

QByteArray httpAuthorization(const QByteArray& user, const QByteArray& password)
{
    if (user.isEmpty())
        return {};
    // The header line ends in CRLF so it drops straight into a request head; with no user no
    // header is added.
    return "Proxy-Authorization: Basic " + CBase64Utils::encodeNoBreaks(user + ':' + password) + "\r\n";
}

QByteArray httpConnectHead(const QByteArray& target, const QByteArray& authorization)
{
    return "CONNECT " + target + " HTTP/1.1\r\nUser-Agent: PXN/1.21\r\n" + authorization + "\r\n";
}

QByteArray httpPostHead(const QByteArray& target, const QByteArray& authorization)
{
    return "POST http://" + target +
           " HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\nProxy-Connection: Keep-Alive\r\n"
           "Connection: Keep-Alive\r\nPragma: no-cache\r\n" +
           authorization + "\r\n ";
}

QByteArray postPacketHead(const QByteArray& postHead, int contentLength)
{
    // Drops the head's three-byte "\r\n " tail so Content-Length becomes its last header line,
    // followed by the blank line: for 42 the head ends "Content-Length: 42\r\n\r\n".
    return postHead.left(postHead.size() - 3) + "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
}

}  // namespace proxy

std::optional<PreparedProxy> prepareProxy(const ProxySettings& settings, const QString& targetHost, quint16 targetPort,
                                          bool postMode, QString* error)
{
    PreparedProxy out;
    out.handshake.inUse = true;
    out.handshake.done = false;
    out.handshake.kind = settings.kind;
    // Sets the message in both script forms and rejects; error must point to a string.
    auto fail = [&](const char* big5, const char* gb) {
        *error = CodePage::text(big5, gb);
        return std::nullopt;
    };
    if (settings.host.isEmpty() || settings.port == 0)
        return fail("代理伺服器位址或埠號有誤.", "代理服务器地址或端口有误.");

    switch (settings.kind) {
    case ProxyKind::Socks4: {
        quint32 ipv4 = 0;
        // SOCKS4 carries only a numeric IPv4 target, so a host name fails here; its request is
        // also the first thing sent.
        if (!W_TCP_Client::parseDottedIPv4(targetHost, &ipv4))
            return fail("SOCKS4 代理需要數字位址.", "SOCKS4 代理需要数字地址.");
        out.handshake.socksRequest = proxy::socks4Request(ipv4, targetPort);
        out.firstRequest = out.handshake.socksRequest;
        break;
    }
    case ProxyKind::Socks5: {
        const std::optional<QByteArray> request = proxy::socks5ConnectRequest(targetHost, targetPort);
        if (!request)
            return fail("伺服器位址有誤.", "服务器地址有误.");
        out.handshake.socksRequest = *request;
        // Credentials are prepared only when a user is set; the greeting goes first while the
        // connect request waits in the handshake.
        if (!settings.user.isEmpty()) {
            const std::optional<QByteArray> auth = proxy::socks5UserPassword(settings.user, settings.password);
            if (!auth)
                return fail("代理伺服器帳號或密碼過長.", "代理服务器账号或密码过长.");
            out.handshake.socks5UserPassword = *auth;
        }
        out.firstRequest = proxy::socks5Greeting();
        break;
    }
    case ProxyKind::Http: {
        if (!W_TCP_Client::isHostName(targetHost))
            return fail("伺服器位址有誤.", "服务器地址有误.");
        const QByteArray target = proxy::httpTarget(targetHost, targetPort, postMode);
        const QByteArray auth = proxy::httpAuthorization(settings.user, settings.password);
        out.handshake.postTunnel = postMode;
        // The POST head is kept so each later packet head can be built from it.
        if (postMode) {
            out.firstRequest = proxy::httpPostHead(target, auth);
            out.postHead = out.firstRequest;
        } else {
            out.firstRequest = proxy::httpConnectHead(target, auth);
        }
        break;
    }
    }
    return out;
}
