#pragma once

// The whole server link as one object: the socket, the receive ring, the reader, the
// parser, the commands and the connection manager, wired together. The main window
// (and the tests) drive this one thing:
//
//   LinkSession link(MarketStore::instance());
//   link.loadSettings();                         // "ServerCount", host names
//   link.setCommandLineAddress(options.serverAddress);
//   link.setProxy(proxySettingsFromLoginDialog);
//   link.setCredentials(user, password, &error); // refused: show error, ask again
//   link.connectToServer();                      // login dialog confirmed online
//
// loginDialogRequested() stands for the start-up sequence: the window calls
// closeConnection(), shows the login dialog again and, on OK, connectToServer().
// After a successful login reply the session itself stores "ServerCount" and requests
// the directory and the lists; the window restores its layout on
// events()->loginSucceeded. The parser's other notifications (directory, lists,
// window payloads) come from events(); the function windows register with parser()
// and send their requests through commands().

#include "link/ClientCommands.h"
#include "link/ClientRead.h"
#include "link/LinkSocket.h"
#include "link/ServerConnection.h"
#include "link/ServerParser.h"

#include <QObject>
#include <QTcpSocket>

#include <memory>

class MarketStore;

// Intervals of the whole link; the defaults are the program's. Tests shorten them.
struct LinkTimings {
    ConnectionTimings connection;
    int keepAliveMs = C_READ_DATA::kKeepAliveMs;
    int slowPayloadMs = ServerParser::kSlowPayloadMs;
};

class LinkSession : public QObject {
    Q_OBJECT
public:
    explicit LinkSession(MarketStore& store, QObject* parent = nullptr);
    ~LinkSession() override;

    // ---- configuration (before connectToServer) ----
    // Texts and code page by mode (default: the process-wide China mode).
    void setChinaMode(bool on);
    void setRegistryKey(const QString& key);
    void loadSettings() { m_connection->loadSettings(); }
    bool setCommandLineAddress(const QString& address) { return m_connection->setCommandLineAddress(address); }
    void setProxy(const ProxySettings& proxy) { m_connection->setProxy(proxy); }
    // False with *error set (a message for the user) when the login text could not carry them.
    bool setCredentials(const QByteArray& user, const QByteArray& password, QString* error = nullptr)
    {
        return m_commands->setCredentials(user, password, error);
    }
    void setTimings(const LinkTimings& timings);
    // Server ports 80 and 18543 (tests use free ports).
    void setServerPorts(quint16 port80, quint16 port18543) { m_connection->setServerPorts(port80, port18543); }

    // ---- actions ----
    // The login dialog was confirmed online: the reader runs and an attempt follows.
    void connectToServer();
    // Offline viewing: nothing is sent and no connection is made.
    void setOffline(bool on);
    // Start-up sequence, first step: closes the socket if it is open.
    void closeConnection() { m_connection->closeSocket(); }
    // The relink menu command: leaves offline mode, closes, asks for the login dialog.
    void relink();

    // ---- parts ----
    ReceiveRing& ring() { return m_ring; }
    C_READ_DATA& reader() { return *m_reader; }
    ServerParser& parser() { return *m_parser; }
    LinkEvents* events() { return m_parser->events(); }
    ClientCommands& commands() { return *m_commands; }
    const ClientCommands& commands() const { return *m_commands; }
    ServerConnection& connection() { return *m_connection; }
    const ServerConnection& connection() const { return *m_connection; }
    QTcpSocket& socket() { return m_socket; }
    bool isLoggedIn() const { return m_parser->login().loggedIn; }

signals:
    // First status cell and message cell texts of the link (connection steps, login
    // progress and result, send and proxy failures). The login reply's own status
    // text (server bytes) comes from events()->statusText.
    void statusCell(const QString& text);
    void statusText(const QString& text);
    // The start-up sequence: refused login, relink, or a login that could not be sent.
    void loginDialogRequested();
    // The connection dropped and the common stock lists went with it.
    void commonListsChanged();
    // A user group was uploaded.
    void groupsChanged();

public:
    // Longest stretch of parsing before the event loop gets a turn.
    static constexpr int kParseSliceMs = 8;

private:
    void parseSlice();

    MarketStore& m_store;
    QTcpSocket m_socket;
    TcpLinkSocket m_linkSocket{&m_socket};
    ReceiveRing m_ring;
    std::unique_ptr<C_READ_DATA> m_reader;
    std::unique_ptr<ServerParser> m_parser;
    std::unique_ptr<ClientCommands> m_commands;
    std::unique_ptr<ServerConnection> m_connection;
    bool m_sliceQueued = false;
};
