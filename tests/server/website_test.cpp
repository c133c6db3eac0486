// The demo web site: what each page answers, bad requests, and the settings lines
// that point the client at it.

#include "server/Market.h"
#include "server/WebSite.h"

#include "foundation/CodePage.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Creates a QCoreApplication only when none exists yet and keeps it for the whole process, so each
// test can call app() first and later calls return the same instance that the sockets and
// QTest::qWaitFor below run their events through.
QCoreApplication& app()
{
    // argc and argv are static because QCoreApplication holds on to them for as long as it lives.
    static int argc = 1;
    static char name[] = "server_website_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(a);
    return *QCoreApplication::instance();
}

const demo::Market& market()
{
    // Built once on first use with 20 days of history; both tests share this one const market, and
    // each builds its own WebSite over it.
    static demo::Market m = [] {
        demo::Market::Config c;
        c.historyDays = 20;
        return demo::Market(c);
    }();
    return m;
}

TEST(WebSite, PagesAndBadRequests)
{
    app();
    demo::WebSite site(market());
    struct Case {
        const char* name;
        QByteArray method, target;
        int status;
        QByteArray contains;
    };
    // Each case goes through respond() directly, with no socket: the status must match exactly,
    // and the body only has to contain the given text somewhere.
    const Case cases[] = {
        {"index", "GET", "/", 200, "demo web site"},
        {"news bar shows the news text", "GET", "/news?s=1&Width=640", 200, "市场快讯"},
        {"digest that does not match", "GET", "/basic?stock=S600000&NA=x&ID=demo&T=01&M=0", 200, "digest does not match"},
        {"query text is escaped", "GET", "/announce?ID=%3Cscript%3E", 200, "&lt;script&gt;"},
        {"the pop-up page of the day", "GET", "/popup?d=20260105", 200, "每日盘前提示"},
        {"the sound of a buy alert", "GET", "/sound?code=600.000.&type=Buy", 200, "WAVEfmt "},
        {"no sound for another kind", "GET", "/sound?code=600.000.&type=Other", 404, "no such sound"},
        {"malformed scrambled query shown plain", "GET", "/virtual?SID=3%ZZ", 200, "query: SID=3%ZZ"},
        {"service pane page", "GET", "/service", 200, "客户服务"},
        {"unknown page", "GET", "/etc/passwd", 404, "not found"},
        {"GET only", "POST", "/", 405, "GET only"},
    };
    for (const Case& c : cases) {
        const demo::WebSite::Response r = site.respond(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.body.contains(c.contains)) << c.name << ": " << r.body.left(400).constData();
        // Every page, not just the escaping case, is checked for a raw "<script>", so text taken
        // from a query never comes back unescaped.
        EXPECT_FALSE(r.body.contains("<script>")) << c.name;
    }
    // The news bar carries the news alone, not the query it was asked with.
    EXPECT_FALSE(site.respond("GET", "/news?s=1&Width=640").body.contains("Width")) << "news bar";
}

TEST(WebSite, ServesOverLoopbackAndItsSettingsPointAtIt)
{
    app();
    demo::WebSite site(market());
    // Before start() the roll-news line carries "-" in place of an address.
    EXPECT_TRUE(site.settingsLines().contains("QV_ROLLNEWS -"));   // not listening: off
    QString error;
    // The site is started with port 0; every later use reads the real port from port() and the
    // address from base().
    ASSERT_TRUE(site.start(0, &error)) << error.toStdString();
    const QByteArray lines = site.settingsLines();
    // After start each listed key must begin one of the ';'-separated settings lines, and that
    // same line must contain base() followed by '/'.
    for (const char* key : {"QV_ANNOUNCEMENT ", "NEWBASIC ", "VIRTUALTRADE ", "QV_ROLLNEWS ", "QV_CHAT_URL ",
                            "QV_SERVICE ", "QV_NOTICE_1_URL ", "QV_PROTECTOR_1 ", "QV_BROWSERPOPUP ", "SOUNDDATA "}) {
        bool found = false;
        for (const QByteArray& line : lines.split(';'))
            found = found || (line.startsWith(key) && line.contains(site.base() + '/'));
        EXPECT_TRUE(found) << key;
    }

    // Connects to the loopback port, writes the raw request, then gathers bytes until the server
    // closes the connection or 10 s pass. The last readAll() picks up bytes that arrived together
    // with the close.
    auto fetch = [&](const QByteArray& request) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, site.port());
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000));
        s.write(request);
        QByteArray answer;
        QTest::qWaitFor([&] {
            answer += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        return answer + s.readAll();
    };
    const QByteArray ok = fetch("GET /chat?Name=demo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK\r\n")) << ok.left(100).constData();
    EXPECT_TRUE(ok.contains("Connection: close"));
    EXPECT_TRUE(ok.contains("demo"));
    // A request line that cannot be parsed is answered with 400 and not left waiting.
    EXPECT_TRUE(fetch("nonsense\r\n\r\n").startsWith("HTTP/1.1 400"));
    // A head of over 9000 bytes with no line end at all is answered with 431.
    EXPECT_TRUE(fetch("GET /" + QByteArray(9000, 'a')).startsWith("HTTP/1.1 431"));
}

}  // namespace
