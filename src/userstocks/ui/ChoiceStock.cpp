/*
 * Puts one stock into a chosen slot of a chosen user group. The calls must run in order: prepare()
 * finds the stock and, when a group of the store already holds it, asks first; the caller then
 * calls openWith(), which works on copies of the groups. On OK, done() writes the stock into the
 * selected slot of a copy of that group and hands it to the store callback. m_lastGroup keeps the
 * last group used, so the next opening starts on it.
 */
#include "userstocks/ui/ChoiceStock.h"

#include "userstocks/StockSearch.h"
#include "userstocks/ui/DialogBoxes.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using userstocks::tx;

TOKBottomDlgChoiceStock::TOKBottomDlgChoiceStock(const MarketStore& store, QWidget* parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("OKBottomDlgChoiceStock"));
    setWindowTitle(tx("自選股快速管理", "自选股快速管理"));
    auto* label = new QLabel(tx("請先選擇項目：", "请先选择板块："), this);
    m_groupsBox = new QComboBox(this);
    m_groupsBox->setObjectName(QStringLiteral("GroupChoice"));
    m_groupsBox->setAccessibleName(label->text());
    label->setBuddy(m_groupsBox);
    auto* choice = new QLabel(tx("請選擇，更換或加入的位置", "请选择，更换或加入的位置"), this);
    m_positions = new QListWidget(this);
    m_positions->setObjectName(QStringLiteral("PositionChoice"));
    m_positions->setAccessibleName(choice->text());
    m_positions->setFlow(QListView::TopToBottom);
    m_positions->setWrapping(true);
    m_positions->setResizeMode(QListView::Adjust);
    // With top-to-bottom flow and wrapping, the slots fill a column of 20-pixel rows and then
    // continue in the next column. The minimum size leaves room for two 220-pixel columns of ten
    // rows plus margins.
    m_positions->setGridSize(QSize(220, 20));
    m_positions->setMinimumSize(2 * 220 + 24, 10 * 20 + 30);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(tx("確認 &Y", "确认 &Y"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    box->addButton(tx("放棄 &C", "放弃 &C"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_groupsBox);
    layout->addWidget(choice);
    layout->addWidget(m_positions, 1);
    layout->addWidget(box);
    resize(480, 300);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The combo box reports index -1 when it is emptied, which has no group to show.
    connect(m_groupsBox, &QComboBox::currentIndexChanged, this, [this](int g) {
        if (g >= 0)
            showGroup(g);
    });
}

void TOKBottomDlgChoiceStock::prepare(const QByteArray& key, std::function<void(bool)> ready)
{
    // The lambda takes key and ready by value because it may run later, from the Yes of the
    // question, after prepare() has returned. It fills m_entry and the caption from the store's
    // directory entry; an empty or unknown key gives ready(false).
    auto lookUp = [this, key, ready] {
        const STOCK_NAME* s = key.isEmpty() ? nullptr : m_store.findExactKey(key.constData());
        if (!s) {
            ready(false);
            return;
        }
        m_entry = *s;
        const bool gb = CodePage::isChinaMode() || CodePage::isGbDisplay();
        setWindowTitle(tx("自選股快速管理", "自选股快速管理") +
                       tx("，加入股票代號為 (%1)%2 %3", "，加入股票代号为 (%1)%2 %3")
                           .arg(userstocks::marketLabel(m_entry, m_store.chinaMode(), gb),
                                QString::fromLatin1(userstocks::displayCode(m_entry, m_store.chinaMode())),
                                CodePage::toDisplay(fixedFieldView(m_entry.name))));
        ready(true);
    };
    // Only the store's own groups are checked. The first group that holds the key asks the
    // question and ends the loop; lookUp then runs on Yes only, and No answers ready(false).
    for (int g = 0; g < kUserGroupCount; ++g)
        for (const STOCK_NAME& s : m_store.userGroup(g).stocks)
            if (!key.isEmpty() && fixedFieldView(s.key) == key) {
                userstocks::askYesNo(parentWidget(), QStringLiteral("Question"),
                                     tx("您所選的股名已在 '%1' 項目內,是否還是要增加?", "您所选的股名已在 '%1' 项目内,是否还是要增加?")
                                         .arg(CodePage::toDisplay(fixedFieldView(m_store.userGroup(g).name))),
                                     "QuickAddQuestion", lookUp, [ready] { ready(false); });
                return;
            }
    lookUp();
}

void TOKBottomDlgChoiceStock::openWith(const Groups& groups, Store storeGroup)
{
    m_groups = groups;
    m_storeGroup = std::move(storeGroup);
    {
        // Blocked so that filling the box and setting its index do not call showGroup() for each
        // change; the group is shown once, after the block ends.
        const QSignalBlocker block(m_groupsBox);
        m_groupsBox->clear();
        for (int g = 0; g < kUserGroupCount; ++g)
            m_groupsBox->addItem(userstocks::groupCaption(m_groups[size_t(g)], g));
        m_groupsBox->setCurrentIndex(m_lastGroup);
    }
    showGroup(m_lastGroup);
    // open() is window-modal and returns at once; the result arrives through done().
    QDialog::open();
}

void TOKBottomDlgChoiceStock::showGroup(int group)
{
    m_positions->clear();
    const bool gb = CodePage::isChinaMode() || CodePage::isGbDisplay();
    // A slot that is empty (or holds a "-" key) is shown by its 1-based number, for example slot 0
    // as "--- 1---".
    for (int s = 0; s < kUserGroupSlots; ++s) {
        const STOCK_NAME& e = m_groups[size_t(group)].stocks[s];
        m_positions->addItem(userstocks::isFilledSlot(e) ? userstocks::stockRowText(e, m_store.chinaMode(), gb)
                                           : QString::asprintf("---%2d---", s + 1));
    }
}

void TOKBottomDlgChoiceStock::done(int result)
{
    if (result == QDialog::Accepted) {
        const int group = m_groupsBox->currentIndex();
        const int slot = m_positions->currentRow();
        // Without a group and a slot, an information box is shown and the dialog closes as
        // rejected; nothing is stored.
        if (group < 0 || slot < 0) {
            userstocks::showBox(parentWidget(), QMessageBox::Information, tx("訊息", "信息"),
                                tx("您未選擇取代位置, !!! 請重新選擇一遍 !!!", "您未选择取代位置, !!! 请重新选择一遍 !!!"),
                                "NoPositionBox");
            QDialog::done(QDialog::Rejected);
            return;
        }
        m_lastGroup = group;
        // m_groups itself is left as it was; only the copy with the new entry goes to the
        // callback, and whatever that slot held is replaced.
        USER_GROUP g = m_groups[size_t(group)];
        g.stocks[slot] = m_entry;
        if (m_storeGroup)
            m_storeGroup(group, g);
    }
    QDialog::done(result);
}
