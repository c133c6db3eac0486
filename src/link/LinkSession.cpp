#include "link/LinkSession.h"

#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "link/LinkProtocol.h"

LinkSession::LinkSession(MarketStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_reader(std::make_unique<C_READ_DATA>(m_ring))
    , m_parser(std::make_unique<ServerParser>(m_ring, store))
    , m_commands(std::make_unique<ClientCommands>(store))
{
    m_reader->setSocket(&m_linkSocket);
    // Bytes are taken as they arrive; the reader's timer only paces its duties.
    connect(&m_socket, &QIODevice::readyRead, m_reader.get(), &C_READ_DATA::wake);
    m_reader->setKeepAliveSender(m_commands.get());
    m_parser->setReader(m_reader.get());
    m_parser->setSocket(&m_linkSocket);
    m_commands->setSocket(&m_linkSocket);
    m_commands->setReader(m_reader.get());
    m_parser->setUserBlockOverlay([this](QByteArray& block) { m_commands->overlayUserBlock(block); });
    m_connection = std::make_unique<ServerConnection>(m_socket, m_ring, *m_reader, *m_parser, *m_commands);

    // Queued: the parser runs after the tick that stored the bytes.
    connect(m_reader.get(), &C_READ_DATA::dataReady, this, &LinkSession::parseSlice, Qt::QueuedConnection);

    connect(m_parser->events(), &LinkEvents::statusCell, this, &LinkSession::statusCell);
    connect(m_commands.get(), &ClientCommands::statusCell, this, &LinkSession::statusCell);
    connect(m_commands.get(), &ClientCommands::statusText, this, &LinkSession::statusText);
    connect(m_commands.get(), &ClientCommands::groupUploaded, this,
            &LinkSession::groupsChanged);
    connect(m_connection.get(), &ServerConnection::statusCell, this, &LinkSession::statusCell);
    connect(m_connection.get(), &ServerConnection::statusText, this, &LinkSession::statusText);
    connect(m_connection.get(), &ServerConnection::startupSequenceRequested, this, &LinkSession::loginDialogRequested);
    // The server sends its common lists again after every login.
    // The windows that show the lists hear of it the way they hear of new lists.
    connect(m_connection.get(), &ServerConnection::commonListsDropped, this, [this] {
        m_store.clearCommonLists();
        emit commonListsChanged();
        emit m_parser->events()->commonListsChanged();
    });
}

void LinkSession::parseSlice()
{
    // A full ring of a fast market is parsed in slices, so paints, input and timers get
    // their turn between them; the next slice is posted behind what waits now.
    if (!m_parser->parse(kParseSliceMs) || m_sliceQueued)
        return;
    m_sliceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sliceQueued = false;
            parseSlice();
        },
        Qt::QueuedConnection);
}

LinkSession::~LinkSession()
{
    m_reader->suspend();
    m_connection.reset();
    m_socket.abort();
}

void LinkSession::setChinaMode(bool on)
{
    m_commands->setChinaMode(on);
    m_connection->setChinaMode(on);
    m_parser->setTextMode(on, CodePage::isGbDisplay(), CodePage::isTraditionalSystem());
}

void LinkSession::setRegistryKey(const QString& key)
{
    m_connection->setRegistryKey(key);
    m_parser->setRegistryKey(key);
}

void LinkSession::setTimings(const LinkTimings& timings)
{
    m_connection->setTimings(timings.connection);
    m_reader->setKeepAliveInterval(timings.keepAliveMs);
    m_parser->setSlowPayloadLimit(timings.slowPayloadMs);
}

void LinkSession::connectToServer()
{
    setOffline(false);
    m_reader->resume();
    m_connection->start();
}

void LinkSession::relink()
{
    m_parser->setOnline(true);
    m_connection->relink();
}

void LinkSession::setOffline(bool on)
{
    m_connection->setOffline(on);
    m_parser->setOnline(!on);
    if (on)
        m_reader->suspend();
}
