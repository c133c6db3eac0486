/*
 * Checks address texts and resolves "host" or "host:port" to one IPv4 address without blocking.
 * resolve cancels any earlier request and captures the serial that cancel just advanced. It
 * answers through finish, either on a zero-delay timer when the text is decided locally (bad
 * syntax, a dotted address, the "invalid" domain) or from the QHostInfo callback. finish ignores
 * answers whose serial is stale or that arrive after cancel. When a name has several IPv4
 * addresses, takeRotated picks one using the file-wide g_rotation counter, so successive lookups
 * from any W_TCP_Client step through them.
 */
#include "link/TcpClient.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

namespace {

int g_rotation = 0;  // the resolver's rotation counter, shared by every lookup of the process

// Only ASCII is accepted; ':' is not a host character, which makes the host part end at the first
// colon.
bool isHostChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
           u == '_';
}

}  // namespace

W_TCP_Client::W_TCP_Client(QObject* parent) : QObject(parent)
{
}

W_TCP_Client::~W_TCP_Client()
{
    cancel();
}

bool W_TCP_Client::parseDottedIPv4(QStringView text, quint32* address)
{
    quint32 value = 0;
    int parts = 0;
    qsizetype i = 0;
    while (parts < 4) {
        int digits = 0;
        int part = 0;
        // The digits < 4 bound stops the read at four digits, so a longer run fails at the next
        // check instead of overflowing. Leading zeros are read as decimal, so "010" is 10.
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
            part = part * 10 + (text[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || part > 255)
            return false;
        value = (value << 8) | quint32(part);
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != u'.')
                return false;
            ++i;
        }
    }
    // Any text after the fourth part, such as a port, makes the parse fail.
    if (i != text.size())
        return false;
    *address = value;
    return true;
}

QString W_TCP_Client::dotted(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

bool W_TCP_Client::isHostName(QStringView text)
{
    if (text.isEmpty() || text.size() > kMaxHostLength)
        return false;
    for (QChar c : text)
        if (!isHostChar(c))
            return false;
    return true;
}

bool W_TCP_Client::splitAddress(QStringView text, QString* host, int* port)
{
    // Only the first colon splits; a second colon falls into the port and fails the digit test.
    const qsizetype colon = text.indexOf(u':');
    const QStringView h = colon < 0 ? text : text.first(colon);
    if (!isHostName(h))
        return false;
    int value = -1;
    if (colon >= 0) {
        const QStringView p = text.sliced(colon + 1);
        // At most five digits are allowed, so the value stays at or below 99999 before the range
        // check; "080" gives 80.
        if (p.isEmpty() || p.size() > 5)
            return false;
        value = 0;
        for (QChar c : p) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value < 1 || value > 65535)
            return false;
    }
    *host = h.toString();
    *port = value;
    return true;
}

bool W_TCP_Client::isReservedInvalid(QStringView host)
{
    QStringView h = host;
    // Trailing dots are stripped, so "x.invalid." matches. The ".invalid" suffix test keeps
    // "notinvalid" from matching.
    while (h.endsWith(u'.'))
        h.chop(1);
    return h.compare(u"invalid", Qt::CaseInsensitive) == 0 || h.endsWith(u".invalid", Qt::CaseInsensitive);
}

// For count 3 and a counter starting at 0, successive calls return 0, 1, 2, 2, 0. The fourth call
// pushes the counter past the count, so the last address is taken again and the counter returns to
// 0. An empty list leaves the counter unchanged.
int W_TCP_Client::takeRotated(int count, int* counter)
{
    if (count <= 0)
        return -1;
    ++*counter;
    // This also covers a negative value stored through setRotationCounter.
    if (*counter < 1)
        *counter = 1;  // a counter that wrapped starts over
    if (*counter > count) {
        *counter = 0;
        return count - 1;
    }
    return *counter - 1;
}

int W_TCP_Client::rotationCounter()
{
    return g_rotation;
}

void W_TCP_Client::setRotationCounter(int value)
{
    g_rotation = value;
}

void W_TCP_Client::cancel()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_pending = false;
    m_done = nullptr;
    // Advancing the serial makes any queued timer or lookup callback stale. The stored callback is
    // dropped without being called.
    ++m_serial;
}

void W_TCP_Client::finish(int serial, const Result& result)
{
    if (serial != m_serial || !m_pending)
        return;
    m_pending = false;
    m_lookupId = -1;
    // The callback is moved out before it is called, so it can start a new resolve without its new
    // m_done being cleared afterwards.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(result);
}

void W_TCP_Client::resolve(const QString& text, std::function<void(const Result&)> done)
{
    // cancel runs first, and the serial is read only after it, so this request gets the new
    // serial.
    cancel();
    m_pending = true;
    m_done = std::move(done);
    const int serial = m_serial;

    QString host;
    int port = -1;
    Result result;
    // Answers decided locally also go through the event loop, so done never runs inside resolve
    // itself.
    auto later = [this, serial](const Result& r) {
        QTimer::singleShot(0, this, [this, serial, r] { finish(serial, r); });
    };
    if (text.contains(u',') || !splitAddress(text, &host, &port)) {
        later(result);
        return;
    }
    // When the text fails the checks above, the port stays 0; from here on it is set even if the
    // lookup then fails.
    result.port = port < 0 ? kDefaultPort : quint16(port);
    if (parseDottedIPv4(host, &result.ipv4)) {
        result.ok = true;
        later(result);
        return;
    }
    if (isReservedInvalid(host)) {
        later(result);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, serial, result](const QHostInfo& info) mutable {
        QList<quint32> v4;
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress& a : info.addresses()) {
                bool ok = false;
                const quint32 value = a.toIPv4Address(&ok);
                // The protocol test keeps only true IPv4 entries, leaving out IPv6 addresses that
                // toIPv4Address could also convert.
                if (ok && a.protocol() == QAbstractSocket::IPv4Protocol)
                    v4.append(value);
            }
        }
        // A failed lookup, or one with no IPv4 address, gives an empty list and index -1, so the
        // result stays not ok.
        const int index = takeRotated(int(v4.size()), &g_rotation);
        if (index >= 0) {
            result.ok = true;
            result.ipv4 = v4[index];
        }
        finish(serial, result);
    });
}
