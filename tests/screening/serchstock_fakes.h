#pragma once

// Answers for the screening dialog's questions, day menu and number prompt, taken from
// queues; what the dialog told and asked is kept.

#include "screening/ui/AP_SerchStock.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <optional>

struct Answers {
    std::deque<bool> asks;
    std::deque<std::optional<int>> days;
    std::deque<std::optional<QString>> numbers;
    QStringList told;       // "caption|text"
    QStringList asked;
    int errors = 0;
    // Runs once inside the next prompt, while its event loop would be running.
    std::function<void()> duringPrompt;
    void runDuringPrompt()
    {
        if (duringPrompt)
            std::exchange(duringPrompt, {})();
    }
};

class FakePrompts : public screening::SerchStockPrompts {
public:
    explicit FakePrompts(Answers& a) : m_a(a) {}
    bool ask(QWidget*, const QString& caption, const QString& text, bool) override
    {
        m_a.runDuringPrompt();
        m_a.asked.append(caption + '|' + text);
        if (m_a.asks.empty())
            return false;
        const bool yes = m_a.asks.front();
        m_a.asks.pop_front();
        return yes;
    }
    void tell(QWidget*, const QString& caption, const QString& text, bool error) override
    {
        m_a.told.append(caption + '|' + text);
        m_a.errors += error ? 1 : 0;
    }
    std::optional<QString> number(QWidget*, const QString&, const QString&, const QString&) override
    {
        m_a.runDuringPrompt();
        if (m_a.numbers.empty())
            return std::nullopt;
        auto n = m_a.numbers.front();
        m_a.numbers.pop_front();
        return n;
    }
    std::optional<int> day(QWidget*, const QPoint&) override
    {
        m_a.runDuringPrompt();
        if (m_a.days.empty())
            return std::nullopt;
        auto d = m_a.days.front();
        m_a.days.pop_front();
        return d;
    }

private:
    Answers& m_a;
};

