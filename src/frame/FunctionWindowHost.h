#pragma once

// What a function window needs of the main frame: the market store, the server
// data of its pages (it registers as a sink), the request operations, the closing
// notice to the server, where and whether data files are written, and the quote
// display choices its windows share. The main frame's link implements it; tests
// give a fake.

#include "frame/QuoteDisplayOptions.h"

#include <QByteArray>
#include <QString>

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

    // The save-data option and the work directory of the data files.
    virtual bool saveDataOn() const = 0;
    virtual QString workDir() const = 0;

    // The percent display and the column map of every quote table of this frame.
    QuoteDisplayOptions& quoteDisplay() { return m_quoteDisplay; }

private:
    QuoteDisplayOptions m_quoteDisplay;
};
