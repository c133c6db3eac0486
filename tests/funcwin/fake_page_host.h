#pragma once

// A function window as its pages see it: records what a page asks of the window (page
// changes, keys, display options, messages, requests) and stands on a FakeHost frame.
// A page built on it needs no window and no server.

#include "funcwin_fixtures.h"

#include "frame/QueuedStep.h"
#include "funcwin/ui/ClientLightning.h"
#include "funcwin/ui/WindowPage.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <memory>

namespace fixtures {

// Deletes a page, then its widget (the window's tab row holds the widgets of its pages
// and deletes them after the pages).
struct PageDeleter {
    void operator()(WindowPage* page) const
    {
        QWidget* w = page->widget();
        delete page;
        delete w;
    }
};
template <class P>
using PagePtr = std::unique_ptr<P, PageDeleter>;

class FakePageHost : public PageHost {
public:
    explicit FakePageHost(FakeHost& frameHost) : m_frame(frameHost), lightning(frameHost, 1, settings, &widget) {}

    // A page on this host; its widget belongs to the host widget, as the window's tab
    // row would hold it.
    template <class P, class... Args>
    PagePtr<P> make(Args&&... args)
    {
        PagePtr<P> page(new P(*this, std::forward<Args>(args)...));
        page->windowReady();
        page->widget()->setParent(&widget);
        page->widget()->resize(600, 400);
        return page;
    }
    // Shows the host widget with `page` on it.
    void show(WindowPage& page)
    {
        widget.resize(600, 400);
        widget.show();
        page.widget()->show();
        active = page.key();
    }
    void setStock(const STOCK_NAME& s) { current = s; }

    FunctionWindowHost& frame() const override { return m_frame; }
    int windowNumber() const override { return 1; }
    funcwin::WindowSettings& pageSettings() override { return settings; }
    const STOCK_NAME& currentStock() const override { return current; }
    bool hasCurrentStock() const override { return current.key[0] != 0; }
    funcwin::Page activePage() const override { return active; }
    bool isClosing() const override { return closing; }
    QWidget* hostWidget() override { return &widget; }
    void runLater(std::function<void()> step) override { queueStep(&widget, closing, std::move(step)); }
    void showMessage(const QString& text) override { messages.append(text); }
    void focusPageControl() override { ++pageControlFocus; }
    bool isPageEnabled(funcwin::Page page) const override { return shown.value(int(page), true); }
    void setPageShown(funcwin::Page page, bool on) override { shown[int(page)] = on; }
    void pageCaptionsChanged() override { ++captionChanges; }
    void switchToPage(funcwin::Page page, bool force) override
    {
        switches.append({page, force});
        active = page;
    }
    void pageControlKey(int key) override { keys.append(key); }
    void forwardEvent(QWidget* target, QEvent* event) override
    {
        ++forwarded;
        QCoreApplication::sendEvent(target, event);
    }
    void displayOptionCommand(const QString& name, bool on) override { options.append({name, on}); }
    void setEnergyMode(int mode) override { energyModes.append(mode); }
    void setBarTrendMode(int mode) override { barTrendModes.append(mode); }
    void chooseStock(const STOCK_NAME& stock) override
    {
        current = stock;
        chosen.append(QByteArray(stock.key));
    }
    void setCurrentStock(const STOCK_NAME& stock) override { current = stock; }
    void requestForActivePage(const QByteArray& text, bool force) override { requests.append({text, force}); }
    bool requestPending() const override { return pending; }
    ClientLightning& chartLightning() override { return lightning; }
    QString lightningTitle() const override { return QStringLiteral("title"); }

    struct Switch {
        funcwin::Page page;
        bool force;
    };
    struct Request {
        QByteArray text;
        bool force;
    };
    struct Option {
        QString name;
        bool on;
    };

    funcwin::WindowSettings settings;
    STOCK_NAME current{};
    funcwin::Page active = funcwin::Page::Quote;
    bool closing = false;
    bool pending = true;
    QWidget widget;
    QStringList messages;
    int pageControlFocus = 0;
    QHash<int, bool> shown;
    int captionChanges = 0;
    QList<Switch> switches;
    QList<int> keys;
    int forwarded = 0;
    QList<Option> options;
    QList<int> energyModes;
    QList<int> barTrendModes;
    QList<QByteArray> chosen;
    QList<Request> requests;

private:
    FakeHost& m_frame;

public:
    ClientLightning lightning;
};

// A page test: a frame with the small directory, and the fake window on it.
class PageTest : public FuncwinTest {
protected:
    void SetUp() override
    {
        FuncwinTest::SetUp();
        ASSERT_TRUE(work.isValid());
        frame = std::make_unique<FakeHost>(work.path());
        loadSmallDirectory(frame->store_);
        host = std::make_unique<FakePageHost>(*frame);
    }
    void TearDown() override
    {
        host.reset();
        frame.reset();
        FuncwinTest::TearDown();
    }
    const STOCK_NAME& stock(int i) const { return frame->store_.entries()[i]; }
    QByteArray key(int i) const { return QByteArray(stock(i).key); }

    QTemporaryDir work;
    std::unique_ptr<FakeHost> frame;
    std::unique_ptr<FakePageHost> host;
};

}  // namespace fixtures
