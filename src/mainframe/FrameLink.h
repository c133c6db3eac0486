#pragma once

// What the main frame needs of the server link: the parser with its events, the
// market store and the data files, the login entries, connect / close / relink, and
// the two uploads other windows ask for; and what the function windows need of the
// frame (FunctionWindowHost: registration for server data, requests, "ClearContent",
// the data-file options). SessionFrameLink puts the link session behind it; tests use
// a fake.

#include "mainframe/LoginSettings.h"

#include "frame/FunctionWindowHost.h"
#include "link/ServerParser.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class MarketStore;

class FrameLink : public QObject, public FunctionWindowHost {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ServerParser& parser() = 0;
    // store() and isOffline() come with FunctionWindowHost.
    // The data files of the work directory (offline replay, saving).
    virtual DataFiles& files() = 0;
    // A new work directory (created when missing): the data files, and workDir() that
    // the windows ask for their own files, are there from the next write on.
    void setWorkDir(const QString& dir) { files() = DataFiles(dir); }

    // Start-up argument "IP:": connect to this address instead of the rotation.
    virtual void setServerAddress(const QString& hostPort) = 0;
    // After the login dialog's OK: account, password and proxy for the next attempts.
    // False, with a message for the user in *error, when they cannot be sent.
    virtual bool setLogin(const LoginEntries& entries, QString* error) = 0;
    // The login dialog's offline choice; relink clears it.
    virtual void setOffline(bool on) = 0;
    // The save-data option: payloads go to the data files while online.
    virtual void setSaveData(bool on) = 0;

    // Online start: resume the reader, start a connection attempt and clear the
    // reconnect-suppressed flag.
    virtual void connectToServer() = 0;
    // One connection attempt: nothing while a socket is open or offline.
    virtual void attempt() = 0;
    // The start-up sequence closes an open connection first.
    virtual void closeConnection() = 0;
    virtual bool isConnectionActive() const = 0;
    // Relink command: leave offline mode, suppress reconnects, stop the connect timer,
    // clear the logged-in flag, close the socket; then startupSequenceRequested().
    virtual void relink() = 0;
    // Closing: no further attempts, the reader stops, the socket closes.
    virtual void shutdown() = 0;

    // Condition-slot save (code 254) and user-block upload (binary code 1).
    virtual void sendConditionSlot(const QByteArray& text, int slot) = 0;
    virtual void sendUserBlock(const QByteArray& block) = 0;
    // An edit of the user block: `upload` is sent; `area`, the bytes the edit stands for
    // from `offset` on, lets the link keep an edit made while it is down and lay it over
    // the block the next login brings.
    virtual void sendUserBlockEdit(const QByteArray& upload, const QByteArray& area, int offset)
    {
        Q_UNUSED(area);
        Q_UNUSED(offset);
        sendUserBlock(upload);
    }
    // An edited user group: kept in the store at once, sent now or after the next login.
    virtual void sendUserGroup(int index, const USER_GROUP& group)
    {
        Q_UNUSED(index);
        Q_UNUSED(group);
    }
    // List request 0..8 of the menu commands; false when nothing was sent.
    virtual bool sendListRequest(int number) = 0;

    QByteArray webAddress(const QByteArray& name) override { return parser().settings().address(name); }
    QByteArray loginName() const override { return m_loginName; }
    bool isLoggedIn() const override { return const_cast<FrameLink*>(this)->parser().login().loggedIn; }
    std::vector<PageServiceEntry> pageServiceEntries() const override
    {
        std::vector<PageServiceEntry> out;
        for (const ProtectorEntry& e : const_cast<FrameLink*>(this)->parser().settings().protectors)
            out.push_back({e.caption, e.url});
        return out;
    }

    // Function windows receive the forwarded payloads through the parser.
    void addFunctionWindow(FunctionWindowSink* sink) override { parser().addFunctionWindow(sink); }
    void removeFunctionWindow(FunctionWindowSink* sink) override { parser().removeFunctionWindow(sink); }

protected:
    // The account of the last login dialog (setLogin keeps it).
    QByteArray m_loginName;

signals:
    // Texts of the link for the first status cell and for the message cell.
    void statusCell(const QString& text);
    void statusText(const QString& text);
    // The login dialog is wanted again: a refused login, the relink command, a
    // connection without a login.
    void startupSequenceRequested();
    // A user group was stored: the windows showing groups rebuild their lists.
    void groupsChanged();
};
