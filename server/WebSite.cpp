#include "server/WebSite.h"

#include "server/Market.h"
#include "server/Payloads.h"

#include "foundation/CodePage.h"
#include "foundation/Md5Text.h"

#include <QDate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <numbers>

namespace demo {

namespace {

QByteArray html(const QString& text)
{
    // Escapes HTML special characters, then converts to UTF-8, the charset the page declares.
    return text.toHtmlEscaped().toUtf8();
}

QByteArray page(const QString& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + html(title) +
           "</title><style>body{font-family:sans-serif;margin:8px;font-size:13px}"
           "h1{font-size:16px;color:#004080;margin:4px 0}table{border-collapse:collapse}"
           "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}.q{font-family:monospace;color:#800000}"
           ".ok{color:#006000}.bad{color:#c00000}</style></head><body>" +
           body + "</body></html>";
}

// Query items of a decoded query text ("a=1&b=2"), percent-escapes undone.
QUrlQuery queryOf(const QByteArray& text)
{
    QUrlQuery q;
    // Read as Latin-1, so every query byte maps to one character and raw code-page bytes survive
    // unchanged.
    q.setQuery(QString::fromLatin1(text));
    return q;
}

QByteArray item(const QUrlQuery& q, const char* name)
{
    // FullyEncoded keeps the percent escapes in the value; decoding them here yields the original
    // bytes, which show() then reads as Big5 or GB rather than as UTF-8.
    return QByteArray::fromPercentEncoding(q.queryItemValue(QLatin1String(name), QUrl::FullyEncoded).toLatin1());
}

// A short tone as a WAV file (16-bit mono PCM, 16 kHz): the sound of an alert kind.
QByteArray toneWav(int hertz, int beeps)
{
    constexpr int kRate = 16000;
    // Each beep lasts 0.18 s (2880 samples) and each gap 0.08 s (1280 samples).
    constexpr int kBeepSamples = kRate * 18 / 100;
    constexpr int kGapSamples = kRate * 8 / 100;
    QByteArray pcm;
    for (int b = 0; b < beeps; ++b) {
        for (int i = 0; i < kBeepSamples; ++i) {
            // Ramps the first and last 400 samples (25 ms) in and out to avoid clicks; the peak of
            // 9000 stays well below the 16-bit limit.
            const double fade = qMin(1.0, qMin(i, kBeepSamples - i) / 400.0);
            const auto v = qint16(9000.0 * fade * std::sin(2.0 * std::numbers::pi * hertz * i / kRate));
            // Samples are written little-endian, as WAV requires.
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
        pcm.append(QByteArray(kGapSamples * 2, '\0'));
    }
    auto le32 = [](quint32 v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff) + char((v >> 16) & 0xff) + char(v >> 24); };
    auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8); };
    // Builds the standard 44-byte header: the RIFF size is 36 plus the data, then a 16-byte fmt
    // chunk with PCM format 1, one channel, 16000 Hz, 32000 bytes a second and 2-byte blocks of 16
    // bits. For example, 880 Hz with 2 beeps gives 2 × (2880 + 1280) × 2 = 16640 data bytes.
    return "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
           le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
}

QByteArray row(const QString& name, const QString& value)
{
    return "<tr><th>" + html(name) + "</th><td>" + html(value) + "</td></tr>";
}

}  // namespace

WebSite::WebSite(const Market& market, QObject* parent) : QObject(parent), m_market(market) {}

bool WebSite::start(quint16 port, QString* error)
{
    m_server = new QTcpServer(this);
    // Only the loopback address is bound, so the pages are reachable from this machine alone. On
    // failure the server is dropped, which leaves port() at 0 and base() empty.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = QStringLiteral("cannot serve web pages on 127.0.0.1:%1: %2").arg(port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection on each signal, since one signal may stand for several
        // connections.
        while (QTcpSocket* s = m_server->nextPendingConnection())
            serve(s);
    });
    return true;
}

quint16 WebSite::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QByteArray WebSite::base() const
{
    return m_server ? "http://127.0.0.1:" + QByteArray::number(port()) : QByteArray();
}

QByteArray WebSite::settingsLines() const
{
    const QByteArray b = base();
    // Without a listener, each web feature is set to '-'.
    if (b.isEmpty())
        return "QV_CHAT_URL -;QV_COMPSERVICE -;QV_ROLLNEWS -;SOUNDDATA -;TTSSOUNDDATA -;";
    // Each entry is a name, a space and its value, ended by ';'; the market tag in the base page
    // URL follows the market mode.
    return "QV_ANNOUNCEMENT " + b + "/announce?ID=;" +
           "BASEBASIC " + b + "/base?m=" + (m_market.mode() == MarketMode::Taiwan ? "tw" : "cn") + "&;" +
           "NEWBASIC " + b + "/basic?stock=;" +
           "VIRTUALTRADE " + b + "/virtual;" +
           "QV_ROLLNEWS " + b + "/news?s=1;" +
           "QV_CHAT_URL " + b + "/chat;" +
           "QV_SERVICE " + b + "/service;" +
           "QV_NOTICE_1_URL 120000," + b + "/notice;" +
           "QV_PROTECTOR_1 " + m_market.encode("公告", "公告") + ',' + b + "/announce?ID=;" +
           "QV_PROTECTOR_2 " + m_market.encode("市場新聞", "市场新闻") + ',' + b + "/news?s=2;" +
           "QV_BROWSERPOPUP " + b + "/popup?d=" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1() + ";" +
           "QV_COMPSERVICE -;SOUNDDATA " + b + "/sound?;TTSSOUNDDATA -;";
}

void WebSite::serve(QTcpSocket* socket)
{
    // Parented to the site so sockets still open are freed with it; each socket is deleted after
    // it disconnects.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request head, collected until its blank line.
    auto* head = new QByteArray;
    connect(socket, &QObject::destroyed, [head] { delete head; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
        *head += socket->readAll();
        Response r;
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) {
            // Without a blank line yet, the handler waits for more data until the collected bytes
            // exceed kMaxRequestBytes, then answers 431.
            if (head->size() <= kMaxRequestBytes)
                return;
            r.status = 431;
            r.contentType = "text/plain";
            r.body = "request head too large\n";
        } else {
            // The request line must have exactly three space-separated parts and an HTTP/1.x
            // version, as in "GET /news?s=1 HTTP/1.1".
            const QList<QByteArray> line = head->left(head->indexOf("\r\n")).split(' ');
            if (line.size() != 3 || !line[2].startsWith("HTTP/1.")) {
                r.status = 400;
                r.contentType = "text/plain";
                r.body = "bad request\n";
            } else {
                r = respond(line[0], line[1]);
            }
        }
        const char* reason = r.status == 200 ? "OK" : r.status == 404 ? "Not Found" : r.status == 405 ? "Method Not Allowed" : "Bad Request";
        // Every response carries its length and Connection: close, so each connection serves one
        // request.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason + "\r\nContent-Type: " + r.contentType +
                         "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + r.body;
        socket->write(out);
        socket->disconnectFromHost();
        // Detaching the handler means any further bytes from this peer are ignored while the close
        // completes.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    });
}

WebSite::Response WebSite::respond(const QByteArray& method, const QByteArray& target) const
{
    Response r;
    // Only GET and HEAD are served; HEAD builds the same page and drops its body at the end.
    if (method != "GET" && method != "HEAD") {
        r.status = 405;
        r.contentType = "text/plain";
        r.body = "GET only\n";
        return r;
    }
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
    const QUrlQuery q = queryOf(query);
    // Client text arrives in the market's code page, Big5 for Taiwan and GB otherwise; tw likewise
    // chooses traditional or simplified text for the pages.
    auto show = [this](const QByteArray& bytes) { return m_market.mode() == MarketMode::Taiwan ? CodePage::decodeBig5(bytes) : CodePage::decodeGb(bytes); };
    const bool tw = m_market.mode() == MarketMode::Taiwan;

    if (path == "/" || path == "/index.html") {
        r.body = page(QStringLiteral("Velonquist demo"), "<h1>Velonquist demo web site</h1><p>Pages for the demo client.</p>");
    } else if (path == "/news") {
        QByteArray line;
        int shown = 0;
        // Lists the first six stocks that are not indices, each with its previous close.
        for (int i = 0; i < m_market.count() && shown < 6; ++i) {
            const DemoStock& s = m_market.stock(i);
            if (s.isIndex)
                continue;
            line += html(show(s.name)) + ' ' + html(QString::fromLatin1(payload::priceText(s.prevClose, s.decimals))) + " &nbsp; ";
            ++shown;
        }
        r.body = page(QStringLiteral("News"), "<div style=\"white-space:nowrap;overflow:hidden;color:#004080;margin:-4px 0\"><b>" +
                                                  html(tw ? QStringLiteral("市場快訊") : QStringLiteral("市场快讯")) + "</b> &nbsp; " + line +
                                                  "</div>");
    } else if (path == "/sound") {
        // "code=600.000.&type=Buy": a tone for the kind of the alert.
        const QByteArray type = item(q, "type");
        struct Tone { const char* type; int hertz, beeps; };
        const Tone tones[] = {{"Buy", 880, 2}, {"Sell", 440, 2}, {"Head", 660, 3}, {"Fundus", 330, 3}};
        // Starts as 404 and becomes the tone only for a listed type; type=Head, for example, gives
        // three 660 Hz beeps.
        r.status = 404;
        r.contentType = "text/plain";
        r.body = "no such sound\n";
        for (const Tone& t : tones)
            if (type == t.type) {
                r.status = 200;
                r.contentType = "audio/wav";
                r.body = toneWav(t.hertz, t.beeps);
            }
    } else if (path == "/popup") {
        // The page of the day the client shows once a day in its pop-up window.
        QByteArray list;
        int shown = 0;
        // The same walk as /news, but for up to eight stocks, one table row each.
        for (int i = 0; i < m_market.count() && shown < 8; ++i) {
            const DemoStock& s = m_market.stock(i);
            if (s.isIndex)
                continue;
            list += row(QString::fromLatin1(s.code), show(s.name) + QStringLiteral("  ") +
                                                      QString::fromLatin1(payload::priceText(s.prevClose, s.decimals)));
            ++shown;
        }
        r.body = page(tw ? QStringLiteral("每日公告") : QStringLiteral("每日公告"),
                      "<h1>" + html(tw ? QStringLiteral("每日盤前提示") : QStringLiteral("每日盘前提示")) + "</h1><p>" +
                          html(QDate::currentDate().toString(Qt::ISODate)) + "</p><p>" +
                          html(tw ? QStringLiteral("示範伺服器的行情為模擬資料，僅供測試與展示。今日關注：")
                                  : QStringLiteral("演示服务器的行情为模拟数据，仅供测试与展示。今日关注：")) +
                          "</p><table>" + list + "</table>");
    } else if (path == "/announce") {
        r.body = page(QStringLiteral("Announcements"),
                      "<h1>" + html(tw ? QStringLiteral("公告") : QStringLiteral("公告")) + "</h1><table>" +
                          row(QStringLiteral("user"), show(item(q, "ID"))) +
                          row(QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)) + "</table><p>" +
                          html(tw ? QStringLiteral("示範伺服器的行情為模擬資料。") : QStringLiteral("演示服务器的行情为模拟数据。")) +
                          "</p><p class=\"q\">query: " + html(QString::fromLatin1(query)) + "</p>");
    } else if (path == "/basic") {
        // "stock=<S|Z><code>&NA=<name>&ID=<login>&T=<dd>&M=<md5>"
        const QByteArray stock = item(q, "stock");
        const QByteArray id = item(q, "ID");
        const QByteArray day = item(q, "T");
        // The digest input is "ID", the whole stock value, the salt, 'T', the day, 'C' and the
        // login. For example, stock S600000, day 05 and login u give "IDS600000" + salt + "T05Cu".
        // An empty stock never verifies.
        const QByteArray check = "ID" + stock.left(1) + stock.mid(1) + m_protection.salt + 'T' + day + 'C' + id;
        const bool digestOk = !stock.isEmpty() && md5Text(check) == item(q, "M");
        // The first letter picks the kind, 1 for 'S' and 2 for anything else, and the rest is the
        // code; a value of one letter or none finds no stock.
        const int index = stock.size() > 1 ? m_market.indexOfKindCode(stock[0] == 'S' ? 1 : 2, stock.mid(1)) : -1;
        QByteArray body = "<h1>" + html(QStringLiteral("基本面 ")) + html(QString::fromLatin1(stock.mid(1))) + ' ' +
                          html(index >= 0 ? show(m_market.stock(index).name) : show(item(q, "NA"))) + "</h1><table>";
        if (index >= 0) {
            const DemoStock& s = m_market.stock(index);
            body += row(QStringLiteral("key"), QString::fromLatin1(s.key)) +
                    row(QStringLiteral("reference price"), QString::fromLatin1(payload::priceText(s.prevClose, s.decimals)));
        }
        body += row(QStringLiteral("login"), show(id)) + row(QStringLiteral("day"), QString::fromLatin1(day)) + "</table>";
        body += digestOk ? "<p class=\"ok\">digest verified</p>" : "<p class=\"bad\">digest does not match</p>";
        body += "<p class=\"q\">query: " + html(QString::fromLatin1(query)) + "</p>";
        r.body = page(QStringLiteral("Basic data"), body);
    } else if (path == "/base" || path == "/virtual") {
        // "SID=<i>&<scrambled query>" (base) or "?SID=<i><scrambled query>" (virtual); the
        // Taiwan basic-data form "m=tw&code=<key>" comes plain.
        QByteArray plain;
        bool decoded = false;
        const QByteArray sidKey = "SID=";
        const qsizetype sid = query.indexOf(sidKey);
        // The digit right after "SID=" selects the scrambling and the rest is the scrambled query:
        // "SID=3&abc" on /base gives 3 and "abc", while /virtual keeps any '&'.
        if (sid >= 0 && sid + sidKey.size() < query.size()) {
            const int i = query[sid + sidKey.size()] - '0';
            QByteArray rest = query.mid(sid + sidKey.size() + 1);
            if (rest.startsWith('&') && path == "/base")
                rest = rest.mid(1);
            decoded = ::web::unscrambleQuery(rest, i, m_protection.key, &plain);
        }
        // Without SID, or when unscrambling fails, the query is shown as it came.
        if (!decoded)
            plain = query;
        const QUrlQuery dq = queryOf(plain);
        QByteArray body = "<h1>" + html(path == "/base" ? QStringLiteral("基本面") : (tw ? QStringLiteral("虛擬股城") : QStringLiteral("虚拟股城"))) + "</h1><table>";
        // Each item is listed with its value percent-decoded into bytes and then read in the
        // market's code page.
        for (const auto& [k, v] : dq.queryItems(QUrl::FullyEncoded))
            body += row(k, show(QByteArray::fromPercentEncoding(v.toLatin1())));
        body += "</table><p class=\"q\">" + html(decoded ? QStringLiteral("unscrambled query: ") : QStringLiteral("query: ")) +
                html(QString::fromLatin1(plain)) + "</p>";
        r.body = page(QStringLiteral("Virtual"), body);
    } else if (path == "/chat") {
        r.body = page(QStringLiteral("Chat"), "<h1>" + html(tw ? QStringLiteral("線上客服") : QStringLiteral("在线客服")) + "</h1><p>" +
                                                  html(show(item(q, "Name"))) + ", " +
                                                  html(tw ? QStringLiteral("您好！有什麼可以幫您？") : QStringLiteral("您好！有什么可以帮您？")) +
                                                  "</p><p><button onclick=\"window.close()\">close</button></p>");
    } else if (path == "/service") {
        // The service pane below a function window's name list: a short page of hints.
        r.body = page(QStringLiteral("Service"),
                      "<div style=\"font-size:12px\"><b>" + html(tw ? QStringLiteral("客戶服務") : QStringLiteral("客户服务")) + "</b><p>" +
                          html(tw ? QStringLiteral("按 F2..F11 切換頁面，PageUp / PageDown 切換股票。")
                                  : QStringLiteral("按 F2..F11 切换页面，PageUp / PageDown 切换股票。")) +
                          "</p><p>" + html(tw ? QStringLiteral("示範伺服器的行情為模擬資料。") : QStringLiteral("演示服务器的行情为模拟数据。")) +
                          "</p></div>");
    } else if (path == "/notice") {
        r.body = page(QStringLiteral("Notice"), "<h1>" + html(tw ? QStringLiteral("系統公告") : QStringLiteral("系统公告")) + "</h1><p>" +
                                                    html(tw ? QStringLiteral("示範伺服器運作正常，行情為模擬資料。") : QStringLiteral("演示服务器运作正常，行情为模拟数据。")) +
                                                    "</p>");
    } else {
        // Any other path gets a plain-text 404.
        r.status = 404;
        r.contentType = "text/plain";
        r.body = "not found\n";
    }
    if (method == "HEAD")
        r.body.clear();
    return r;
}

}  // namespace demo
