#pragma once

// W_TCP_Client: address texts and the name resolver of the server link. Lookups go
// through QHostInfo and never block; a name under the reserved top-level domain
// "invalid" fails at once without a lookup.

#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>

class W_TCP_Client : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 80;
    static constexpr int kMaxHostLength = 253;

    struct Result {
        bool ok = false;
        quint32 ipv4 = 0;  // host byte order: a.b.c.d is a << 24 | b << 16 | c << 8 | d
        quint16 port = 0;
        QString dotted() const { return W_TCP_Client::dotted(ipv4); }
    };

    explicit W_TCP_Client(QObject* parent = nullptr);
    ~W_TCP_Client() override;

    // ---- address texts ----
    // "a.b.c.d" with four decimal parts of one to three digits, each at most 255.
    static bool parseDottedIPv4(QStringView text, quint32* address);
    static QString dotted(quint32 address);
    // Letters, digits, '.', '-' and '_', 1..kMaxHostLength characters.
    static bool isHostName(QStringView text);
    // "host" or "host:port": a host name or dotted address, then a decimal port
    // 1..65535. *port is -1 when the text has no ":". False for anything else
    // (empty parts, a second ":", blanks, control characters, ",").
    static bool splitAddress(QStringView text, QString* host, int* port);
    // Names under the top-level domain "invalid" never resolve.
    static bool isReservedInvalid(QStringView host);

    // ---- rotation over a name's addresses ----
    // The process-wide counter: incremented per lookup; the address at that position
    // (from 1) is taken; past the end of the list the last one is taken and the
    // counter goes back to 0. Returns the 0-based index, -1 for an empty list.
    static int takeRotated(int count, int* counter);
    static int rotationCounter();
    static void setRotationCounter(int value);

    // ---- resolution ----
    // "host" or "host:port" (port 80 when absent) to an IPv4 address. A text holding
    // "," fails. The callback runs later from the event loop, exactly once, unless
    // cancel() or the destructor comes first. One resolution at a time: a new call
    // cancels the one running.
    void resolve(const QString& text, std::function<void(const Result&)> done);
    void cancel();
    bool isResolving() const { return m_pending; }

private:
    void finish(int serial, const Result& result);

    int m_serial = 0;
    int m_lookupId = -1;
    bool m_pending = false;
    std::function<void(const Result&)> m_done;
};
