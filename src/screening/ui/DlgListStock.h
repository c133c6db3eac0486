#pragma once

// The industry ranking dialog "List Stock" (`TDlgListStock`): the general and the
// detailed industry groups in two grids, ranked by the share of their stocks that
// stand in the reference buy ("漲幅排名") or sell ("跌幅排名") list. Each pressed
// button takes a coloured slot; the bar cells of column 2 show one strip per slot and
// the colour bar beside the tool bar marks which button holds which colour. A
// double-click (or Enter) on a group hands its class tag on (`classChosen`), which
// lists the group's stocks in the active function window. The work is done by
// screening::IndustryRanking; this form shows it.

#include "screening/IndustryRanking.h"

#include <QDialog>

#include <array>
#include <functional>

class MarketStore;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace screening {

class IndustryGridModel;

class TDlgListStock : public QDialog {
    Q_OBJECT
public:
    explicit TDlgListStock(const MarketStore& store, QWidget* parent = nullptr);
    ~TDlgListStock() override;

    // Busy cursor, the grids prepared and sized, the dialog at the bottom-right corner
    // of the work area, shown in front.
    void showDialog();
    // The reference lists changed: while shown with a button down the ranking follows.
    void referenceListsChanged();
    // The information sound of a ranking click (tests count it).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    const IndustryRanking& ranking() const { return m_ranking; }
    QTableView* grid(IndustryRanking::Grid grid) const { return m_grids[grid]; }
    QToolButton* button(int button) const { return m_buttons[size_t(button)]; }
    QWidget* colourBar() const { return m_bar; }
    QWidget* toolBar() const { return m_toolBar; }
    QPushButton* okButton() const { return m_ok; }

signals:
    // The class tag of the group chosen by a double-click or Enter.
    void classChosen(int tag);

private:
    void buttonClicked(int button, bool down);
    void chooseGroup(IndustryRanking::Grid grid, int row);
    void refreshGrids(bool selectFirst);
    void sizeGrids();
    void placeAtCorner();

    const MarketStore& m_store;
    IndustryRanking m_ranking;
    std::function<void()> m_beep;
    std::array<IndustryGridModel*, IndustryRanking::kGrids> m_models{};
    std::array<QTableView*, IndustryRanking::kGrids> m_grids{};
    std::array<QLabel*, IndustryRanking::kGrids> m_labels{};
    std::array<QToolButton*, IndustryRanking::kButtons> m_buttons{};
    QWidget* m_toolBar = nullptr;
    QWidget* m_bar = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace screening
