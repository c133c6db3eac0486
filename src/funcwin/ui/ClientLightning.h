#pragma once

// The lightning panel of a function window: the transaction list with its chart and
// grids, moved onto the active day, minute or tick page below the chart behind a
// splitter; the window's decision set-up of the current stock and its dialog; the data
// file of the day's trades (written while data saving is on, read in offline viewing).

#include "funcwin/PageRouting.h"
#include "funcwin/WindowSettings.h"
#include "market/DeferredWrite.h"

#include "trades/Ap_transaction.h"
#include "trades/ui/AP_DecisionSetup.h"
#include "trades/ui/LightningPanel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

class FunctionWindowHost;
class QSplitter;
class QWidget;

class ClientLightning : public QObject, public DecisionSetupHost {
    Q_OBJECT
public:
    ClientLightning(FunctionWindowHost& host, int number, funcwin::WindowSettings& settings, QWidget* window);
    ~ClientLightning() override;

    C_TRANSACTION_LIST& list() { return *m_list; }
    LightningPanel* panel() const { return m_panel; }
    TFormDecisionSetup* dialog() const { return m_dialog; }
    QSplitter* splitter(funcwin::Page page) const;

    // Puts the page's chart and the panel behind a splitter (day, minute and tick pages).
    void attachPage(funcwin::Page page, QWidget* pageWidget);
    // Whether the automatic-order notices go to the pop-up window (the settings'
    // pop-up switch).
    static bool popupNoticesOn();
    // The panel follows the active page (hidden on the others).
    void pageActivated(funcwin::Page page);
    // Settings loaded: density, show mode, panel percent.
    void applySettings();
    // A new stock: the list is emptied, titled and given the stock's set-up; an open
    // set-up dialog closes.
    void showStock(const STOCK_NAME& stock, const QString& title);
    // A type-111 payload for the window.
    void take(const QByteArray& payload);
    // Offline viewing: the stock's trade file.
    bool loadFile(const STOCK_NAME& stock);
    // Opens the set-up dialog for the current stock.
    void openDialog(const QString& title);

    // ---- DecisionSetupHost ----
    DECITION_SETUP& decisionRecord() override { return m_record; }
    QByteArray runDecision(int module) override;
    std::shared_ptr<const trades::EngineTape> decisionTape() override { return m_list->tape(); }
    bool saveDecisionSetup() override;
    void reloadDecisionSetup() override;
    void decisionBeep() override;

    static QString tradeFilePath(const QString& workDir, const QByteArray& key);

signals:
    void wizardRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanel();
    void heightCommand(int which);
    void writeFile();
    void notice(const QString& text);

    FunctionWindowHost& m_host;
    int m_number;
    funcwin::WindowSettings& m_settings;
    QWidget* m_window;
    std::unique_ptr<C_TRANSACTION_LIST> m_list;
    QPointer<LightningPanel> m_panel;
    QPointer<TFormDecisionSetup> m_dialog;
    DECITION_SETUP m_record;
    std::array<QSplitter*, funcwin::kPageCount> m_splitters{};
    funcwin::Page m_page = funcwin::Page::Quote;
    // The trade file: at most once every few seconds while trades keep coming.
    DeferredWrite m_save{[this] {
        writeFile();
        return true;
    }};
};
