/*
 * Adapts a LinkSession to the FrameLink interface of the main frame. The constructor sets the
 * session's mode, loads its settings, gives its parser the work directory's data files and
 * forwards its status, login and group signals. The other methods pass straight on to the session,
 * its connection or its command sender. installAlertBeep is a separate call that gives the reader
 * its sound, the system version and the mute switch.
 */
#include "mainframe/SessionLink.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "link/ClientRead.h"

#include <QCoreApplication>
#include <QOperatingSystemVersion>

SessionFrameLink::SessionFrameLink(MarketStore& store, const QString& workDir, QObject* parent)
    : FrameLink(parent), m_store(store), m_session(store), m_files(workDir)
{
    m_session.setChinaMode(CodePage::isChinaMode());
    m_session.loadSettings();
    m_session.parser().setDataFiles(&m_files);
    connect(&m_session, &LinkSession::statusCell, this, &FrameLink::statusCell);
    connect(&m_session, &LinkSession::statusText, this, &FrameLink::statusText);
    // The session's request for the login dialog surfaces as the frame's startup-sequence request.
    connect(&m_session, &LinkSession::loginDialogRequested, this, &FrameLink::startupSequenceRequested);
    connect(&m_session, &LinkSession::groupsChanged, this, &FrameLink::groupsChanged);
}

SessionFrameLink::~SessionFrameLink()
{
    // The filter is made without a parent in installAlertBeep, so it is deleted here; it stays
    // nullptr if that never ran.
    delete m_beepFilter;
}

void SessionFrameLink::installAlertBeep(AlertSound* sound)
{
    C_READ_DATA& reader = m_session.reader();
    reader.setAlertSound(sound);
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    reader.setOsVersion(os.majorVersion(), os.minorVersion());
    const QString setup = QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
    // The beep is muted only when SoundShow reads exactly "1"; any other value leaves it on.
    AlertBeep::instance().setMuted(QByteArray(readRegisterValue(setup, QStringLiteral("SoundShow"))) == "1");
    // Only one filter is made. A second call updates the sound, version and mute but adds no
    // filter, and without an application object none is installed.
    if (!m_beepFilter && QCoreApplication::instance()) {
        m_beepFilter = new BeepInputFilter(&AlertBeep::instance());
        QCoreApplication::instance()->installEventFilter(m_beepFilter);
    }
}

void SessionFrameLink::setServerAddress(const QString& hostPort)
{
    // An empty address keeps the rotation without a word; only an address the session rejects is
    // warned about.
    if (!hostPort.isEmpty() && !m_session.setCommandLineAddress(hostPort))
        qWarning("IP:%s is not an address; the server rotation is used", qPrintable(hostPort));
}

bool SessionFrameLink::setLogin(const LoginEntries& entries, QString* error)
{
    // Copies the dialog's proxy entries field by field into the session's own proxy type.
    ProxySettings proxy;
    proxy.inUse = entries.proxy.inUse;
    proxy.kind = entries.proxy.kind;
    proxy.host = entries.proxy.address;
    proxy.port = entries.proxy.port;
    proxy.user = entries.proxy.user;
    proxy.password = entries.proxy.password;
    m_session.setProxy(proxy);
    // The name is kept even when setCredentials fails.
    m_loginName = entries.user;
    return m_session.setCredentials(entries.user, entries.password, error);
}

void SessionFrameLink::setOffline(bool on)
{
    m_session.setOffline(on);
}

bool SessionFrameLink::isOffline() const
{
    // connection() is reached through a non-const session, hence the cast in this const query.
    return const_cast<LinkSession&>(m_session).connection().isOffline();
}

void SessionFrameLink::setSaveData(bool on)
{
    m_saveData = on;
    // The flag is also kept here, so saveDataOn answers without asking the parser.
    m_session.parser().setSaveData(on);
}

void SessionFrameLink::connectToServer()
{
    m_session.connectToServer();
}

void SessionFrameLink::attempt()
{
    m_session.connection().attempt();
}

void SessionFrameLink::closeConnection()
{
    m_session.closeConnection();
}

bool SessionFrameLink::isConnectionActive() const
{
    return const_cast<LinkSession&>(m_session).connection().isSocketOpen();
}

void SessionFrameLink::relink()
{
    m_session.relink();
}

void SessionFrameLink::shutdown()
{
    // Offline stops the connect timer, closes the socket and suspends the reader.
    m_session.setOffline(true);
}

void SessionFrameLink::sendConditionSlot(const QByteArray& text, int slot)
{
    m_session.commands().sendConditionSlot(slot, text);
}

void SessionFrameLink::sendUserGroup(int index, const USER_GROUP& group)
{
    m_session.commands().sendGroupUpload(index, group);
}

void SessionFrameLink::sendUserBlock(const QByteArray& block)
{
    m_session.commands().sendUserBlock(block);
}

void SessionFrameLink::sendUserBlockEdit(const QByteArray& upload, const QByteArray& area, int offset)
{
    m_session.commands().sendUserBlock(upload, area, offset);
}

bool SessionFrameLink::sendListRequest(int number)
{
    return m_session.commands().sendListRequest(number);
}

bool SessionFrameLink::requestForStock(const STOCK_NAME& stock, int kind, int tag)
{
    return m_session.commands().requestForStock(stock, kind, tag);
}

bool SessionFrameLink::requestWithText(const QByteArray& text, int kind, int pageTag, int tag)
{
    return m_session.commands().requestWithText(text, kind, pageTag, tag);
}

bool SessionFrameLink::sendClearContent(int tag)
{
    return m_session.commands().sendClearContent(tag);
}
