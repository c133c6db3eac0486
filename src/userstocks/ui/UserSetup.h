#pragma once

// The settings dialog "設置": chart colours, quote columns, other switches with the
// data folder, and the decision alert stocks. The first three are local settings
// (UserSettings, ChartColours); the alert table belongs to the server-kept user block
// and goes back to the server on OK (alertTableConfirmed).

#include "userstocks/AlertTable.h"
#include "userstocks/UserSettings.h"

#include "charts/ChartColours.h"
#include "market/MarketStore.h"

#include <QDialog>

#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QTableWidget;
class QTabWidget;
class TDlgUserSelectStock;

class TUserSetup : public QDialog {
    Q_OBJECT
public:
    enum Page { ColourPage, QuotePage, OtherPage, AlertPage };

    TUserSetup(const MarketStore& store, TDlgUserSelectStock* picker, QWidget* parent = nullptr);

    // Opens on `page` (modal, returns at once) with the current alert table; `add` is a
    // stock to put into the next free row.
    void openOn(Page page, const userstocks::AlertTable& table, std::optional<STOCK_NAME> add = std::nullopt);
    // The data folder in use (shown on the other page); by default the configured one.
    void setWorkDirSource(std::function<QString()> source) { m_workDirSource = std::move(source); }

    // ---- steps of the alert page (tests call them) ----
    void selectRow(int row);
    void stockChosen(const STOCK_NAME& stock);
    void removeSelected();
    void setBitBox(int bit, bool on);
    void priceTyped(bool upper, const QString& text);
    void setWorkColour(int item, const QColor& colour);
    void applyColours();
    void defaults();

    const userstocks::AlertTable& table() const { return m_table; }
    const ChartColours& workColours() const { return m_work; }
    QTabWidget* pages() const { return m_pages; }
    QTableWidget* alertList() const { return m_alertList; }
    QTableWidget* quoteGrid() const { return m_quoteGrid; }
    QCheckBox* bitBox(int bit) const { return m_bits[size_t(bit)]; }
    QLineEdit* priceField(bool upper) const { return upper ? m_upper : m_lower; }
    QLineEdit* workDirField() const { return m_workDir; }
    QCheckBox* switchBox(int index) const { return m_switches[size_t(index)]; }

    static QColor colourOf(const ChartColours& c, int item);
    static void setColourOf(ChartColours& c, int item, const QColor& colour);

signals:
    // Apply, OK, Cancel: every window redraws with the current settings.
    void settingsApplied();
    // OK: the compacted alert table, to be kept and sent.
    void alertTableConfirmed(const userstocks::AlertTable& table);
    // OK: the data folder changed (it exists and "NewWorkDir" holds it); the files of
    // the data link and of the open windows go there from now on.
    void workDirChanged(const QString& dir);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildColourPage();
    QWidget* buildQuotePage();
    QWidget* buildOtherPage();
    QWidget* buildAlertPage();
    void fillQuoteGrid(const QuoteColumnMap& map);
    void fillAlertList();
    void showRowText(int row);
    void showRecord();
    void openPicker(const QString& firstChar, bool searchOnShow);
    void ask(const QString& caption, const QString& text, std::function<void()> yes);
    void warn(const QString& caption, const QString& text);
    void checkBoxFocused(int bit);
    bool applyWorkDir();
    int currentRow() const;

    const MarketStore& m_store;
    TDlgUserSelectStock* m_picker;
    QTabWidget* m_pages = nullptr;
    // colours
    ChartColours m_work;
    ChartColours m_cancelCopy;
    QListWidget* m_colourItems = nullptr;
    // quotes
    QTableWidget* m_quoteGrid = nullptr;
    QListWidget* m_quoteItems = nullptr;
    // other
    QLineEdit* m_workDir = nullptr;
    QLabel* m_workDirNow = nullptr;
    QString m_workDirShown;
    std::function<QString()> m_workDirSource;
    std::array<QCheckBox*, 4> m_switches{};
    // alerts
    userstocks::AlertTable m_table;
    userstocks::AlertTable m_tableCopy;
    QWidget* m_alertPage = nullptr;
    QTableWidget* m_alertList = nullptr;
    std::array<QCheckBox*, userstocks::kAlertBitCount> m_bits{};
    QLineEdit* m_upper = nullptr;
    QLineEdit* m_lower = nullptr;
    bool m_filling = false;
    // The notice on show, so that one click does not raise it twice.
    QPointer<QMessageBox> m_notice;
};
