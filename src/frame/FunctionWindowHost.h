#pragma once

// What a function window needs of the main frame: the market store, the server
// data of its pages (it registers as a sink), the request operations, the closing
// notice to the server, where and whether data files are written, and the quote
// display choices its windows share. The main frame's link implements it; tests
// give a fake.

#include "frame/ListSource.h"
#include "frame/QuoteDisplayOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class FunctionWindowSink;
class MarketStore;
struct STOCK_NAME;

class FunctionWindowHost {
public:
    virtual ~FunctionWindowHost() = default;

    virtual MarketStore& store() = 0;
    virtual bool isOffline() const = 0;

    // Forwarded payloads for every registered window.
    virtual void addFunctionWindow(FunctionWindowSink* sink) = 0;
    virtual void removeFunctionWindow(FunctionWindowSink* sink) = 0;

    // Request kinds 0, 3, 4 and 9 for a stock; the text requests of kinds 0..5, 9, 11,
    // 13 and 15 (pageTag: the minute count of a minute page). False when nothing was sent.
    virtual bool requestForStock(const STOCK_NAME& stock, int kind, int tag) = 0;
    virtual bool requestWithText(const QByteArray& text, int kind, int pageTag, int tag) = 0;
    // "ClearContent" for a closing window.
    virtual bool sendClearContent(int tag) = 0;

    // A web address the server supplied by its name ("QV_HELPCOMMON"); empty when none.
    virtual QByteArray webAddress(const QByteArray& name)
    {
        Q_UNUSED(name);
        return {};
    }

    // The login name as typed in the login dialog (the mode's code page) and whether
    // the server has accepted the login.
    virtual QByteArray loginName() const { return {}; }
    virtual bool isLoggedIn() const { return false; }
    // The page-service entries of the server settings, in order: caption (server
    // bytes) and address.
    struct PageServiceEntry {
        QByteArray caption;
        QByteArray address;
    };
    virtual std::vector<PageServiceEntry> pageServiceEntries() const { return {}; }

    // The save-data option and the work directory of the data files.
    virtual bool saveDataOn() const = 0;
    virtual QString workDir() const = 0;

    // The percent display and the column map of every quote table of this frame.
    QuoteDisplayOptions& quoteDisplay() { return m_quoteDisplay; }

    // The lists of the frame's ranking and list windows (ListSource RankingPlus,
    // RankingMinus, WindowList) for the list commands; nullptr for an unknown source.
    // The frame that owns those windows sets it.
    using WindowLists = std::function<const std::vector<STOCK_NAME>*(funcwin::ListSource)>;
    void setWindowLists(WindowLists lists) { m_windowLists = std::move(lists); }
    const WindowLists& windowLists() const { return m_windowLists; }
    // A text for the frame's pop-up message window (a class list without stocks).
    using PopupText = std::function<void(const QString&)>;
    void setPopupText(PopupText popup) { m_popupText = std::move(popup); }
    void showPopupText(const QString& text) const
    {
        if (m_popupText)
            m_popupText(text);
    }

private:
    QuoteDisplayOptions m_quoteDisplay;
    WindowLists m_windowLists;
    PopupText m_popupText;
};
