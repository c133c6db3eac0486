/*
 * Runs the client's connection to the server, one attempt at a time. attempt() picks a target (a
 * pending redirect first, then the start-up address, then the rotation entry of m_attempt), and
 * either opens it at once or resolves its name first, falling back to the stored "SIP"/"SPORT"
 * address when the lookup fails. open() prepares the proxy requests and connects the socket;
 * socket, reader, parser and command events then lead to the login, to errors and to
 * finishDisconnect(), which advances the counter and arms the connect timer. m_phase and m_serial
 * are shared by every step: each deferred step carries the serial of its attempt and does nothing
 * once the serial has moved on.
 */
#include "link/ServerConnection.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "foundation/Scramblers.h"
#include "link/ClientCommands.h"
#include "link/ClientRead.h"
#include "link/LinkLog.h"
#include "link/ServerParser.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

// Stems of host names: letters, digits and '-', at most one DNS label.
bool isStem(const QByteArray& text)
{
    // More than 60 bytes or an empty value is refused, so a missing settings value falls back to
    // the default stem.
    if (text.isEmpty() || text.size() > 60)
        return false;
    for (char c : text) {
        // Dots are refused too, so a stem is one label; the domain is joined on later by
        // rotationTarget().
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

ServerConnection::ServerConnection(QTcpSocket& socket, ReceiveRing& ring, C_READ_DATA& reader, ServerParser& parser,
                                   ClientCommands& commands, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_ring(ring)
    , m_reader(reader)
    , m_parser(parser)
    , m_commands(commands)
    , m_registryKey(QString::fromLatin1(kAppKey))
    , m_china(CodePage::isChinaMode())
{
    // The built-in stems and domain hold until loadSettings() reads the settings store.
    for (int i = 0; i < 4; ++i)
        m_stems[i] = QString::fromLatin1(kDefaultStems[i]);
    m_domain = QString::fromLatin1(kDefaultDomain);

    // The proxies are our own code: Qt's application proxy must not step in.
    m_socket.setProxy(QNetworkProxy::NoProxy);

    // Intervals come from the default ConnectionTimings; setTimings() replaces them later.
    m_connectTimer.setInterval(m_timings.reconnectMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &ServerConnection::onConnectTimer);
    m_stallTimer.setInterval(m_timings.stallCheckMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &ServerConnection::onStallCheck);

    connect(&m_socket, &QAbstractSocket::stateChanged, this, &ServerConnection::onStateChanged);
    connect(&m_socket, &QAbstractSocket::connected, this, &ServerConnection::onConnected);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &ServerConnection::onError);

    // A direct connection makes onProxyConnected(), and so the login, run before the reader's emit
    // returns.
    connect(&m_reader, &C_READ_DATA::proxyConnected, this, &ServerConnection::onProxyConnected, Qt::DirectConnection);
    connect(&m_reader, &C_READ_DATA::proxyFailed, this, &ServerConnection::onProxyFailed);

    LinkEvents* events = m_parser.events();
    connect(events, &LinkEvents::keepAliveAnswer, &m_commands, &ClientCommands::keepAliveAnswered);
    connect(events, &LinkEvents::loginSucceeded, this, &ServerConnection::onLoginSucceeded);
    connect(events, &LinkEvents::loginFailed, this, &ServerConnection::onLoginFailed);
    connect(events, &LinkEvents::redirectRequested, this, &ServerConnection::onRedirect);
    connect(events, &LinkEvents::redirectDropped, this, &ServerConnection::onRedirectDropped);

    connect(&m_commands, &ClientCommands::sendFailed, this, &ServerConnection::onSendFailed);
}

ServerConnection::~ServerConnection()
{
    // The socket is only referenced and may outlive this object, so its signals are cut off from
    // these slots here.
    disconnect(&m_socket, nullptr, this, nullptr);
}

QString ServerConnection::twoForm(const char* big5Form, const char* gbForm) const
{
    // Both forms are UTF-8 literals; China mode picks the GB form, otherwise the Big5 form.
    return QString::fromUtf8(m_china ? gbForm : big5Form);
}

// ---- configuration ---------------------------------------------------------------------------

void ServerConnection::loadSettings()
{
    C_REGISTER reg(m_registryKey, C_REGISTER::Root::LocalMachine, true);
    // Any missing or unusable "ServerCount" leaves the counter at 0.
    m_attempt = 0;
    const QByteArray count = reg.readStringBytes(QStringLiteral("ServerCount")).trimmed();
    // Nine digits always fit an int; negative values are refused. For example "13" gives 13 % 4 =
    // 1.
    if (!count.isEmpty() && count.size() <= 9) {
        bool ok = false;
        const int value = count.toInt(&ok);
        if (ok && value >= 0)
            m_attempt = quint16(value % 4);
    }
    // Each group is checked on its own: a bad stem falls back to that group's default only.
    for (int i = 0; i < 4; ++i) {
        const QByteArray stem = reg.readStringBytes(QString::fromLatin1(kStemValues[i])).trimmed();
        m_stems[i] = isStem(stem) ? QString::fromLatin1(stem) : QString::fromLatin1(kDefaultStems[i]);
    }
    // Three cases: no value (null) keeps the default domain, a blank value clears it so the stems
    // are used as whole host names, and a valid host name replaces it; anything else falls back to
    // the default.
    const QByteArray domain = reg.readStringBytes(QString::fromLatin1(kDomainValue));
    if (domain.isNull())
        m_domain = QString::fromLatin1(kDefaultDomain);
    else if (domain.trimmed().isEmpty())
        m_domain.clear();  // the stems are whole names
    else if (W_TCP_Client::isHostName(QString::fromLatin1(domain.trimmed())))
        m_domain = QString::fromLatin1(domain.trimmed());
    else
        m_domain = QString::fromLatin1(kDefaultDomain);
}

bool ServerConnection::setCommandLineAddress(const QString& address)
{
    QString host;
    int port = -1;
    // An empty address is accepted (true) and clears any earlier one; an unparsable one is also
    // cleared but reported as false. A valid one is kept as text and split again by each attempt.
    if (address.isEmpty() || !W_TCP_Client::splitAddress(address, &host, &port)) {
        if (!address.isEmpty())
            qCWarning(lcLink) << "start-up address ignored, not host or host:port:" << address.left(64);
        m_commandLine.clear();
        return address.isEmpty();
    }
    m_commandLine = address;
    return true;
}

void ServerConnection::setTimings(const ConnectionTimings& timings)
{
    m_timings = timings;
    // Both timers take the new intervals at once; a short redirect interval set earlier is
    // overwritten too.
    m_connectTimer.setInterval(m_timings.reconnectMs);
    m_stallTimer.setInterval(m_timings.stallCheckMs);
}

void ServerConnection::setServerPorts(quint16 port80, quint16 port18543)
{
    m_port80 = port80;
    m_port18543 = port18543;
}

void ServerConnection::setOffline(bool on)
{
    // Turning offline off restarts nothing: m_suppressed stays set, so a reconnect waits for
    // start() or relink().
    m_offline = on;
    m_commands.setOffline(on);
    if (on) {
        m_suppressed = true;
        m_connectTimer.stop();
        closeSocket();
    }
}

// ---- rotation and stored address ----------------------------------------------------------------

ServerConnection::Target ServerConnection::rotationTarget(quint16 a) const
{
    int group = 0;
    quint16 port = m_port80;
    // China mode cycles over the two China groups: a % 4 = 1 gives group 0 on m_port18543, 3 group
    // 0 on m_port80, 0 group 1 on m_port80, 2 group 1 on m_port18543. Otherwise odd counters use
    // group 2 on m_port80 and even ones group 3 on m_port18543.
    if (m_china) {
        switch (a % 4) {
        case 1: group = 0; port = m_port18543; break;
        case 3: group = 0; port = m_port80; break;
        case 0: group = 1; port = m_port80; break;
        default: group = 1; port = m_port18543; break;
        }
    } else if (a % 2) {
        group = 2;
        port = m_port80;
    } else {
        group = 3;
        port = m_port18543;
    }
    // With the default names, counter 5 outside China mode gives group 2, n = (5 % 10) / 2 = 2, so
    // "qvc2.velonquist.invalid" on m_port80; counter 0 gives n = 0 and the bare stem "qvd...." on
    // m_port18543.
    const int n = serverNumber(a);
    Target t;
    t.host = m_stems[group] + (n > 0 ? QString::number(n) : QString());
    if (!m_domain.isEmpty())
        t.host += QLatin1Char('.') + m_domain;
    t.port = port;
    t.route = Route::Rotation;
    return t;
}

QByteArray ServerConnection::encodeStoredAddress(quint32 ipv4)
{
    QByteArray out;
    // The address is written most significant byte first, then scrambled in place.
    out.append(char(ipv4 >> 24));
    out.append(char((ipv4 >> 16) & 0xFF));
    out.append(char((ipv4 >> 8) & 0xFF));
    out.append(char(ipv4 & 0xFF));
    scramble::apply<scramble::scrambleFileByte>(out.data(), std::size_t(out.size()));
    return out;
}

QByteArray ServerConnection::encodeStoredPort(quint16 port)
{
    QByteArray out;
    // The port is written low byte first, the reverse of the address order.
    out.append(char(port & 0xFF));
    out.append(char(port >> 8));
    scramble::apply<scramble::scrambleFileByte>(out.data(), std::size_t(out.size()));
    return out;
}

bool ServerConnection::decodeStoredAddress(const QByteArray& sip, const QByteArray& sport, quint32* ipv4, quint16* port)
{
    // A size check comes first, so a missing "SIP" (empty) fails without touching the outputs.
    if (sip.size() != 4)
        return false;
    // The inputs are copied before unscrambling, so the caller's bytes stay scrambled.
    QByteArray a = sip;
    scramble::apply<scramble::unscrambleFileByte>(a.data(), 4);
    const quint32 value = quint32(std::uint8_t(a[0])) << 24 | quint32(std::uint8_t(a[1])) << 16 |
                          quint32(std::uint8_t(a[2])) << 8 | quint32(std::uint8_t(a[3]));
    if (value == 0 || value == 0xFFFFFFFFu)
        return false;
    // A missing, short or zero port keeps W_TCP_Client::kDefaultPort; the outputs are written only
    // on success.
    quint16 p = W_TCP_Client::kDefaultPort;
    if (sport.size() == 2) {
        QByteArray b = sport;
        scramble::apply<scramble::unscrambleFileByte>(b.data(), 2);
        const quint16 stored = quint16(std::uint8_t(b[0]) | std::uint8_t(b[1]) << 8);
        if (stored != 0)
            p = stored;
    }
    *ipv4 = value;
    *port = p;
    return true;
}

// ---- attempts ---------------------------------------------------------------------------------------

bool ServerConnection::isSocketOpen() const
{
    // True while a lookup or fallback pause is pending as well, not only with a socket.
    return m_phase != Phase::Idle;
}

void ServerConnection::start()
{
    m_suppressed = false;
    // Queued, so the attempt runs after the caller's current event handling finishes.
    QMetaObject::invokeMethod(this, &ServerConnection::attempt, Qt::QueuedConnection);
}

void ServerConnection::attempt()
{
    // A second call during a lookup or an open socket is ignored.
    if (m_offline || m_phase != Phase::Idle)
        return;
    // Raising the serial makes lookups and pauses of earlier attempts do nothing when they
    // complete.
    ++m_serial;
    emit statusCell(twoForm("網址解析中...", "网址解析中..."));

    Target t;
    if (m_redirect) {
        // A redirect is followed once; the rotation resumes after it.
        m_redirect = false;
        int port = -1;
        // A redirect target needs an explicit port above 0; otherwise the start-up address or the
        // rotation is used instead.
        if (W_TCP_Client::splitAddress(m_redirectTarget, &t.host, &port) && port > 0) {
            t.port = quint16(port);
            t.route = Route::Redirect;
        } else {
            qCWarning(lcLink) << "redirect target dropped:" << m_redirectTarget.left(64);
            t.host.clear();
        }
    }
    if (t.host.isEmpty() && !m_commandLine.isEmpty()) {
        int port = -1;
        if (W_TCP_Client::splitAddress(m_commandLine, &t.host, &port)) {
            // Without a port the counter's parity chooses: odd counters take m_port80, even ones
            // m_port18543; counter 3 gives m_port80.
            t.port = port > 0 ? quint16(port) : ((m_attempt & 1) ? m_port80 : m_port18543);
            t.route = Route::CommandLine;
        } else {
            t.host.clear();
        }
    }
    if (t.host.isEmpty())
        t = rotationTarget(m_attempt);

    quint32 numeric = 0;
    // SOCKS5 and HTTP proxies take a host name, so no lookup is done here; SOCKS4 needs a dotted
    // address, so names are resolved first.
    const bool proxyResolves = m_proxy.inUse && m_proxy.kind != ProxyKind::Socks4;
    if (W_TCP_Client::parseDottedIPv4(t.host, &numeric) || proxyResolves) {
        open(t);
        return;
    }
    // Only rotation targets refresh the stored last good address.
    resolveAndOpen(t, t.route == Route::Rotation);
}

void ServerConnection::resolveAndOpen(const Target& target, bool storeAddress)
{
    // The Resolving phase stops attempt() from starting another lookup and lets closeSocket()
    // cancel this one.
    m_phase = Phase::Resolving;
    const int serial = m_serial;
    m_resolver.resolve(target.host + QLatin1Char(':') + QString::number(target.port),
                       [this, serial, target, storeAddress](const W_TCP_Client::Result& r) {
                           // A lookup of an earlier attempt, or one cancelled by closeSocket(), is
                           // dropped here.
                           if (serial != m_serial)
                               return;
                           if (!r.ok) {
                               resolveFailed(serial);
                               return;
                           }
                           if (storeAddress) {
                               C_REGISTER reg(m_registryKey);
                               reg.writeBytes(QStringLiteral("SIP"), encodeStoredAddress(r.ipv4));
                               reg.writeBytes(QStringLiteral("SPORT"), encodeStoredPort(r.port));
                           }
                           Target resolved = target;
                           // The resolved dotted address and port replace the name, so the socket,
                           // or a SOCKS4 request, uses the numeric form.
                           resolved.host = r.dotted();
                           resolved.port = r.port;
                           open(resolved);
                       });
}

void ServerConnection::resolveFailed(int serial)
{
    emit statusCell(twoForm("解析有誤,請檢查線路.", "解析有误,请检查线路."));
    // The counter moves on now, so the next attempt takes the next rotation entry whatever the
    // fallback does.
    ++m_attempt;
    QTimer::singleShot(m_timings.resolvePauseMs, this, [this, serial] {
        // The phase stays Resolving through both pauses, so closeSocket() can still drop them by
        // raising the serial.
        if (serial != m_serial)
            return;
        C_REGISTER reg(m_registryKey, C_REGISTER::Root::LocalMachine, true);
        quint32 ipv4 = 0;
        quint16 port = 0;
        // The stored address is used whatever route the failed target came from.
        if (!decodeStoredAddress(reg.readBytes(QStringLiteral("SIP")), reg.readBytes(QStringLiteral("SPORT")), &ipv4,
                                 &port)) {
            // Nothing to fall back on: the connect timer tries again.
            m_phase = Phase::Idle;
            m_reconnectAllowed = true;
            startTimerUnlessSuppressed();
            return;
        }
        emit statusCell(twoForm("使用內定地址連線...", "使用内定地址连线..."));
        QTimer::singleShot(m_timings.resolvePauseMs, this, [this, serial, ipv4, port] {
            if (serial != m_serial)
                return;
            Target t;
            t.host = W_TCP_Client::dotted(ipv4);
            t.port = port;
            // Opened as a rotation route, though open() does not look at the route.
            t.route = Route::Rotation;
            open(t);
        });
    });
}

void ServerConnection::open(const Target& target)
{
    m_reconnectAllowed = false;
    ProxyHandshake handshake;
    QByteArray postHead;
    // Handshake, post head and first request are reset on every attempt, so a direct attempt never
    // carries a previous proxy's state into the reader or the commands.
    m_firstRequest.clear();
    if (m_proxy.inUse) {
        QString error;
        // postMode() depends on the parity of m_proxyMode, which finishDisconnect() advances.
        const std::optional<PreparedProxy> prepared = prepareProxy(m_proxy, target.host, target.port, postMode(), &error);
        if (!prepared) {
            qCWarning(lcLink) << "proxy request not prepared:" << error;
            emit statusText(error);
            // No socket was opened, so the counter and the timer are handled here instead of in
            // finishDisconnect().
            failAttempt();
            return;
        }
        handshake = prepared->handshake;
        postHead = prepared->postHead;
        m_firstRequest = prepared->firstRequest;
    }
    m_reader.setProxyHandshake(handshake);
    m_commands.setPostHead(postHead);
    m_target = target;
    m_phase = Phase::Socket;
    // Per-attempt flags: errorName() and the status text below read them.
    m_wasConnected = false;
    m_connectingShown = false;
    m_error = false;
    qCInfo(lcLink).noquote() << "connecting to" << target.host << target.port
                             << (m_proxy.inUse ? QStringLiteral("through %1:%2").arg(m_proxy.host).arg(m_proxy.port)
                                               : QString());
    emit attemptStarted(target.host, target.port, m_proxy.inUse);
    // With a proxy the socket goes to the proxy; the target travels inside the first request.
    if (m_proxy.inUse)
        m_socket.connectToHost(m_proxy.host, m_proxy.port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    else
        m_socket.connectToHost(target.host, target.port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

void ServerConnection::failAttempt()
{
    m_phase = Phase::Idle;
    // The next attempt takes the next rotation entry.
    ++m_attempt;
    m_reconnectAllowed = true;
    startTimerUnlessSuppressed();
}

void ServerConnection::startTimerUnlessSuppressed()
{
    if (!m_suppressed && !m_offline)
        m_connectTimer.start();
}

void ServerConnection::onConnectTimer()
{
    // Ticks are ignored until a failure, an error or a disconnection sets m_reconnectAllowed;
    // open() clears it again.
    if (!m_reconnectAllowed)
        return;
    m_connectTimer.stop();
    QMetaObject::invokeMethod(this, &ServerConnection::attempt, Qt::QueuedConnection);
    // Restores the normal interval after a short redirect interval from leaveForRedirect().
    m_connectTimer.setInterval(m_timings.reconnectMs);
}

void ServerConnection::closeSocket()
{
    // A pending lookup or fallback pause is dropped by raising the serial and cancelling the
    // resolver.
    if (m_phase == Phase::Resolving) {
        // A lookup or a fallback pause: its remaining steps are dropped.
        ++m_serial;
        m_resolver.cancel();
        m_phase = Phase::Idle;
    }
    // An open socket's abort goes through onStateChanged() and finishDisconnect() like any other
    // close.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void ServerConnection::relink()
{
    setOffline(false);
    // Set after setOffline(false), so the close below shows the offline text and arms no timer.
    m_suppressed = true;
    m_connectTimer.stop();
    m_parser.setLoggedIn(false);
    closeSocket();
    emit startupSequenceRequested();
}

// ---- socket events ---------------------------------------------------------------------------------

void ServerConnection::onStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // Shown once per attempt, for the lookup and the connecting states alike.
        if (!m_connectingShown && m_phase == Phase::Socket) {
            m_connectingShown = true;
            emit statusText(QString());
            emit statusCell(twoForm("連網中...", "连网中..."));
            if (m_proxy.inUse)
                emit statusText(twoForm("目前使用代理伺服器連結中(Use proxy connecting)...",
                                        "目前使用代理服务器连结中(Use proxy connecting)..."));
        }
        break;
    case QAbstractSocket::UnconnectedState:
        // Only a socket of the current attempt counts; closes outside the Socket phase are
        // ignored.
        if (m_phase == Phase::Socket) {
            // What arrived with the close still counts (a last message, a proxy's refusal).
            if (m_socket.bytesAvailable() > 0)
                m_reader.receiveFinal();
            // Handled from the event loop, so that an error reported with this change is known first.
            const int serial = m_serial;
            QMetaObject::invokeMethod(this, [this, serial] { finishDisconnect(serial); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void ServerConnection::onConnected()
{
    if (m_phase != Phase::Socket)
        return;
    // Once set, later socket errors are named as receive or general errors rather than connect
    // errors.
    m_wasConnected = true;
    m_stallTimer.start();
    // Commands are small and a trader waits on each answer: no holding them back to fill
    // a segment.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Behind a proxy the login waits until the reader reports the handshake done through
    // proxyConnected.
    if (m_proxy.inUse && !m_reader.proxyHandshake().done) {
        emit statusText(twoForm("代理伺服器連結檢查中(check proxy respond)...",
                                "代理服务器连结检查中(check proxy respond)..."));
        m_socket.write(m_firstRequest);
        return;
    }
    established(true);
}

void ServerConnection::onProxyConnected()
{
    if (m_phase != Phase::Socket)
        return;
    established(false);
}

void ServerConnection::established(bool direct)
{
    m_commands.setKeepAliveCounter(ClientCommands::kKeepAliveConnected);
    emit statusCell(twoForm("已與服務器連結.", "已与服务器连结."));
    // Only when the parser is not logged in and the socket is no longer connected is the login
    // dialog asked for instead of sending the login.
    if (!m_parser.login().loggedIn && m_socket.state() != QAbstractSocket::ConnectedState) {
        emit startupSequenceRequested();
        return;
    }
    // A message cut off by the last disconnection is dropped. Behind a proxy the
    // reader keeps its place in the reply head, so only a direct stream starts over.
    m_ring.reset();
    if (direct)
        m_reader.resetStreamState();
    m_parser.resetToHunting();
    QString refused;
    if (!m_commands.sendLogin(&refused)) {
        // A failure with an empty text leaves the connection as it is here.
        if (!refused.isEmpty()) {
            // The credentials cannot be sent: ask for them again instead of reconnecting.
            m_suppressed = true;
            m_connectTimer.stop();
            closeSocket();
            emit startupSequenceRequested();
        }
        return;
    }
    emit loginSent();
}

QString ServerConnection::errorName(QAbstractSocket::SocketError error, bool wasConnected)
{
    // Refusals and failed lookups are always "eeConnect"; a network error or timeout is
    // "eeReceive" once connected, any other error "eeGeneral" once connected. For example, a
    // timeout before connecting gives "eeConnect".
    switch (error) {
    case QAbstractSocket::UnknownSocketError:
        return QStringLiteral("unknown");
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("eeConnect");
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return wasConnected ? QStringLiteral("eeReceive") : QStringLiteral("eeConnect");
    default:
        return wasConnected ? QStringLiteral("eeGeneral") : QStringLiteral("eeConnect");
    }
}

void ServerConnection::onError(QAbstractSocket::SocketError error)
{
    // The server closing is a disconnection, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError || m_phase != Phase::Socket)
        return;
    const QString name = errorName(error, m_wasConnected);
    qCInfo(lcLink).noquote() << "socket error" << name << m_socket.errorString();
    emit statusText(name);
    // m_error makes finishDisconnect() show the retry text; the abort below leads there.
    m_error = true;
    m_reconnectAllowed = true;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void ServerConnection::onSendFailed()
{
    if (m_phase != Phase::Socket)
        return;
    // Same path as a socket error: flag, allow the timer, abort, and let finishDisconnect() do the
    // rest.
    emit statusText(QStringLiteral("eeSend"));
    m_error = true;
    m_reconnectAllowed = true;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void ServerConnection::onProxyFailed(const QString& reason)
{
    if (m_phase != Phase::Socket)
        return;
    qCInfo(lcLink).noquote() << "proxy refused:" << reason;
    // The reader's reason is shown as the message, then the socket is aborted as for an error.
    emit statusText(reason);
    m_error = true;
    m_reconnectAllowed = true;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void ServerConnection::finishDisconnect(int serial)
{
    // Also stops a second run: the first sets the phase to Idle.
    if (m_phase != Phase::Socket || serial != m_serial)
        return;
    m_phase = Phase::Idle;
    m_stallTimer.stop();
    m_parser.setLoggedIn(false);
    emit commonListsDropped();
    // An error takes priority over the offline text, which only shows when reconnecting is
    // suppressed.
    if (m_error) {
        m_error = false;
        emit statusCell(twoForm("連結有誤,重試中...", "连结有误,重试中..."));
    } else if (m_suppressed) {
        emit statusCell(twoForm("已離線.", "已离线."));
    } else {
        emit statusCell(twoForm("伺服器已終止連線...", "服务器已终止连线..."));
    }
    // The timer only fires after the counter below has moved on, so the next attempt sees the new
    // value.
    startTimerUnlessSuppressed();
    ++m_attempt;
    m_commands.setKeepAliveCounter(ClientCommands::kKeepAliveStart);
    m_reconnectAllowed = true;
    // Every time the counter lands on an even value the mode count rises, so HTTP proxy attempts
    // switch between CONNECT and POST in pairs: counter 1 to 2 gives mode 1 (POST), 3 to 4 mode 2
    // (CONNECT).
    if (m_proxy.inUse && m_proxy.kind == ProxyKind::Http && m_attempt % 2 == 0)
        ++m_proxyMode;
    qCInfo(lcLink) << "disconnected; next attempt counter" << m_attempt;
    emit disconnected();
}

// ---- parser events ------------------------------------------------------------------------------------

void ServerConnection::onLoginSucceeded()
{
    // The counter that reached a login is stored, so loadSettings() at the next start takes it
    // modulo 4.
    C_REGISTER reg(m_registryKey);
    reg.writeString(QStringLiteral("ServerCount"), QByteArray::number(m_attempt));
    m_commands.sendDirectoryAndLists();
}

void ServerConnection::onLoginFailed()
{
    // No reconnect after a refused login: the login dialog comes back instead.
    m_suppressed = true;
    // The socket is left open; only the automatic reconnect stops.
    m_connectTimer.stop();
    emit startupSequenceRequested();
}

void ServerConnection::leaveForRedirect()
{
    // The abort below leads to finishDisconnect(), which arms the timer with this short interval;
    // onConnectTimer() restores the normal one.
    m_connectTimer.setInterval(m_timings.redirectMs);
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

void ServerConnection::onRedirect(const QString& host, quint16 port)
{
    qCInfo(lcLink).noquote() << "redirected to" << host << port;
    m_redirect = true;
    // Stored as "host:port" text; attempt() splits it again and drops it without a port above 0.
    m_redirectTarget = host + QLatin1Char(':') + QString::number(port);
    leaveForRedirect();
}

void ServerConnection::onRedirectDropped()
{
    qCWarning(lcLink) << "redirect without a usable target: the rotation resumes";
    // The current connection is still left, so the rotation continues with the next counter.
    m_redirect = false;
    leaveForRedirect();
}

void ServerConnection::onStallCheck()
{
    // Only a connected socket of the current attempt is checked; what counts as stalled is up to
    // the parser.
    if (m_phase == Phase::Socket && m_socket.state() == QAbstractSocket::ConnectedState)
        m_parser.checkSlowPayload();
}
