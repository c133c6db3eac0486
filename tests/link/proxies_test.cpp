// Proxy requests byte for byte, then real proxies started here on free loopback ports
// (dante for SOCKS4 and SOCKS5 with and without a user, microsocks for SOCKS5,
// tinyproxy for HTTP CONNECT) and the demo server's POST tunnel. What reaches the far
// side is compared with the keep-alive and login written out by hand.

#include "foundation/Protocol.h"
#include "link_peers.h"

#include "link/ProxyRequests.h"
#include "market/MarketStore.h"

#include <QFile>

#include <unistd.h>

using namespace peers;

namespace {

// Short helper for the UTF-8 status texts that the session reports.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- request bytes ---------------------------------------------------------------------------

TEST(ProxyRequests, SocksRequestBytes)
{
    // 18543 = 0x486F.
    EXPECT_EQ(proxy::socks4Request(0x7F000001, 18543), QByteArray::fromHex("0401486f7f00000100"));
    // The SOCKS4 request above is version 4, command 1 (connect), the port big-endian, the IPv4
    // address, and an empty user id ended by a zero byte. The SOCKS5 greeting offers two methods:
    // 00 for no authentication and 02 for user and password.
    EXPECT_EQ(proxy::socks5Greeting(), QByteArray::fromHex("05020002"));
    // An IPv4 literal goes out as address type 01 with four bytes, and 443 as 01BB. A name goes
    // out as type 03 with a length byte, here 09 for "localhost".
    EXPECT_EQ(proxy::socks5ConnectRequest(QStringLiteral("127.0.0.1"), 443), QByteArray::fromHex("050100017f00000101bb"));
    EXPECT_EQ(proxy::socks5ConnectRequest(QStringLiteral("localhost"), 80),
              QByteArray::fromHex("0501000309") + "localhost" + QByteArray::fromHex("0050"));
    // Names containing a space are refused. Names up to 253 characters are accepted, with the
    // length in byte 4; 254 is refused.
    EXPECT_FALSE(proxy::socks5ConnectRequest(QStringLiteral("a b"), 80));
    EXPECT_FALSE(proxy::socks5ConnectRequest(QString(254, QLatin1Char('a')), 80));
    EXPECT_EQ(proxy::socks5ConnectRequest(QString(253, QLatin1Char('a')), 80)->at(4), char(253));

    // The user/password sub-negotiation is version 01, then each field preceded by its length
    // byte. An empty password becomes a single zero byte, while an empty user or any field over
    // 255 bytes is refused. Two 255-byte fields give 1+1+255+1+255 = 513 bytes.
    EXPECT_EQ(proxy::socks5UserPassword("user", "pass"), QByteArray::fromHex("0104") + "user" + char(4) + "pass");
    EXPECT_EQ(proxy::socks5UserPassword("u", ""), QByteArray::fromHex("010175") + char(0));
    EXPECT_FALSE(proxy::socks5UserPassword("", "pass"));
    EXPECT_FALSE(proxy::socks5UserPassword(QByteArray(256, 'u'), "p"));
    EXPECT_FALSE(proxy::socks5UserPassword("u", QByteArray(256, 'p')));
    EXPECT_EQ(proxy::socks5UserPassword(QByteArray(255, 'u'), QByteArray(255, 'p'))->size(), 1 + 1 + 255 + 1 + 255);
}

TEST(ProxyRequests, HttpHeads)
{
    // The header carries "user:pass" in base64, and an empty user gives no header at all.
    EXPECT_EQ(proxy::httpAuthorization("user", "pass"), QByteArray("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"));
    EXPECT_TRUE(proxy::httpAuthorization("", "pass").isEmpty());
    // Long credentials stay on one line.
    const QByteArray longAuth = proxy::httpAuthorization(QByteArray(60, 'u'), QByteArray(60, 'p'));
    EXPECT_EQ(longAuth.count("\r\n"), 1);
    // The prefix "Proxy-Authorization: Basic " is 27 characters. The 60+1+60 = 121 credential
    // bytes encode as 41 groups of 4, which is 164 characters, and the CRLF adds 2.
    EXPECT_EQ(longAuth.size(), 27 + 164 + 2);

    // The CONNECT head is the request line, a fixed User-Agent, the authorization line exactly as
    // given, and then the blank line.
    EXPECT_EQ(proxy::httpConnectHead("127.0.0.1:5000", "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"),
              QByteArray("CONNECT 127.0.0.1:5000 HTTP/1.1\r\nUser-Agent: PXN/1.21\r\n"
                         "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"));
    EXPECT_EQ(proxy::httpConnectHead("h:80", ""), QByteArray("CONNECT h:80 HTTP/1.1\r\nUser-Agent: PXN/1.21\r\n\r\n"));

    // With the flag set, port 80 is left out of the target; without the flag, or with any other
    // port, ":port" is appended.
    EXPECT_EQ(proxy::httpTarget(QStringLiteral("qva.velonquist.invalid"), 80, true), QByteArray("qva.velonquist.invalid"));
    EXPECT_EQ(proxy::httpTarget(QStringLiteral("qva.velonquist.invalid"), 80, false),
              QByteArray("qva.velonquist.invalid:80"));
    EXPECT_EQ(proxy::httpTarget(QStringLiteral("h"), 18543, true), QByteArray("h:18543"));

    // The POST head ends with a blank line and an extra space. postPacketHead replaces that ending
    // and puts Content-Length, with the packet size, before the final blank line.
    const QByteArray post = proxy::httpPostHead("h", "");
    EXPECT_EQ(post, QByteArray("POST http://h HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\n"
                               "Proxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n\r\n "));
    EXPECT_EQ(proxy::postPacketHead(post, 25),
              QByteArray("POST http://h HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\n"
                         "Proxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n"
                         "Content-Length: 25\r\n\r\n"));
    const QByteArray postAuth = proxy::httpPostHead("h:1", "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n");
    EXPECT_TRUE(proxy::postPacketHead(postAuth, 9)
                    .endsWith("Pragma: no-cache\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\nContent-Length: 9\r\n\r\n"));
}

// Each refused setting must return nothing and leave an error text; accepted settings are checked
// by the first bytes they would send.
TEST(ProxyRequests, PreparationRefusesWhatCannotBeSent)
{
    ProxySettings s;
    s.inUse = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1080;
    QString error;

    s.kind = ProxyKind::Socks4;
    // A SOCKS4 request holds only an IPv4 address, so a host name is refused while the literal is
    // accepted; port 80 appears as 0050 in the request.
    EXPECT_FALSE(prepareProxy(s, QStringLiteral("qva.velonquist.invalid"), 80, false, &error));
    EXPECT_FALSE(error.isEmpty());
    const std::optional<PreparedProxy> socks4 = prepareProxy(s, QStringLiteral("127.0.0.1"), 80, false, &error);
    ASSERT_TRUE(socks4);
    EXPECT_EQ(socks4->firstRequest, QByteArray::fromHex("040100507f00000100"));

    s.kind = ProxyKind::Socks5;
    s.user = QByteArray(256, 'u');
    // A 256-byte user cannot fit the one-byte length field of the sub-negotiation.
    EXPECT_FALSE(prepareProxy(s, QStringLiteral("127.0.0.1"), 80, false, &error));
    s.user = "u";
    s.password = "p";
    const std::optional<PreparedProxy> socks5 = prepareProxy(s, QStringLiteral("host.example"), 80, false, &error);
    ASSERT_TRUE(socks5);
    // With credentials, the first bytes are only the greeting, and the sub-negotiation waits in
    // the handshake: 01, length 1, "u", length 1, "p". Because the target is a host name, the
    // connect request carries address type 03 at byte 3.
    EXPECT_EQ(socks5->firstRequest, QByteArray::fromHex("05020002"));
    EXPECT_EQ(socks5->handshake.socks5UserPassword, QByteArray::fromHex("0101750170"));
    EXPECT_EQ(socks5->handshake.socksRequest.at(3), char(0x03));

    s.kind = ProxyKind::Http;
    // A host containing CR/LF would add a line to the request head, so it is refused.
    EXPECT_FALSE(prepareProxy(s, QStringLiteral("bad host\r\nX: y"), 80, false, &error));
    // In POST tunnel mode the POST head goes out first, so firstRequest and postHead match.
    const std::optional<PreparedProxy> post = prepareProxy(s, QStringLiteral("h"), 80, true, &error);
    ASSERT_TRUE(post);
    EXPECT_TRUE(post->handshake.postTunnel);
    EXPECT_EQ(post->postHead, post->firstRequest);
    EXPECT_TRUE(post->firstRequest.startsWith("POST http://h HTTP/1.1\r\n"));

    // Without a proxy host nothing can be prepared.
    s.host.clear();
    EXPECT_FALSE(prepareProxy(s, QStringLiteral("h"), 80, false, &error));
}

// ---- real proxies ------------------------------------------------------------------------------

QString findProgram(const QString& name)
{
    // Looks only in the system program directories and returns an empty string when the program is
    // in none of them.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// Runs a program to its end. Any input is written to stdin, and closing the write channel ends
// that input so a program reading stdin can finish. Returns true only if the program starts within
// 10 s, finishes within 20 s, exits normally and returns code 0.
bool runQuiet(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A system user for dante's user/password method, which checks the system's accounts.
class ThrowawayUser {
public:
    static constexpr const char* kName = "vqlinkproxy";
    static constexpr const char* kPassword = "Pw-link-7";
    // First removes any leftover account with the same name, ignoring the result. Then it adds one
    // with no home directory, no group of its own and a nologin shell, and sets the password by
    // feeding chpasswd a "name:password" line. Returns false if either step fails.
    bool create()
    {
        runQuiet(QStringLiteral("userdel"), {QString::fromLatin1(kName)});
        m_made = runQuiet(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                                                      QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(kName)});
        return m_made && runQuiet(QStringLiteral("chpasswd"), {}, QByteArray(kName) + ':' + kPassword + '\n');
    }
    // Deletes the account only when useradd succeeded in create().
    ~ThrowawayUser()
    {
        if (m_made)
            runQuiet(QStringLiteral("userdel"), {QString::fromLatin1(kName)});
    }

private:
    bool m_made = false;
};

class RealProxyTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Starts `program` with its config; the port is free and the process listens on it.
    bool startProxy(const char* program, const QStringList& args, quint16 port)
    {
        // A missing program fails the test with a hint rather than skipping it. Each failure path
        // returns false, so the caller's ASSERT_TRUE ends the test.
        const QString path = findProgram(QString::fromLatin1(program));
        if (path.isEmpty()) {
            ADD_FAILURE() << program << " is not installed (./test installs dante-server, microsocks and tinyproxy)";
            return false;
        }
        if (!proxyProcess.start(path, args)) {
            ADD_FAILURE() << program << " did not start";
            return false;
        }
        // Waits until the port accepts connections; if it never does, the proxy's own output is
        // printed.
        if (!waitListening(port, &proxyProcess)) {
            ADD_FAILURE() << program << " does not listen on " << port << ":\n" << proxyProcess.output().constData();
            return false;
        }
        return true;
    }

    QString writeFile(const QString& name, const QByteArray& text)
    {
        // Overwrites any earlier file of that name in the temporary directory and returns its
        // path.
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

    bool startDante(quint16 port, bool withUser)
    {
        // The daemon listens on loopback and connects out from loopback only; when it runs as root
        // it is also told which users to switch to.
        QByteArray conf = "logoutput: stderr\n"
                          "internal: 127.0.0.1 port = " + QByteArray::number(port) + "\n"
                          "external: 127.0.0.1\n";
        if (geteuid() == 0)
            conf += "user.privileged: root\nuser.unprivileged: nobody\n";
        // Clients need no method of their own; socksmethod chooses between no authentication and
        // the user/password check.
        conf += "clientmethod: none\n";
        conf += withUser ? "socksmethod: username\n" : "socksmethod: none\n";
        // The client rule admits loopback clients. The socks rule allows only TCP connect from
        // loopback to loopback, which is all the scripted peer needs.
        conf += "client pass {\n  from: 127.0.0.1/32 to: 0.0.0.0/0\n}\n"
                "socks pass {\n  from: 127.0.0.1/32 to: 127.0.0.1/32\n  command: connect\n  protocol: tcp\n}\n";
        const QString path = writeFile(QStringLiteral("danted.conf"), conf);
        // The pid file goes into the temporary directory too, so runs do not clash.
        return startProxy("danted",
                          {QStringLiteral("-f"), path, QStringLiteral("-N"), QStringLiteral("1"), QStringLiteral("-p"),
                           dir.filePath(QStringLiteral("danted.pid"))},
                          port);
    }

    bool startMicrosocks(quint16 port, const QByteArray& user = {}, const QByteArray& password = {})
    {
        // Binds to loopback on the given port and adds user and password only when a user is
        // given.
        QStringList args = {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port)};
        if (!user.isEmpty())
            args << QStringLiteral("-u") << QString::fromLatin1(user) << QStringLiteral("-P") << QString::fromLatin1(password);
        return startProxy("microsocks", args, port);
    }

    bool startTinyproxy(quint16 port, const QByteArray& user = {}, const QByteArray& password = {})
    {
        // Admits only loopback clients. The BasicAuth line is written only when a user is given,
        // so without one the proxy asks for no credentials.
        QByteArray conf = "Port " + QByteArray::number(port) +
                          "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Info\n";
        if (!user.isEmpty())
            conf += "BasicAuth " + user + ' ' + password + '\n';
        const QString path = writeFile(QStringLiteral("tinyproxy.conf"), conf);
        return startProxy("tinyproxy", {QStringLiteral("-d"), QStringLiteral("-c"), path}, port);
    }

    // Connects through the proxy to a loopback peer: the peer must see the keep-alive
    // and the login, and a keep-alive answer must come back through the proxy.
    void throughProxy(ProxySettings proxySettings, const QString& targetHost)
    {
        // The peer listens on a loopback port. The target host may be a name, which the proxy must
        // then resolve.
        ScriptedPeer peer;
        MarketStore store;
        Client c(store, targetHost + QLatin1Char(':') + QString::number(peer.port()));
        // Callers set the kind, port and credentials; in-use and the loopback proxy host are set
        // here for every test.
        proxySettings.inUse = true;
        proxySettings.host = QStringLiteral("127.0.0.1");
        c.session.setProxy(proxySettings);
        c.session.connectToServer();

        // Waits for exactly one connection whose bytes have reached the expected length, then
        // compares them exactly. On timeout the session texts and the proxy output are printed.
        ASSERT_TRUE(waitFor([&] { return peer.count() == 1 && peer.plain(0).size() >= keepAliveAndLogin().size(); }))
            << c.texts.join(QLatin1Char('|')).toStdString() << "\n" << proxyProcess.output().constData();
        EXPECT_EQ(peer.plain(0), keepAliveAndLogin());
        EXPECT_TRUE(c.texts.contains(u8("目前使用代理服务器连结中(Use proxy connecting)...")));
        EXPECT_TRUE(c.texts.contains(u8("代理服务器连结检查中(check proxy respond)...")));
        // One keep-alive is counted at this point; once the peer's answer has come back through
        // the proxy, the counter must reach 5.
        EXPECT_EQ(c.session.commands().keepAliveCounter(), 1);

        peer.send(0, proto::msg::KeepAliveAnswer, "1");
        EXPECT_TRUE(waitFor([&] { return c.session.commands().keepAliveCounter() == 5; }));
        // A single attempt shows the handshake went through without a retry.
        EXPECT_EQ(c.attempts.size(), 1);
    }

    QTemporaryDir dir;
    Process proxyProcess;
};

TEST_F(RealProxyTest, DanteSocks4)
{
    // The proxy gets its own free loopback port, separate from the peer's.
    const quint16 port = freePort();
    ASSERT_TRUE(startDante(port, false));
    ProxySettings s;
    s.kind = ProxyKind::Socks4;
    s.port = port;
    throughProxy(s, QStringLiteral("127.0.0.1"));
}

TEST_F(RealProxyTest, DanteSocks5WithoutAuthentication)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startDante(port, false));
    ProxySettings s;
    s.kind = ProxyKind::Socks5;
    s.port = port;
    throughProxy(s, QStringLiteral("127.0.0.1"));
}

TEST_F(RealProxyTest, DanteSocks5WithASystemUserAndAHostName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "dante checks user/password against system accounts: creating one needs root";
    ThrowawayUser user;
    ASSERT_TRUE(user.create()) << "useradd/chpasswd failed";
    const quint16 port = freePort();
    ASSERT_TRUE(startDante(port, true));
    ProxySettings s;
    s.kind = ProxyKind::Socks5;
    s.port = port;
    s.user = ThrowawayUser::kName;
    s.password = ThrowawayUser::kPassword;
    // "localhost" makes the SOCKS5 request carry a host name, which the proxy resolves.
    throughProxy(s, QStringLiteral("localhost"));
}

TEST_F(RealProxyTest, MicrosocksWithoutAuthenticationAndAHostName)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startMicrosocks(port));
    ProxySettings s;
    s.kind = ProxyKind::Socks5;
    s.port = port;
    throughProxy(s, QStringLiteral("localhost"));
}

TEST_F(RealProxyTest, MicrosocksWithUserAndPassword)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startMicrosocks(port, "muser", "mpass"));
    ProxySettings s;
    s.kind = ProxyKind::Socks5;
    s.port = port;
    s.user = "muser";
    s.password = "mpass";
    throughProxy(s, QStringLiteral("127.0.0.1"));
}

TEST_F(RealProxyTest, MicrosocksRefusesAWrongPassword)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startMicrosocks(port, "muser", "mpass"));
    ScriptedPeer peer;
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    ProxySettings s;
    s.inUse = true;
    s.kind = ProxyKind::Socks5;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = "muser";
    s.password = "wrong";
    c.session.setProxy(s);
    c.session.connectToServer();
    // A refused password makes the link retry, so a second attempt marks the failure. The peer
    // never sees a connection, and the status cell shows the retry text.
    ASSERT_TRUE(waitFor([&] { return c.attempts.size() >= 2; }));
    EXPECT_EQ(peer.count(), 0);
    EXPECT_TRUE(c.cells.contains(u8("连结有误,重试中...")));
}

TEST_F(RealProxyTest, TinyproxyConnectWithBasicCredentials)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startTinyproxy(port, "tuser", "tpass"));
    ProxySettings s;
    s.kind = ProxyKind::Http;
    s.port = port;
    s.user = "tuser";
    s.password = "tpass";
    throughProxy(s, QStringLiteral("127.0.0.1"));
}

// Without credentials the HTTP proxy answers 407 (Proxy Authentication Required), and the link
// then retries.
TEST_F(RealProxyTest, TinyproxyRefusesMissingCredentialsAndTheLinkRetries)
{
    const quint16 port = freePort();
    ASSERT_TRUE(startTinyproxy(port, "tuser", "tpass"));
    ScriptedPeer peer;
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    ProxySettings s;
    s.inUse = true;
    s.kind = ProxyKind::Http;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    c.session.setProxy(s);
    c.session.connectToServer();
    ASSERT_TRUE(waitFor([&] { return c.attempts.size() >= 2; }));
    EXPECT_EQ(peer.count(), 0);
    // Passes if any session text mentions the status code.
    bool shown = false;
    for (const QString& t : c.texts)
        shown = shown || t.contains(QStringLiteral("407"));
    EXPECT_TRUE(shown) << c.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(RealProxyTest, WholeLoginThroughTinyproxyToTheDemoServer)
{
    DemoServer server;
    ASSERT_TRUE(server.start({})) << server.log().constData();
    const quint16 port = freePort();
    // No credentials are configured here, so the proxy admits the client without asking.
    ASSERT_TRUE(startTinyproxy(port));
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    ProxySettings s;
    s.inUse = true;
    s.kind = ProxyKind::Http;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    c.session.setProxy(s);
    c.session.connectToServer();
    // Allows up to 60 s for the whole login and the directory to arrive through the proxy.
    ASSERT_TRUE(waitFor([&] { return c.logins == 1 && store.directoryLoaded(); }, 60000)) << server.log().constData();
    EXPECT_EQ(c.attempts.size(), 1);
}

TEST(PostTunnel, AlternatesConnectAndPostAndLogsInThroughTheDemoTunnel)
{
    DemoServer server;
    ASSERT_TRUE(server.start({QStringLiteral("--http-tunnel")})) << server.log().constData();
    MarketStore store;
    Client c(store, QStringLiteral("127.0.0.1:18543"));  // the tunnel endpoint takes any target
    LinkTimings t;
    t.connection.reconnectMs = 100;
    t.keepAliveMs = 100;  // a CONNECT the endpoint does not answer ends after five keep-alive periods
    c.session.setTimings(t);
    // Records, at each attempt start, whether the connection is in POST mode at that moment.
    QList<bool> modes;
    QObject::connect(&c.session.connection(), &ServerConnection::attemptStarted,
                     [&](const QString&, quint16, bool) { modes.append(c.session.connection().postMode()); });
    ProxySettings s;
    s.inUse = true;
    s.kind = ProxyKind::Http;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    c.session.setProxy(s);
    c.session.connectToServer();

    ASSERT_TRUE(waitFor([&] { return c.logins == 1 && store.directoryLoaded(); }, 60000)) << server.log().constData();
    // CONNECT, CONNECT, then POST: the mode changes on every second disconnection.
    EXPECT_EQ(modes, (QList<bool>{false, false, true}));
    // The proxy mode switched once, from CONNECT to POST.
    EXPECT_EQ(c.session.connection().proxyModeCounter(), 1);
    EXPECT_TRUE(server.log().contains("tunnel handshake")) << server.log().constData();

    // The keep-alives of the tunnel are answered too: the link stays up.
    QTest::qWait(800);
    EXPECT_EQ(c.attempts.size(), 3);
}

}  // namespace
