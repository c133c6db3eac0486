#pragma once

// The quote page (F2, Esc): the quote table of the window's list. It asks for the rows
// it shows (again when more rows come into view or the top row moves); a chosen row
// opens on the tick page. Its window list file is written at close while saving and
// read in offline viewing.

#include "funcwin/ui/WindowPage.h"

#include <memory>

class C_QUOTE;
class QuoteGrid;

class QuotePage : public WindowPage {
public:
    explicit QuotePage(PageHost& host);
    ~QuotePage() override;

    C_QUOTE& table() const { return *m_quote; }
    QuoteGrid* grid() const { return m_grid; }
    // Asks for the visible rows when more of them show than were asked for.
    void requestIfGrew();

    QWidget* widget() const override { return m_widget; }
    std::vector<funcwin::Receiver> receivers() const override;
    void take(funcwin::Receiver receiver, const QByteArray& payload) override;
    // The codes of the rows in view.
    QByteArray requestText() const override;
    void activated() override;
    void refresh() override;
    QWidget* focusTarget() const override;
    QWidget* keyTarget() const override { return focusTarget(); }
    QList<QObject*> keySources() const override;
    void settingsLoaded() override;
    void saveFiles() override;

private:
    void rowActivated(int row);
    void topChanged();

    std::unique_ptr<C_QUOTE> m_quote;
    QWidget* m_widget = nullptr;
    QuoteGrid* m_grid = nullptr;
};
