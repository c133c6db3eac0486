/*
 * A non-modal dialog edits the host's DECITION_SETUP record in place and runs the decision engine
 * over it. Each control writes its field straight into m_host.decisionRecord(), and most of them
 * then call singleRun, which runs the engine for the slider's module and shows its profit and
 * trade count. m_loading mutes those handlers while loadControls copies the record into the
 * controls, and m_picking mutes reruns while a grid cell is applied. Batch runs go through
 * m_batch; each result lands in m_table and the grid, and when the batch ends the record saved in
 * m_batchCopy is put back. reset cancels any batch, keeps the record as m_opening for Restore and
 * clears the grid.
 */
#include "trades/ui/AP_DecisionSetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace trades;

namespace {

// One title per grid column in each of the two spellings, chosen by m_china. Indices follow the
// kFirstResultColumn..kSumColumn layout.
const char* const kColumnTitlesBig5[kGridColumns] = {"排名", "模組", " 當前獲利  ", " 不擺蕩", " 擺蕩9", " 擺蕩8", " 擺蕩7",
                                                     " 擺蕩6", " 擺蕩5", " 擺蕩4", " 擺蕩3", " 擺蕩2", " 擺蕩1", "獲利總合"};
const char* const kColumnTitlesGb[kGridColumns] = {"排名", "模组", " 当前获利  ", " 不摆荡", " 摆荡9", " 摆荡8", " 摆荡7",
                                                   " 摆荡6", " 摆荡5", " 摆荡4", " 摆荡3", " 摆荡2", " 摆荡1", "获利总合"};

// The sampling intervals of the list: every trade, 1..10, 15..60 by 5, 90, 120 seconds.
QList<int> samplingItems()
{
    // 0 stands for sampling every trade. The list holds 1 + 10 + 10 + 2 = 23 items.
    QList<int> v{0};
    for (int s = 1; s <= 10; ++s)
        v << s;
    for (int s = 15; s <= 60; s += 5)
        v << s;
    v << 90 << 120;
    return v;
}

}  // namespace

// ---- gauge -------------------------------------------------------------------------------

GaugeWidget::GaugeWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Profit vision"));
}

void GaugeWidget::setPercent(int percent)
{
    // The value is clamped to 0..100 and a repaint is scheduled.
    m_percent = std::clamp(percent, 0, 100);
    update();
}

void GaugeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The bar takes the left half of the widget with 6 px margins. For example, height 206 gives
    // top 6, bottom 200 and h 194, so 50% fills 97 px upward from the bottom.
    const int w = width() / 2, top = 6, bottom = height() - 6, h = bottom - top;
    const QRect bar(4, top, w - 8, h);
    p.fillRect(QRect(bar.left(), bottom - h * m_percent / 100, bar.width(), h * m_percent / 100), Qt::yellow);
    p.setPen(Qt::gray);
    p.drawRect(bar);
    // Ticks are drawn every 5%, longer at multiples of 10, with numbers only at 0, 40 and 70.
    for (int k = 0; k <= 100; k += 5) {
        const int y = bottom - h * k / 100;
        p.drawLine(bar.right() + 1, y, bar.right() + (k % 10 == 0 ? 8 : 4), y);
        if (k == 0 || k == 40 || k == 70)
            p.drawText(bar.right() + 10, y + 4, QString::number(k));
    }
}

// ---- dialog ------------------------------------------------------------------------------

TFormDecisionSetup::TFormDecisionSetup(DecisionSetupHost& host, bool chinaMode, QWidget* parent)
    : QDialog(parent), m_host(host), m_china(chinaMode)
{
    setObjectName(QStringLiteral("FormDecisionSetup"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Non-modal and kept on top, so the main window stays usable while the dialog is open.
    setModal(false);
    auto* top = new QVBoxLayout(this);

    m_grid = new QTableWidget(kModuleCount, kGridColumns, this);
    m_grid->setObjectName(QStringLiteral("ProfitGrid"));
    m_grid->setAccessibleName(tx("獲利排名", "获利排名"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    QFont gf = font();
    gf.setPointSize(9);
    m_grid->setFont(gf);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(gf).height() + 2);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    // A header click re-sorts the result table by that column, redraws the grid, puts the current
    // cell on the top row of the sort column and recomputes the best values and gauge.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_table.sortBy(column);
        fillGrid();
        m_grid->setCurrentCell(0, m_table.sortColumn());
        computeBest();
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { pick(r, c); });
    top->addWidget(m_grid, 1);

    auto* groups = new QHBoxLayout;
    // Sensitivity, sampling, swing, automatic order.
    auto* g1 = new QGroupBox(tx("模組 Module", "模组 Module"), this);
    auto* l1 = new QGridLayout(g1);
    m_module = new QScrollBar(Qt::Horizontal, g1);
    m_module->setObjectName(QStringLiteral("ScrollBarModule"));
    m_module->setRange(kMinModule, kMaxModule);
    m_module->setAccessibleName(tx("靈敏度", "灵敏度"));
    m_moduleLabel = new QLabel(g1);
    l1->addWidget(m_moduleLabel, 0, 0);
    l1->addWidget(m_module, 0, 1);
    m_sampling = new QListWidget(g1);
    m_sampling->setObjectName(QStringLiteral("ListSampling"));
    m_sampling->setAccessibleName(tx("取樣", "取样"));
    // Each item stores its seconds in Qt::UserRole and is checkable. The itemChanged handler below
    // keeps at most one item checked.
    for (int s : samplingItems()) {
        auto* it = new QListWidgetItem(s == 0 ? tx("逐筆取樣", "逐笔取样") : QString::number(s) + tx(" 秒取樣", " 秒取样"), m_sampling);
        it->setData(Qt::UserRole, s);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    m_sampling->setMaximumHeight(90);
    m_samplingLabel = new QLabel(g1);
    l1->addWidget(m_sampling, 1, 0, 1, 2);
    l1->addWidget(m_samplingLabel, 2, 0, 1, 2);
    m_swingOn = new QCheckBox(tx("啟動擺蕩模式 Swing", "启动摆荡模式 Swing"), g1);
    m_swing = new QScrollBar(Qt::Horizontal, g1);
    m_swing->setObjectName(QStringLiteral("ScrollBarSwing"));
    // Slider values 1..9 stand for swing ratios 0.1..0.9.
    m_swing->setRange(1, 9);
    m_swing->setAccessibleName(tx("擺蕩比率", "摆荡比率"));
    m_swingLabel = new QLabel(g1);
    l1->addWidget(m_swingOn, 3, 0, 1, 2);
    l1->addWidget(m_swingLabel, 4, 0);
    l1->addWidget(m_swing, 4, 1);
    m_autoOrder = new QCheckBox(tx("啟動下單 Auto trade", "启动下单 Auto trade"), g1);
    l1->addWidget(m_autoOrder, 5, 0, 1, 2);
    groups->addWidget(g1);

    // Stop loss and stop profit.
    auto* g2 = new QGroupBox(tx("止損止贏", "止损止赢"), this);
    auto* l2 = new QGridLayout(g2);
    // Builds an editable, hidden combo with ratios from 1 down to 0 in steps of 0.1. The two ratio
    // combos and their Down Value boxes are wired like the other controls but hidden.
    auto ratioBox = [&](QWidget* parent) {
        auto* c = new QComboBox(parent);
        for (const char* t : {"1", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0"})
            c->addItem(QString::fromLatin1(t));
        c->setEditable(true);
        c->hide();
        return c;
    };
    m_stopLoss = new QCheckBox(tx("止損 Stop Loss", "止损 Stop Loss"), g2);
    m_reverse = new QCheckBox(tx("達到最高損失後反做單 Reverse", "达到最高损失后反做单 Reverse"), g2);
    m_maxLoss = new QLineEdit(g2);
    m_maxLoss->setObjectName(QStringLiteral("EditMaxLoss"));
    m_maxLoss->setAccessibleName(tx("最高損失 MaxLossValue", "最高损失 MaxLossValue"));
    m_lossRatioOn = new QCheckBox(QStringLiteral("Down Value"), g2);
    m_lossRatioOn->hide();
    m_lossRatio = ratioBox(g2);
    m_stopProfit = new QCheckBox(tx("止贏 Stop Profit", "止赢 Stop Profit"), g2);
    m_maxProfit = new QLineEdit(g2);
    m_maxProfit->setObjectName(QStringLiteral("EditMaxProfit"));
    m_maxProfit->setAccessibleName(tx("最高獲利 MaxProfitValue", "最高获利 MaxProfitValue"));
    m_profitRatioOn = new QCheckBox(QStringLiteral("Down Value"), g2);
    m_profitRatioOn->hide();
    m_profitRatio = ratioBox(g2);
    l2->addWidget(m_stopLoss, 0, 0, 1, 2);
    l2->addWidget(new QLabel(tx("最高損失 MaxLossValue", "最高损失 MaxLossValue"), g2), 1, 0);
    l2->addWidget(m_maxLoss, 1, 1);
    l2->addWidget(m_reverse, 2, 0, 1, 2);
    l2->addWidget(m_stopProfit, 3, 0, 1, 2);
    l2->addWidget(new QLabel(tx("最高獲利 MaxProfitValue", "最高获利 MaxProfitValue"), g2), 4, 0);
    l2->addWidget(m_maxProfit, 4, 1);
    groups->addWidget(g2);

    // Runs, best values, gauge.
    auto* g3 = new QGroupBox(tx("計算 Run", "计算 Run"), this);
    auto* l3 = new QGridLayout(g3);
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, g3);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(caption);
        return b;
    };
    QPushButton* restore = button("ButtonRestore", tx("還原Restore", "还原Restore"));
    QPushButton* run = button("ButtonRun", tx("執行計算Run", "执行计算Run"));
    QPushButton* define = button("ButtonDefineRun", tx("使用者定義 DefineRun", "使用者定义 DefineRun"));
    QPushButton* org = button("ButtonOrgRun", tx("只用模組 OrgRun", "只用模组 OrgRun"));
    QPushButton* opt = button("ButtonOptimization", tx("最佳獲利挑選Optimization", "最佳获利挑选Optimization"));
    l3->addWidget(restore, 0, 0);
    l3->addWidget(run, 0, 1);
    l3->addWidget(org, 1, 0);
    l3->addWidget(define, 1, 1);
    l3->addWidget(opt, 2, 0, 1, 2);
    m_bestLabel = new QLabel(g3);
    m_bestLabel->setObjectName(QStringLiteral("LabelBest"));
    l3->addWidget(m_bestLabel, 3, 0, 1, 2);
    auto* bestRow = new QHBoxLayout;
    for (int k = 0; k < 5; ++k) {
        // U+FF11 is the fullwidth digit one, so the five buttons end in fullwidth 1 to 5.
        const QString caption = tx("最佳獲利 ", "最佳获利 ") + QChar(0xFF11 + k);
        m_bestButtons[std::size_t(k)] = new QPushButton(caption, g3);
        m_bestButtons[std::size_t(k)]->setObjectName(QStringLiteral("ButtonBest%1").arg(k + 1));
        m_bestButtons[std::size_t(k)]->setAccessibleName(caption);
        // Button k applies entry k of m_best. When m_best has fewer entries, the click does
        // nothing.
        connect(m_bestButtons[std::size_t(k)], &QPushButton::clicked, this, [this, k] { pickBest(k); });
        bestRow->addWidget(m_bestButtons[std::size_t(k)]);
    }
    l3->addLayout(bestRow, 4, 0, 1, 2);
    m_resultLabel = new QLabel(g3);
    m_resultLabel->setObjectName(QStringLiteral("LabelResult"));
    l3->addWidget(m_resultLabel, 5, 0, 1, 2);
    m_gauge = new GaugeWidget(g3);
    m_gaugeLabel = new QLabel(g3);
    auto* gaugeBox = new QVBoxLayout;
    gaugeBox->addWidget(new QLabel(tx("獲利觀測站 Profit vision", "获利观测站 Profit vision"), g3));
    gaugeBox->addWidget(m_gauge, 1);
    gaugeBox->addWidget(m_gaugeLabel);
    l3->addLayout(gaugeBox, 0, 2, 6, 1);
    groups->addWidget(g3, 1);
    top->addLayout(groups);

    m_progress = new QProgressBar(this);
    // The range is the module count; m_done, the number of finished modules, drives the value.
    m_progress->setRange(0, kModuleCount);
    m_progress->setAccessibleName(tx("進度", "进度"));
    top->addWidget(m_progress);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_save = new QPushButton(tx("儲存設定 Save", "储存设定 Save"), this);
    m_save->setObjectName(QStringLiteral("ButtonSave"));
    QPushButton* ret = new QPushButton(tx("離開 Return", "离开 Return"), this);
    ret->setObjectName(QStringLiteral("ButtonReturn"));
    bottom->addWidget(m_save);
    bottom->addWidget(ret);
    top->addLayout(bottom);

    // Editing writes the record at once.
    connect(m_module, &QScrollBar::valueChanged, this, [this](int v) {
        m_moduleLabel->setText(tx("模組 %1", "模组 %1").arg(v));
        if (m_loading)
            return;
        DECITION_SETUP& r = m_host.decisionRecord();
        // The engine reruns only when the module really changed and no grid pick is being applied.
        const bool changed = int(r.module) != v;
        r.module = v;
        if (changed && !m_picking)
            singleRun();
    });
    connect(m_swing, &QScrollBar::valueChanged, this, [this](int v) {
        m_swingLabel->setText(QString::number(v));
        if (m_loading)
            return;
        DECITION_SETUP& r = m_host.decisionRecord();
        // Compares the stored ratio, scaled to tenths, with the slider. For example, a stored 0.3
        // and slider 3 count as unchanged, so nothing reruns. A change reruns only while swing is
        // on.
        const bool changed = std::lround(double(r.swingRatio) * 10) != v;
        r.swingRatio = v * 0.1;
        if (changed && r.swingOn && !m_picking)
            singleRun();
    });
    // Binds a checkbox to a one-byte flag of the record through a pointer to member. Toggling
    // stores 1 or 0, refreshes enabled states and reruns only while the dialog is visible.
    auto check = [this](QCheckBox* box, std::uint8_t DECITION_SETUP::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (m_loading)
                return;
            m_host.decisionRecord().*field = on ? 1 : 0;
            updateEnables();
            if (isVisible() && !m_picking)
                singleRun();
        });
    };
    check(m_swingOn, &DECITION_SETUP::swingOn);
    check(m_autoOrder, &DECITION_SETUP::autoOrderOn);
    check(m_stopLoss, &DECITION_SETUP::stopLossOn);
    check(m_lossRatioOn, &DECITION_SETUP::lossRatioOn);
    check(m_reverse, &DECITION_SETUP::reverseAfterLoss);
    check(m_stopProfit, &DECITION_SETUP::stopProfitOn);
    check(m_profitRatioOn, &DECITION_SETUP::profitRatioOn);
    connect(m_lossRatio, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (m_loading || t.isEmpty())
            return;
        m_host.decisionRecord().lossRatio = t.toDouble();
        if (m_host.decisionRecord().lossRatioOn)
            singleRun();
    });
    connect(m_profitRatio, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (m_loading || t.isEmpty())
            return;
        m_host.decisionRecord().profitRatio = t.toDouble();
        if (m_host.decisionRecord().profitRatioOn)
            singleRun();
    });
    // textEdited fires only for user edits, so the setText calls inside the validator do not
    // re-enter it.
    connect(m_maxLoss, &QLineEdit::textEdited, this, [this] { textEdited(m_maxLoss, m_host.decisionRecord().maxLoss); });
    connect(m_maxProfit, &QLineEdit::textEdited, this, [this] { textEdited(m_maxProfit, m_host.decisionRecord().maxProfit); });
    connect(m_sampling, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Unchecking is ignored, so the sampling value changes only when another item is checked.
        if (m_loading || item->checkState() != Qt::Checked)
            return;
        // m_loading is raised so that unchecking the other items does not re-enter this handler. A
        // sampling change stores the value but does not rerun the engine.
        m_loading = true;
        for (int k = 0; k < m_sampling->count(); ++k)
            if (m_sampling->item(k) != item)
                m_sampling->item(k)->setCheckState(Qt::Unchecked);
        m_loading = false;
        m_host.decisionRecord().sampling = item->data(Qt::UserRole).toInt();
        m_samplingLabel->setText(item->text());
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        // Puts back the record kept by reset and redraws the controls. m_loading keeps that redraw
        // from triggering runs.
        m_host.decisionRecord() = m_opening;
        loadControls();
    });
    connect(run, &QPushButton::clicked, this, [this] { singleRun(); });
    connect(define, &QPushButton::clicked, this, [this] { startBatch(BatchKind::DefineRun); });
    connect(org, &QPushButton::clicked, this, [this] { startBatch(BatchKind::OrgRun); });
    connect(opt, &QPushButton::clicked, this, [this] { startBatch(BatchKind::Optimization); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        // "Saving..." for 200 ms on a timer; the dialog stays open.
        const QString caption = m_save->text();
        m_save->setText(QStringLiteral("Saving..."));
        m_save->setEnabled(false);
        m_host.saveDecisionSetup();
        // m_save is the timer's context object, so the callback is dropped if the button is
        // destroyed first.
        QTimer::singleShot(200, m_save, [this, caption] {
            m_save->setText(caption);
            m_save->setEnabled(true);
        });
    });
    connect(ret, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_batch, &DecisionBatch::resultReady, this, &TFormDecisionSetup::onBatchResult);
    connect(&m_batch, &DecisionBatch::finished, this, &TFormDecisionSetup::onBatchFinished);
    resize(980, 640);
}

TFormDecisionSetup::~TFormDecisionSetup() = default;

QString TFormDecisionSetup::tx(const char* big5, const char* gb) const
{
    // Returns the second text in China mode and the first otherwise, both read as UTF-8.
    return QString::fromUtf8(m_china ? gb : big5);
}

QPushButton* TFormDecisionSetup::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void TFormDecisionSetup::reset()
{
    // Cancels any batch before taking the record as m_opening, so a batch that was swapping the
    // record cannot be caught mid-run.
    m_batch.cancel();
    m_kind = BatchKind::None;
    m_opening = m_host.decisionRecord();
    loadControls();
    m_table.clear();
    m_best.clear();
    m_done = 0;
    m_grid->clearContents();
    QStringList titles;
    for (int c = 0; c < kGridColumns; ++c)
        titles << QString::fromUtf8(m_china ? kColumnTitlesGb[c] : kColumnTitlesBig5[c]) + (c >= 3 && c <= 12 ? QStringLiteral("     ") : QString());
    m_grid->setHorizontalHeaderLabels(titles);
    m_bestLabel->setText(tx("最佳獲利總合:%1", "最佳获利总合:%1").arg(QStringLiteral("--")));
    m_gauge->setPercent(0);
    m_gaugeLabel->setText(QStringLiteral("0%"));
    m_progress->setValue(0);
    m_resultLabel->setText(tx("目前使用型態:", "目前使用型态:"));
}

void TFormDecisionSetup::loadControls()
{
    // While m_loading is set, the control handlers neither write back nor run the engine.
    m_loading = true;
    DECITION_SETUP& r = m_host.decisionRecord();
    // The clamp affects only the controls; the record keeps its stored module.
    const int module = std::clamp(int(r.module), kMinModule, kMaxModule);
    m_module->setValue(module);
    m_moduleLabel->setText(tx("模組 %1", "模组 %1").arg(module));
    const int sampling = int(r.sampling);
    m_samplingLabel->clear();
    // Checks the item whose seconds equal the stored sampling. If none match, nothing is checked
    // and the label stays empty.
    for (int k = 0; k < m_sampling->count(); ++k) {
        QListWidgetItem* it = m_sampling->item(k);
        const bool on = it->data(Qt::UserRole).toInt() == sampling;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on) {
            m_sampling->setCurrentItem(it);
            m_samplingLabel->setText(it->text());
        }
    }
    m_stopLoss->setChecked(r.stopLossOn);
    m_reverse->setChecked(r.reverseAfterLoss);
    m_lossRatioOn->setChecked(r.lossRatioOn);
    m_stopProfit->setChecked(r.stopProfitOn);
    m_profitRatioOn->setChecked(r.profitRatioOn);
    // Non-positive or NaN ratios are replaced with 1.0 in the record itself, not only in the
    // combo; the negated comparison is what catches NaN.
    if (!(double(r.lossRatio) > 0))
        r.lossRatio = 1.0;
    if (!(double(r.profitRatio) > 0))
        r.profitRatio = 1.0;
    m_lossRatio->setCurrentText(QString::number(double(r.lossRatio)));
    m_profitRatio->setCurrentText(QString::number(double(r.profitRatio)));
    // The ratio is scaled to tenths, nudged by a tiny epsilon, truncated and clamped, so a ratio
    // of 0 shows as slider 1.
    const int swing = std::clamp(int(double(r.swingRatio) * 10 + 1e-9), 1, 9);
    m_swing->setValue(swing);
    m_swingLabel->setText(QString::number(swing));
    m_swingOn->setChecked(r.swingOn);
    m_maxLoss->setText(QString::fromLatin1(setupText(r.maxLoss)));
    m_maxProfit->setText(QString::fromLatin1(setupText(r.maxProfit)));
    m_autoOrder->setChecked(r.autoOrderOn);
    m_loading = false;
    // Enabled states are refreshed after m_loading drops, from the record rather than from the
    // checkboxes.
    updateEnables();
}

void TFormDecisionSetup::updateEnables()
{
    const DECITION_SETUP& r = m_host.decisionRecord();
    m_swing->setEnabled(r.swingOn);
    for (QWidget* w : {static_cast<QWidget*>(m_reverse), static_cast<QWidget*>(m_maxLoss), static_cast<QWidget*>(m_lossRatioOn)})
        w->setEnabled(r.stopLossOn);
    m_lossRatio->setEnabled(r.stopLossOn && r.lossRatioOn);
    for (QWidget* w : {static_cast<QWidget*>(m_maxProfit), static_cast<QWidget*>(m_profitRatioOn)})
        w->setEnabled(r.stopProfitOn);
    m_profitRatio->setEnabled(r.stopProfitOn && r.profitRatioOn);
}

void TFormDecisionSetup::textEdited(QLineEdit* edit, char (&field)[16])
{
    const QString t = edit->text();
    const QString stored = QString::fromLatin1(setupText(field));
    for (QChar c : t) {
        // Any character other than a digit or '.' puts the stored text back. The message box
        // appears only while visible, and m_lastMessage keeps the text either way.
        if (!c.isDigit() && c != QLatin1Char('.')) {
            m_lastMessage = QStringLiteral("Input value between the ' 0~9 ' or ' . '");
            edit->setText(stored);
            if (isVisible())
                QMessageBox::information(this, windowTitle(), m_lastMessage);
            return;
        }
    }
    // Texts longer than 10 characters are silently reverted. Anything else, including empty text,
    // is written into the 16-byte field.
    if (t.size() > 10) {
        edit->setText(stored);
        return;
    }
    setSetupText(field, t.toLatin1());
}

void TFormDecisionSetup::singleRun()
{
    // Runs the engine for the slider's module and parses the returned text into profit and trade
    // count.
    const QByteArray text = m_host.runDecision(m_module->value());
    showResult(parseResultText(text));
}

void TFormDecisionSetup::showResult(const RunResult& r)
{
    // Profit is shown with three decimals and the trade count as a whole number.
    m_resultLabel->setText(tx("目前使用型態:\n模組:%1\n獲利:%2 交易次數:%3", "目前使用型态:\n模组:%1\n获利:%2 交易次数:%3")
                               .arg(r.module)
                               .arg(QString::asprintf("%.3f", r.profit))
                               .arg(QString::asprintf("%.0f", double(r.trades))));
}

void TFormDecisionSetup::startBatch(BatchKind kind)
{
    m_table.clear();
    m_best.clear();
    // Keeps the user's record so that onBatchFinished or hideEvent can put it back. For OrgRun the
    // jobs are built from defaultSetup instead.
    m_batchCopy = m_host.decisionRecord();
    if (kind == BatchKind::OrgRun)
        m_host.decisionRecord() = defaultSetup();
    m_grid->clearContents();
    m_grid->setCurrentCell(0, 0);
    m_done = 0;
    m_progress->setValue(0);
    m_kind = kind;
    m_batch.start(m_host.decisionTape(), batchJobs(kind, m_host.decisionRecord()));
}

void TFormDecisionSetup::onBatchResult(int job, const RunResult& r)
{
    // Results arriving after a cancel (m_kind None) or with an unknown job index are dropped.
    if (m_kind == BatchKind::None || job < 0 || job >= m_batch.jobs().size())
        return;
    const BatchJob& j = m_batch.jobs()[job];
    m_table.store(j.module, j.column, r);
    // Outside Optimization every result counts and redraws its row. In Optimization both wait for
    // the module's kLastSwingColumn result.
    if (m_kind != BatchKind::Optimization || j.column == kLastSwingColumn) {
        ++m_done;
        // The row index is module minus kMinModule, which matches the table's order before any
        // sort.
        fillRow(j.module - kMinModule);
    }
    showResult(r);
    m_progress->setValue(m_done);
}

void TFormDecisionSetup::onBatchFinished()
{
    if (m_kind == BatchKind::None)
        return;
    m_kind = BatchKind::None;
    // The finished table is sorted by the first result column, then the user's record is restored
    // and run once, so the dialog again shows the saved set-up.
    m_table.sortBy(kFirstResultColumn);
    fillGrid();
    m_host.decisionRecord() = m_batchCopy;
    loadControls();
    singleRun();
    // The best values, beep and completion note appear only while visible. batchFinished is
    // emitted in both cases.
    if (isVisible()) {
        computeBest();
        m_host.decisionBeep();
        m_lastMessage = tx("所有模式已經計算完成.", "所有模式已经计算完成.");
        m_resultLabel->setText(m_resultLabel->text() + QLatin1Char('\n') + m_lastMessage);
        m_grid->setFocus();
    }
    emit batchFinished();
}

void TFormDecisionSetup::fillRow(int row)
{
    if (row < 0 || row >= int(m_table.rows().size()))
        return;
    const ModuleResult& m = m_table.rows()[std::size_t(row)];
    auto set = [&](int c, const QString& t) {
        auto* it = new QTableWidgetItem(t);
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only the sort column is highlighted, and only when it is a result column.
        if (c == m_table.sortColumn() && c >= kFirstResultColumn) {
            it->setBackground(Qt::yellow);
            it->setForeground(Qt::black);
        }
        m_grid->setItem(row, c, it);
    };
    set(0, QString::asprintf("%2d", row + 1));
    set(1, QString::asprintf("%3d", m.module));
    // Unfinished cells stay empty. For example, profit 12.5 over 3 trades shows as "  12.50( 3)".
    for (int c = kFirstResultColumn; c <= kLastSwingColumn; ++c)
        if (m.done[std::size_t(c)])
            set(c, QString::asprintf("%7.2f(%2.0f)", m.profit[std::size_t(c)], double(m.trades[std::size_t(c)])));
    set(kSumColumn, QString::asprintf("%7.2f", m.swingSum()));
}

void TFormDecisionSetup::fillGrid()
{
    m_grid->clearContents();
    for (int r = 0; r < int(m_table.rows().size()); ++r)
        fillRow(r);
    // Share of profitable records in the swing columns' headers.
    for (int c = kNoSwingColumn; c <= kLastSwingColumn; ++c) {
        QString t = QString::fromUtf8(m_china ? kColumnTitlesGb[c] : kColumnTitlesBig5[c]) + QStringLiteral("     ");
        const int share = m_table.columnShare(c);
        if (share >= 0)
            t = QString::fromUtf8(m_china ? kColumnTitlesGb[c] : kColumnTitlesBig5[c]) + QString::asprintf("%4d%%", share);
        m_grid->setHorizontalHeaderItem(c, new QTableWidgetItem(t));
        if (share >= 0)
            m_grid->horizontalHeaderItem(c)->setForeground(Qt::blue);
    }
}

void TFormDecisionSetup::computeBest()
{
    const int best = m_table.bestRow();
    if (best >= 0)
        m_bestLabel->setText(tx("最佳獲利總合:%1", "最佳获利总合:%1").arg(m_table.rows()[std::size_t(best)].module));
    else
        m_bestLabel->setText(tx("最佳獲利總合:%1", "最佳获利总合:%1").arg(QStringLiteral("--")));
    // m_best is emptied when there is neither a best row nor any swing result, which makes the
    // five best buttons do nothing.
    m_best = best >= 0 || m_table.hasSwingResults() ? m_table.bestList() : QList<BestEntry>{};
    const int percent = m_table.gaugePercent();
    m_gauge->setPercent(percent);
    m_gaugeLabel->setText(QString::asprintf("%d%%", percent));
}

void TFormDecisionSetup::pick(int row, int column)
{
    // Rank and module columns, and cells outside the table, are ignored.
    if (row < 0 || row >= int(m_table.rows().size()) || column < kFirstResultColumn || column > kSumColumn)
        return;
    m_picking = true;
    DECITION_SETUP& r = m_host.decisionRecord();
    // The no-swing column turns swing off, and a swing column sets the ratio from its position.
    // For example, column 5 gives (13 - 5) * 0.1 = 0.8. Other result columns and the sum column
    // bring back m_batchCopy when its module is non-zero.
    if (column == kNoSwingColumn) {
        r.swingOn = 0;
    } else if (column > kNoSwingColumn && column <= kLastSwingColumn) {
        r.swingOn = 1;
        r.swingRatio = (13 - column) * 0.1;
    } else {
        r = m_batchCopy.module ? m_batchCopy : r;
    }
    // m_picking is still set, so slider changes made by loadControls and setValue write the record
    // without running the engine; the single run comes once at the end.
    loadControls();
    const int module = m_table.rows()[std::size_t(row)].module;
    if (module >= kMinModule && module <= kMaxModule) {
        m_module->setValue(module);
        // The module is written directly as well, because the slider handler skips writing while
        // m_loading is set.
        r.module = module;
    }
    m_picking = false;
    singleRun();
}

void TFormDecisionSetup::pickBest(int which)
{
    if (which < 0 || which >= m_best.size())
        return;
    const BestEntry& e = m_best[which];
    // Moves the grid selection to the chosen cell before applying it, so the grid shows what was
    // picked.
    m_grid->setCurrentCell(e.row, e.column);
    pick(e.row, e.column);
}

void TFormDecisionSetup::keyPressEvent(QKeyEvent* e)
{
    // Return or Enter on the focused grid applies the current cell instead of the dialog's
    // default-button handling.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_grid->hasFocus()) {
        pick(m_grid->currentRow(), m_grid->currentColumn());
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormDecisionSetup::hideEvent(QHideEvent* e)
{
    // Closing abandons a running batch; the window shows the stored set-up again.
    if (m_kind != BatchKind::None) {
        m_batch.cancel();
        if (m_kind == BatchKind::OrgRun || m_kind == BatchKind::Optimization)
            m_host.decisionRecord() = m_batchCopy;
        m_kind = BatchKind::None;
    }
    QDialog::hideEvent(e);
}

void TFormDecisionSetup::closeEvent(QCloseEvent* e)
{
    // The batch is cancelled and m_kind cleared here, before the base class hides the dialog, so
    // hideEvent finds no batch to undo. The host then reloads its set-up.
    m_batch.cancel();
    m_kind = BatchKind::None;
    QDialog::closeEvent(e);
    m_host.reloadDecisionSetup();
}
