#pragma once

// The trading record page (F8): the back-test record of the current stock over its
// daily bars. Written while saving online, read in offline viewing.

#include "funcwin/ui/WindowPage.h"

#include <memory>

class C_K_TRADING;
class TradingPage;

class TradingRecordPage : public WindowPage {
public:
    explicit TradingRecordPage(PageHost& host);
    ~TradingRecordPage() override;
    void dataSavingChanged() override;

    C_K_TRADING& record() const { return *m_trading; }
    TradingPage* page() const { return m_page; }

    QWidget* widget() const override;
    std::vector<funcwin::Receiver> receivers() const override;
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    void stockRequested() override;
    void activated() override;
    void refresh() override;
    QWidget* focusTarget() const override;
    QWidget* stockFocus() const override { return focusTarget(); }
    QList<QObject*> keySources() const override;
    bool stepsThroughList() const override { return true; }

private:
    std::unique_ptr<C_K_TRADING> m_trading;
    TradingPage* m_page = nullptr;
};
