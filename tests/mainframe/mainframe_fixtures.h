#pragma once

// Shared pieces of the main-frame tests: the application object, a settings store in
// a temporary folder, a keyring that keeps its secrets in memory, and a server link
// with a real parser and market store but no network.

#include "mainframe/FrameLink.h"
#include "mainframe/PasswordKeyring.h"

#include "foundation/CodePage.h"
#include "frame/FrameCommands.h"
#include "foundation/Register.h"
#include "link/ClientRead.h"
#include "link/ServerParser.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include "widget_application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace fixtures {

inline void ensureApplication()
{
    ensureWidgetApplication("mainframe_test");
}

// Mode flags as the program sets them: China or Taiwan mode, on a system that is or
// is not Traditional Chinese (which decides GB display).
inline void setMode(bool china, bool traditionalSystem = false)
{
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   traditionalSystem ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                                     : QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

// The settings store in a fresh folder for each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        C_REGISTER::setStoreDir(dir.path());
        setMode(true);
    }
    void TearDown() override { setMode(true); }

    QString iniPath() const { return dir.filePath(QStringLiteral("KRM/Velonquist_QV.ini")); }
    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A value as the program reads it; null when absent.
    static QByteArray value(const QString& key, const QString& name)
    {
        C_REGISTER reg(key, C_REGISTER::Root::LocalMachine, true);
        return reg.readStringBytes(name);
    }
    static QByteArray appValue(const QString& name) { return value(QString::fromLatin1(kAppKey), name); }
    static QByteArray commonValue(const QString& name)
    {
        return value(QString::fromLatin1(kAppKey) + QStringLiteral("\\Common"), name);
    }
    static void setAppValue(const QString& name, const QByteArray& text)
    {
        C_REGISTER reg(QString::fromLatin1(kAppKey));
        reg.writeString(name, text);
    }
    static void setCommonValue(const QString& name, const QByteArray& text)
    {
        C_REGISTER reg(QString::fromLatin1(kAppKey) + QStringLiteral("\\Common"));
        reg.writeString(name, text);
    }

    QTemporaryDir dir;
};

// Secrets in memory; answers come from the event loop like the desktop keyring's.
class FakeKeyring : public PasswordKeyring {
public:
    bool available = true;
    QMap<QString, QString> secrets;
    QStringList calls;  // "read KEY", "write KEY=SECRET", "remove KEY"

    bool mayBeAvailable() const override { return available; }
    void read(const QString& key, QObject* context, ReadDone done) override
    {
        calls << QStringLiteral("read ") + key;
        const Status s = !available ? Status::Unavailable : secrets.contains(key) ? Status::Ok : Status::NotFound;
        const QString secret = secrets.value(key);
        QTimer::singleShot(0, context, [done, s, secret] { done(s, secret); });
    }
    void write(const QString& key, const QString& secret, QObject* context, Done done) override
    {
        calls << QStringLiteral("write %1=%2").arg(key, secret);
        if (available)
            secrets[key] = secret;
        const Status s = available ? Status::Ok : Status::Unavailable;
        QTimer::singleShot(0, context, [done, s] { done(s); });
    }
    void remove(const QString& key, QObject* context, Done done) override
    {
        calls << QStringLiteral("remove ") + key;
        const Status s = !available ? Status::Unavailable : secrets.remove(key) ? Status::Ok : Status::NotFound;
        QTimer::singleShot(0, context, [done, s] { done(s); });
    }
};

// A link with the real parser, store and data files, and no socket: it records what
// the frame asks of it.
class FakeLink : public FrameLink {
public:
    explicit FakeLink(const QString& workDir) : parser_(ring, store_), files_(workDir)
    {
        store_.setChinaMode(CodePage::isChinaMode());
        parser_.setTextMode(CodePage::isChinaMode(), CodePage::isGbDisplay(), CodePage::isTraditionalSystem());
        parser_.setDataFiles(&files_);
    }

    ServerParser& parser() override { return parser_; }
    MarketStore& store() override { return store_; }
    DataFiles& files() override { return files_; }
    void setServerAddress(const QString& hostPort) override { serverAddress = hostPort; }
    bool setLogin(const LoginEntries& entries, QString* error) override
    {
        logins.append(entries);
        if (!refuseLoginText.isEmpty()) {
            *error = refuseLoginText;
            return false;
        }
        return true;
    }
    void setOffline(bool on) override
    {
        offline = on;
        parser_.setOnline(!on);
    }
    bool isOffline() const override { return offline; }
    void setSaveData(bool on) override
    {
        saveData = on;
        parser_.setSaveData(on);
    }
    void connectToServer() override
    {
        ++connects;
        active = true;
        parser_.setOnline(true);
    }
    void attempt() override { ++attempts; }
    void closeConnection() override
    {
        ++closes;
        active = false;
    }
    bool isConnectionActive() const override { return active; }
    void relink() override
    {
        ++relinks;
        offline = false;
        active = false;
        parser_.setLoggedIn(false);
        emit startupSequenceRequested();
    }
    void shutdown() override { ++shutdowns; }
    void sendConditionSlot(const QByteArray& text, int slot) override { conditionSlots.append({slot, text}); }
    void sendUserBlock(const QByteArray& block) override { userBlocks.append(block); }
    void sendUserBlockEdit(const QByteArray& upload, const QByteArray& area, int offset) override
    {
        userBlocks.append(upload);
        userBlockAreas.append({offset, area});
    }
    bool sendListRequest(int number) override
    {
        listRequests.append(number);
        return true;
    }
    // The function windows' requests, as "kind:text:pageTag:tag" (a stock's key for the text).
    bool requestForStock(const STOCK_NAME& stock, int kind, int tag) override
    {
        requests.append(QStringLiteral("%1:%2:0:%3").arg(kind).arg(QString::fromLatin1(stock.key)).arg(tag));
        return true;
    }
    bool requestWithText(const QByteArray& text, int kind, int pageTag, int tag) override
    {
        requests.append(QStringLiteral("%1:%2:%3:%4").arg(kind).arg(QString::fromLatin1(text)).arg(pageTag).arg(tag));
        return true;
    }
    bool sendClearContent(int tag) override
    {
        clearContents.append(tag);
        return true;
    }
    bool saveDataOn() const override { return saveData; }
    QString workDir() const override { return files_.workDir(); }

    ReceiveRing ring;
    MarketStore store_;
    ServerParser parser_;
    DataFiles files_;

    QString serverAddress;
    QList<LoginEntries> logins;
    QString refuseLoginText;
    bool offline = false;
    bool saveData = false;
    bool active = false;
    int connects = 0;
    int attempts = 0;
    int closes = 0;
    int relinks = 0;
    int shutdowns = 0;
    QList<QPair<int, QByteArray>> conditionSlots;
    QList<QByteArray> userBlocks;
    QList<QPair<int, QByteArray>> userBlockAreas;   // offset and bytes of each block edit
    QList<int> listRequests;
    QStringList requests;
    QList<int> clearContents;
};

// The frame's commands, doing nothing (for parts tested without a frame).
class NoCommands : public FrameCommands {
public:
    void showStockInForemostWindow(const STOCK_NAME&) override {}
    void refreshForemostWindow() override {}
    void showPopupText(const QString&) override {}
    void sendConditionSlot(const QByteArray&, int) override {}
    void sendUserBlock(const QByteArray&) override {}
    void requestRelink() override {}
};

}  // namespace fixtures
