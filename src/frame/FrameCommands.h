#pragma once

// What any window may ask of the main frame. The frame implements it; list and
// ranking windows, pop-ups and dialogs call it instead of reaching into the frame.

#include <QByteArray>
#include <QString>

struct STOCK_NAME;

class FrameCommands {
public:
    virtual ~FrameCommands() = default;

    // The foremost function window shows `stock`.
    virtual void showStockInForemostWindow(const STOCK_NAME& stock) = 0;
    // The foremost function window lays out and redraws its active page.
    virtual void refreshForemostWindow() = 0;
    // One more text for the pop-up message window.
    virtual void showPopupText(const QString& text) = 0;
    // Saves condition slot `slot` on the server.
    virtual void sendConditionSlot(const QByteArray& condition, int slot) = 0;
    // Uploads the user block (alert table and settings).
    virtual void sendUserBlock(const QByteArray& block) = 0;
    // Drops the connection and shows the login dialog again.
    virtual void requestRelink() = 0;
};
