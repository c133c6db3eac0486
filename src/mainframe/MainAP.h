#pragma once

#include <QMainWindow>

class QMdiArea;

// The main frame: an MDI frame that will hold the function windows, the status bars
// and the trend panel.
class TFormMainAP : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMainAP(QWidget* parent = nullptr);

    // The program title in the form of the active mode.
    static QString programTitle();

    QMdiArea* mdiArea() const { return m_mdi; }

private:
    QMdiArea* m_mdi = nullptr;
};
