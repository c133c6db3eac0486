#pragma once

// Shared pieces of the function-window tests: the application object, a settings
// store in a temporary folder, the mode flags, a small stock directory, and a host
// that stands for the main frame and records what the window asks of it.

#include "frame/FunctionWindowHost.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "link/ServerParser.h"
#include "market/MarketStore.h"

#include "widget_application.h"

#include <QApplication>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace fixtures {

inline void ensureApplication()
{
    ensureWidgetApplication("funcwin_test");
}

inline void setMode(bool china)
{
    CodePage::init(china ? QStringList{} : QStringList{QStringLiteral("TAIWAN")},
                   QLocale(QLocale::Chinese, china ? QLocale::SimplifiedHanScript : QLocale::TraditionalHanScript,
                           china ? QLocale::China : QLocale::Taiwan));
}

// A directory of `count` China-mode shares (kind 1, codes 600000, 600001, ...).
inline void loadSmallDirectory(MarketStore& store, int count = 40)
{
    QByteArray records;
    for (int i = 0; i < count; ++i)
        records += "1,0,0,2," + QByteArray::number(600000 + i) + ",Stock" + QByteArray::number(i) + '\x01';
    const QByteArray payload = QByteArray::number(count) + ",1,0," + records;
    store.loadDirectoryPart(237, payload);
}

class FuncwinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        C_REGISTER::setStoreDir(dir.path());
        setMode(true);
    }
    void TearDown() override { setMode(true); }

    QTemporaryDir dir;
};

// The main frame as the window sees it.
class FakeHost : public FunctionWindowHost {
public:
    struct Sent {
        int kind;
        bool forStock;
        QByteArray text;   // the request text, or the stock's key
        int pageTag;
        int tag;
    };

    explicit FakeHost(const QString& workDir) : work(workDir) { store_.setChinaMode(CodePage::isChinaMode()); }

    MarketStore& store() override { return store_; }
    bool isOffline() const override { return offline; }
    void addFunctionWindow(FunctionWindowSink* sink) override { sinks.append(sink); }
    void removeFunctionWindow(FunctionWindowSink* sink) override { sinks.removeAll(sink); }
    bool requestForStock(const STOCK_NAME& stock, int kind, int tag) override
    {
        sent.append({kind, true, QByteArray(stock.key, qsizetype(strnlen(stock.key, sizeof stock.key))), 0, tag});
        return true;
    }
    bool requestWithText(const QByteArray& text, int kind, int pageTag, int tag) override
    {
        sent.append({kind, false, text, pageTag, tag});
        return true;
    }
    bool sendClearContent(int tag) override
    {
        clearContents.append(tag);
        return true;
    }
    QByteArray webAddress(const QByteArray& name) override { return addresses.value(name); }
    QByteArray loginName() const override { return login; }
    bool isLoggedIn() const override { return loggedIn; }
    std::vector<PageServiceEntry> pageServiceEntries() const override { return services; }
    bool saveDataOn() const override { return saveData; }
    QString workDir() const override { return work; }

    // Server data for every registered window, as the parser forwards it.
    void deliver(WindowData channel, int kind, const QByteArray& payload)
    {
        const QList<FunctionWindowSink*> copy = sinks;
        for (FunctionWindowSink* s : copy)
            if (sinks.contains(s))
                s->onServerData(channel, kind, payload);
    }
    QList<int> sentKinds() const
    {
        QList<int> out;
        for (const Sent& s : sent)
            out.append(s.kind);
        return out;
    }

    MarketStore store_;
    QString work;
    bool offline = false;
    bool saveData = false;
    QList<FunctionWindowSink*> sinks;
    QList<Sent> sent;
    QList<int> clearContents;
    QHash<QByteArray, QByteArray> addresses;
    QByteArray login = "demo";
    bool loggedIn = false;
    std::vector<PageServiceEntry> services;
};

}  // namespace fixtures
