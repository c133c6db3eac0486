#include "mainframe/MainAP.h"

#include "foundation/CodePage.h"

#include <QMdiArea>

TFormMainAP::TFormMainAP(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMainAP"));
    setMinimumSize(600, 390);
    resize(1024, 700);
    setWindowTitle(programTitle());
    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(QColor(0x20, 0x24, 0x2b));
    setCentralWidget(m_mdi);
}

QString TFormMainAP::programTitle() {
    return CodePage::text("Velonquist 智能決策系統", "Velonquist 智能决策系统");
}
