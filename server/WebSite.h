#pragma once

// The demo server's web pages, served over HTTP on 127.0.0.1: the addresses its
// settings message hands the client (section 3) name them, so the client's web pages,
// news bar and browser windows show real pages. A small static site: an index, the
// news bar, the announcements, a basic-data page per stock (which checks the digest
// and shows the query it was asked), the virtual-trading page (which unscrambles its
// query and shows it), the sales chat and the notice. GET only; every request gets one
// answer and the connection closes.

#include "foundation/WebProtection.h"

#include <QByteArray>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace demo {

class Market;

class WebSite : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 8192;

    WebSite(const Market& market, QObject* parent = nullptr);

    // Listens on 127.0.0.1 (0: any free port). False and *error when it cannot.
    bool start(quint16 port, QString* error);
    quint16 port() const;
    // "http://127.0.0.1:PORT"; empty when not listening.
    QByteArray base() const;

    // The answer to a request target ("/basic?..."): status code, content type, body.
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
    };
    Response respond(const QByteArray& method, const QByteArray& target) const;

    // Section-3 settings lines that point at this site ("QV_ROLLNEWS http://...;...").
    QByteArray settingsLines() const;

private:
    void serve(QTcpSocket* socket);

    const Market& m_market;
    QTcpServer* m_server = nullptr;
    ::web::AddressProtection m_protection;
};

}  // namespace demo
