#pragma once

// The main frame's view of the link session: the session (socket, ring, reader,
// parser, commands, connection) plus the data files of the work directory.

#include "mainframe/FrameLink.h"

#include "link/AlertBeep.h"
#include "link/LinkSession.h"
#include "market/DataFiles.h"

class SessionFrameLink final : public FrameLink {
    Q_OBJECT
public:
    // The session takes the mode of CodePage and the settings of the application key.
    SessionFrameLink(MarketStore& store, const QString& workDir, QObject* parent = nullptr);
    ~SessionFrameLink() override;

    LinkSession& session() { return m_session; }

    // The alert beep of the running program: `sound` plays it, the operating-system
    // version picks its kind, the "SoundShow" switch of the settings mutes it, and a
    // filter on the application clears a pending beep at the next key or button press.
    void installAlertBeep(AlertSound* sound);

    ServerParser& parser() override { return m_session.parser(); }
    MarketStore& store() override { return m_store; }
    DataFiles& files() override { return m_files; }
    void setServerAddress(const QString& hostPort) override;
    bool setLogin(const LoginEntries& entries, QString* error) override;
    void setOffline(bool on) override;
    bool isOffline() const override;
    void setSaveData(bool on) override;
    void connectToServer() override;
    void attempt() override;
    void closeConnection() override;
    bool isConnectionActive() const override;
    void relink() override;
    void shutdown() override;
    void sendConditionSlot(const QByteArray& text, int slot) override;
    void sendUserBlock(const QByteArray& block) override;
    void sendUserBlockEdit(const QByteArray& upload, const QByteArray& area, int offset) override;
    void sendUserGroup(int index, const USER_GROUP& group) override;
    bool sendListRequest(int number) override;
    bool requestForStock(const STOCK_NAME& stock, int kind, int tag) override;
    bool requestWithText(const QByteArray& text, int kind, int pageTag, int tag) override;
    bool sendClearContent(int tag) override;
    bool saveDataOn() const override { return m_saveData; }
    QString workDir() const override { return m_files.workDir(); }

private:
    MarketStore& m_store;
    LinkSession m_session;
    DataFiles m_files;
    bool m_saveData = false;
    BeepInputFilter* m_beepFilter = nullptr;
};
