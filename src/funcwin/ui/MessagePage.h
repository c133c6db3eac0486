#pragma once

// The stock message page (F6): the server's messages on the current stock, in the
// window's chart font size. Written while saving online, read in offline viewing.

#include "funcwin/ui/WindowPage.h"

#include <memory>

class C_STOCK_MSG;
class ChartView;

class MessagePage : public WindowPage {
public:
    explicit MessagePage(PageHost& host);
    ~MessagePage() override;
    void dataSavingChanged() override;

    C_STOCK_MSG& message() const { return *m_message; }
    ChartView* view() const { return m_view; }

    QWidget* widget() const override { return m_widget; }
    std::vector<funcwin::Receiver> receivers() const override { return {funcwin::Receiver::MessagePanel}; }
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    void activated() override;
    void refresh() override;
    QList<QObject*> keySources() const override;
    bool stepsThroughList() const override { return true; }
    void layOut(int formFontSize) override;

private:
    QWidget* m_widget = nullptr;
    std::unique_ptr<C_STOCK_MSG> m_message;
    ChartView* m_view = nullptr;
};
