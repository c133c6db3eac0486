#include "mainframe/MainAP.h"

#include "mainframe/AgreementDlg.h"
#include "mainframe/FrameLink.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PopupMessages.h"
#include "mainframe/StatusCells.h"

#include "funcwin/ui/ClientAP.h"
#include "frame/QueuedStep.h"
#include "link/LinkProtocol.h"
#include "link/OfflineReplay.h"
#include "link/ServerParser.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Alt alone does not open the menu.
class NoAltMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QString mt(const char* big5, const char* gb)
{
    return CodePage::text(big5, gb);
}

// The placeholder of the market trend panel until the panel exists.
class TrendPanelSlot : public QWidget {
public:
    explicit TrendPanelSlot(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TrendPanel"));
        setMinimumHeight(80);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setPen(QColor(0xc0, 0xc0, 0xc0));
        p.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop,
                   mt("大盤多空趨勢線圖", "大盘多空趋势线图"));
    }
};

}  // namespace

// ---- news bar slot ------------------------------------------------------------------

NewsBarSlot::NewsBarSlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewsBar"));
    setFixedHeight(24);
    hide();
}

void NewsBarSlot::setAddress(const QByteArray& address)
{
    m_address = address;
    if (m_address.size() > 10) {
        show();
        navigate();
    } else {
        stop();
        hide();
    }
}

void NewsBarSlot::navigate()
{
    if (m_address.size() <= 10)
        return;
    m_url = QString::fromLatin1(m_address) + QStringLiteral("&Width=%1").arg(width());
    update();
}

void NewsBarSlot::stop()
{
    m_url = QStringLiteral("about:blank");
    update();
}

void NewsBarSlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf4, 0xf4, 0xf0));
    p.setPen(Qt::darkGray);
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_url, Qt::ElideRight, width() - 12));
}

// ---- frame ----------------------------------------------------------------------------

TFormMainAP::TFormMainAP(FrameLink* link, PasswordKeyring* keyring, const Options& options, QWidget* parent)
    : QMainWindow(parent), m_link(link), m_keyring(keyring), m_options(options)
{
    setObjectName(QStringLiteral("FormMainAP"));
    setAttribute(Qt::WA_QuitOnClose);
    // 1. minimum size; the menu items waiting for addresses stay out for now.
    setMinimumSize(kFrameMinWidth, kFrameMinHeight);
    resize(1024, 700);

    m_mdi = new QMdiArea;
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(QColor(0x20, 0x24, 0x2b));
    m_trendSlot = new TrendPanelSlot(nullptr);
    m_split = new QSplitter(Qt::Vertical);
    m_split->addWidget(m_mdi);
    m_split->addWidget(m_trendSlot);
    m_split->setStretchFactor(0, 1);
    m_split->setCollapsible(0, false);
    m_newsBar = new NewsBarSlot;
    buildStatusBars();
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_split, 1);
    column->addWidget(m_newsBar);
    column->addWidget(m_scrollBar);
    column->addWidget(m_messageBar);
    setCentralWidget(central);

    m_startMessage = new QLabel(m_mdi);
    m_startMessage->setObjectName(QStringLiteral("StartMessage"));
    m_startMessage->setAutoFillBackground(true);
    m_startMessage->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_startMessage->setLineWidth(2);
    QFont startFont = m_startMessage->font();
    startFont.setPointSize(kStartMessagePointSize);
    m_startMessage->setFont(startFont);
    QPalette sp = m_startMessage->palette();
    sp.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe8));
    sp.setColor(QPalette::WindowText, QColor(0x10, 0x30, 0x80));
    m_startMessage->setPalette(sp);
    // 5. the start message of the mode.
    m_startMessage->setText(mt("初始信息載入中,請稍後...", "初始信息载入中,请稍后..."));
    m_startMessage->hide();
    m_startTimer.setInterval(C_READ_DATA::kTickMs);
    connect(&m_startTimer, &QTimer::timeout, this, &TFormMainAP::animateStartMessage);

    buildMenu();
    // 7. caption.
    setWindowTitle(versionCaption());

    // 9. "Version" and the work directory.
    m_workDir = ensureVersionAndWorkDir(CodePage::isChinaMode(), QByteArray(proto::kClientVersion));

    // 10. layout of the last run.
    m_layout = FrameLayout::load();
    m_trendClosed = m_layout.trendPanelClosed;
    resize(m_layout.width > 0 ? m_layout.width : width(), m_layout.height > 0 ? m_layout.height : height());
    m_reopenCount = m_layout.activeWindows;

    // The forms created at start, in order.
    m_login = new TPasswordDlg(m_keyring, this);
    m_agreement = new TAgreementDlg(this);
    m_popup = new PopupMessageWindow(this);
    m_question = new PopupMessageWindow(this);
    m_question->setObjectName(QStringLiteral("QuestionDlg"));
    connect(m_login, &QDialog::finished, this, &TFormMainAP::loginDialogFinished);
    m_actSaveData->setChecked(m_login->saveDataChecked());
    connect(m_popup, &PopupMessageWindow::messageClosed, this, [this] { later([this] { startPopups(); }); });

    m_popupTimer.setSingleShot(true);
    m_popupTimer.setInterval(kPopupTimerMs);
    connect(&m_popupTimer, &QTimer::timeout, this, &TFormMainAP::popupTimerFired);

    m_link->setServerAddress(m_options.serverAddress);
    connectLink();
    layoutFrame();
}

TFormMainAP::~TFormMainAP() = default;

QString TFormMainAP::programTitle()
{
    return CodePage::displayText("Velonquist 智能決策系統", "Velonquist 智能决策系统");
}

QString TFormMainAP::versionCaption()
{
    return programTitle() + QStringLiteral("  ") + CodePage::displayText("版號:", "版号:") +
           QString::fromLatin1(proto::kClientVersion);
}

void TFormMainAP::buildMenu()
{
    menuBar()->setStyle(new NoAltMenuStyle(QApplication::style()->name()));
    menuBar()->style()->setParent(menuBar());
    QMenu* main = menuBar()->addMenu(CodePage::displayText("主功能 &MainMenu", "主功能 &MainMenu"));
    m_actNew = main->addAction(CodePage::displayText("新建功能視窗 &New", "新建功能视窗 &New"), this, &TFormMainAP::newFunctionWindow);
    main->addSeparator();
    m_actSaveData = main->addAction(CodePage::displayText("開啟離線查看功能 &SaveInfo", "开启离线查看功能 &SaveInfo"));
    m_actSaveData->setCheckable(true);
    connect(m_actSaveData, &QAction::triggered, this, [this](bool on) {
        writeAppValue(QStringLiteral("SaveInfo"), on ? "1" : "0");
        m_link->setSaveData(on && !m_link->isOffline());
    });
    m_actMultiMonitor = main->addAction(CodePage::displayText("開啟多屏幕操作功能 &MultiMonitor", "开启多屏幕操作功能 &MultiMonitor"));
    m_actMultiMonitor->setCheckable(true);
    connect(m_actMultiMonitor, &QAction::triggered, this, [this](bool on) { setMultiMonitor(on, true); });
    main->addSeparator();
    m_actRelink = main->addAction(CodePage::displayText("重新連線 &Relink", "重新连线 &Relink"), this, &TFormMainAP::relink);
    m_actQuit = main->addAction(CodePage::displayText("離開 &Quit", "离开 &Quit"), this, &QWidget::close);

    QMenu* windows = menuBar()->addMenu(CodePage::displayText("視窗 &Windows", "视窗 &Windows"));
    windows->addAction(CodePage::displayText("水平並列 &Horiz", "水平并列 &Horiz"), this, [this] {
        restoreAllWindows();
        m_mdi->tileSubWindows();
        later([this] { focusLastWindow(); });
    });
    windows->addAction(CodePage::displayText("疊層 &Cascade", "叠层 &Cascade"), this, [this] {
        restoreAllWindows();
        m_mdi->cascadeSubWindows();
    });
}

void TFormMainAP::buildStatusBars()
{
    m_messageBar = new StatusBarRow;
    m_messageBar->setObjectName(QStringLiteral("MessageBar"));
    m_stateCell = new TextCell(120);
    m_progressCell = new ProgressCell(50);
    m_statusCell = new MovingTextCell(0);
    m_messageBar->addCell(m_stateCell);
    m_messageBar->addCell(m_progressCell);
    m_messageBar->addCell(m_statusCell);
    connect(m_messageBar, &StatusBarRow::hovered, this, [this](bool inside) { m_statusCell->effect()->setPaused(inside); });

    m_scrollBar = new StatusBarRow;
    m_scrollBar->setObjectName(QStringLiteral("ScrollBar"));
    m_scroll0 = new MovingTextCell(300);
    m_scroll1 = new MovingTextCell(0);
    m_scrollBar->addCell(m_scroll0);
    m_scrollBar->addCell(m_scroll1);
    connect(m_scroll1, &MovingTextCell::clicked, this, [this] {
        // The active window runs its list command.
        if (QMdiSubWindow* active = m_mdi->activeSubWindow())
            if (auto* w = qobject_cast<TFormClient*>(active->widget()))
                QMetaObject::invokeMethod(
                    w, [w] { w->loadList(funcwin::ListSource::userGroup(0)); }, Qt::QueuedConnection);
    });
    for (MovingTextCell* c : {m_statusCell, m_scroll0, m_scroll1})
        c->effect()->start();
}

void TFormMainAP::setStatusText(const QString& text)
{
    // Blanks between the repetitions of a short text.
    m_statusCell->setPlainText(text.isEmpty() ? text : text + QStringLiteral("    "), QColor(0, 0, 255));
}

void TFormMainAP::connectLink()
{
    connect(m_link, &FrameLink::statusCell, this, [this](const QString& text) { m_stateCell->setText(text); });
    connect(m_link, &FrameLink::statusText, this, &TFormMainAP::setStatusText);
    // A refused login, the relink command: the login dialog again.
    connect(m_link, &FrameLink::startupSequenceRequested, this, [this] { later([this] { startupSequence(); }); });

    LinkEvents* ev = m_link->parser().events();
    connect(ev, &LinkEvents::statusCell, this, [this](const QString& text) { m_stateCell->setText(text); });
    connect(ev, &LinkEvents::statusText, this, [this](const QByteArray& text) { setStatusText(CodePage::toDisplay(text)); });
    connect(ev, &LinkEvents::progress, this, [this](int value, int expected) { m_progressCell->setProgress(value, expected); });
    connect(ev, &LinkEvents::scrollingText, this, [this](int section, const QByteArray& text) {
        if (MovingTextCell* cell = scrollCell(section); cell && (section == 0 || section == 1))
            cell->setColouredText(CodePage::toDisplay(text) + QStringLiteral("    "));
    });
    connect(ev, &LinkEvents::captionChanged, this,
            [this](const QString& suffix) { setWindowTitle(programTitle() + QStringLiteral("  ") + suffix); });
    connect(ev, &LinkEvents::newVersionAvailable, this, [this](const QByteArray& version) {
        m_newVersion = QString::fromLatin1(version);
        later([this] { showNewVersion(); });
    });
    connect(ev, &LinkEvents::popupText, this, [this](const QByteArray& text) { m_popup->queueMessage(CodePage::toDisplay(text)); });
    connect(ev, &LinkEvents::popupStart, this, [this] { later([this] { startPopups(); }); });
    connect(ev, &LinkEvents::openFunctionWindows, this, [this](bool) {
        m_directoryLoadedThisRun = true;
        showStartMessage(false);
        later([this, count = m_reopenCount] { openFunctionWindows(count); });
    });
    connect(ev, &LinkEvents::directoryLoaded, this, [this] {
        m_directoryLoadedThisRun = true;
        // A directory after a new login: the server has forgotten what the open
        // windows asked for, so each asks again.
        forEachWindowLater([](TFormClient* w) { w->requestActivePageAgain(); });
    });
    connect(ev, &LinkEvents::statesChanged, this, [this] { forEachWindowLater([](TFormClient* w) { w->statesChanged(); }); });
    connect(ev, &LinkEvents::serverSettingsApplied, this, [this](int section) {
        if (section == 3)
            m_newsBar->setAddress(m_link->parser().settings().address(QByteArrayLiteral("QV_ROLLNEWS")));
    });
}

// ---- queued steps and what the windows ask ---------------------------------------------

void TFormMainAP::later(std::function<void()> step)
{
    queueStep(this, m_closing, std::move(step));
}

void TFormMainAP::forEachWindowLater(std::function<void(TFormClient*)> call)
{
    QList<TFormClient*> windows = functionWindows() + extraWindows();
    for (TFormClient* w : windows)
        QMetaObject::invokeMethod(w, [w, call] { call(w); }, Qt::QueuedConnection);
}

void TFormMainAP::showStockInForemostWindow(const STOCK_NAME& stock)
{
    if (TFormClient* w = foremostWindow())
        QMetaObject::invokeMethod(w, [w, stock] { w->showStock(stock); }, Qt::QueuedConnection);
}

void TFormMainAP::refreshForemostWindow()
{
    if (TFormClient* w = foremostWindow())
        QMetaObject::invokeMethod(w, [w] { w->refresh(); }, Qt::QueuedConnection);
}

void TFormMainAP::showPopupText(const QString& text)
{
    m_popup->queueMessage(text);
    startPopups();
}

void TFormMainAP::sendConditionSlot(const QByteArray& condition, int slot)
{
    m_link->sendConditionSlot(condition, slot);
}

void TFormMainAP::sendUserBlock(const QByteArray& block)
{
    m_link->sendUserBlock(block);
}

void TFormMainAP::showNewVersion()
{
    showPopupText(mt("目前網頁上已有更新版(%1),請至'主功能'選單內選擇'程式更新換版'",
                     "目前网页上已有更新版(%1),请至'主功能'菜单内选择'软件更新换版'")
                      .arg(m_newVersion));
}

void TFormMainAP::restoreAllWindows()
{
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        s->showNormal();
}

void TFormMainAP::focusLastWindow()
{
    const QList<QMdiSubWindow*> subs = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!subs.isEmpty())
        m_mdi->setActiveSubWindow(subs.last());
}

void TFormMainAP::openFunctionWindows(int count)
{
    for (int i = 0; i < qBound(0, count, kMaxFunctionWindows); ++i)
        newFunctionWindow();
}

// ---- start-up ---------------------------------------------------------------------------

void TFormMainAP::showAndStart()
{
    if (m_layout.maximized)
        showMaximized();
    else
        show();
    // Ranking, list, browser and futures windows are created here as they are built.
    if (m_reopenCount > 1 && !m_options.autoLogin) {
        m_sequenceBusy = true;  // the sequence waits for the answer
        auto* box = new QMessageBox(QMessageBox::Question, mt("詢問", "询问"),
                                    mt("是否還原上次離開時，視窗開啟數量", "是否还原上次离开时，视窗开启数量"),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setObjectName(QStringLiteral("ReopenQuestion"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box->clickedButton() != box->button(QMessageBox::Yes))
                m_reopenCount = 1;
            m_sequenceBusy = false;
            later([this] { startupSequence(); });
        });
        box->open();
        return;
    }
    later([this] { startupSequence(); });
}

void TFormMainAP::startupSequence()
{
    // 1. an active connection is closed first.
    if (m_link->isConnectionActive())
        m_link->closeConnection();
    // 3. the login dialog (or a question before it) is already up.
    if (m_sequenceBusy || m_login->isVisible())
        return;
    m_sequenceBusy = true;
    // 2. multi-monitor question; 4. the agreement; 5. the login dialog.
    askMultiMonitorQuestion([this] { showAgreement([this] { showLoginDialog(); }); });
}

void TFormMainAP::askMultiMonitorQuestion(std::function<void()> next)
{
    const int screens = int(QGuiApplication::screens().size());
    m_actMultiMonitor->setEnabled(screens >= 2);
    const bool ask = screens >= 2 && !m_multiMonitorAsked && !m_options.autoLogin &&
                     settingNumber(readAppValue(QStringLiteral("UnShowMultiMonitorQuestion"))) == 0;
    auto apply = [this, next] {
        m_multiMonitor = settingNumber(readAppValue(QStringLiteral("UseMultiMonitor"))) == 1;
        next();
    };
    if (!ask) {
        apply();
        return;
    }
    m_multiMonitorAsked = true;
    const QString text = mt("目前發現有 %1 個顯屏可供使用\n請以下列步驟操作:\n1.選擇'運行',即可使用多屏幕功能\n"
                            "2.選擇左上角選單'主功能'\n3.選擇'新建功能視窗',即可將新視窗放入多屏幕上",
                            "目前发现有 %1 个显屏可供使用\n请以下列步骤操作:\n1.选择'运行',即可使用多屏幕功能\n"
                            "2.选择左上角菜单'主功能'\n3.选择'新建功能视窗',即可将新视窗放入多屏幕上")
                             .arg(screens);
    m_question->askQuestion(text, [apply](bool run, bool doNotAsk) {
        writeAppValue(QStringLiteral("UseMultiMonitor"), run ? "1" : "0");
        if (doNotAsk)
            writeAppValue(QStringLiteral("UnShowMultiMonitorQuestion"), "1");
        apply();
    });
}

void TFormMainAP::showAgreement(std::function<void()> next)
{
    if (m_agreementThisRun || agreementAccepted()) {
        next();
        return;
    }
    if (m_options.autoLogin) {
        // Demo runs accept for this run only; the stored acceptance stays the user's.
        m_agreementThisRun = true;
        next();
        return;
    }
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_agreement, &QDialog::finished, this, [this, next, conn](int result) {
        disconnect(*conn);
        if (result != QDialog::Accepted) {
            m_sequenceBusy = false;
            closeProgram();
            return;
        }
        m_agreementThisRun = true;
        storeAgreementAccepted();
        next();
    });
    m_agreement->setCancelVisible(true);
    m_agreement->open();
}

void TFormMainAP::showLoginDialog()
{
    m_actMultiMonitor->setChecked(m_multiMonitor);
    m_login->open();
    if (m_options.autoLogin && !m_autoConfirmUsed) {
        // Confirmed once; a refused login brings the dialog back for the user.
        m_autoConfirmUsed = true;
        QTimer::singleShot(0, m_login, [this] {
            m_login->confirmAutomatically(m_options.loginName, m_options.loginPassword, m_options.autoOffline);
        });
    }
}

void TFormMainAP::loginDialogFinished(int result)
{
    m_sequenceBusy = false;
    if (m_closing)
        return;
    if (result != QDialog::Accepted) {
        closeProgram();
        return;
    }
    // 6. the save-data item and saving; the status text is cleared.
    const bool saveData = settingNumber(readAppValue(QStringLiteral("SaveInfo"))) > 0;
    m_actSaveData->setChecked(saveData);
    setStatusText(QString());

    // 7. account checks.
    const LoginEntries entries = m_login->entries();
    const AccountProblem problem =
        checkAccount(m_login->EditName->text(), m_login->Password->text());
    if (problem != AccountProblem::None) {
        accountRefused(accountProblemText(problem));
        return;
    }

    // 8. offline replay or the connection.
    const bool offline = m_login->offlineChosen();
    QString refused;
    if (!offline && !m_link->setLogin(entries, &refused)) {
        accountRefused(refused);
        return;
    }
    m_link->setOffline(offline);
    if (offline) {
        m_link->setSaveData(false);
        // After the dialog has gone: the replay runs on the main thread.
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                runOfflineReplay(m_link->parser(), m_link->files());
        });
    } else {
        m_link->setSaveData(saveData);
        m_link->connectToServer();
    }
    // 9. the start message while nothing is open.
    if (functionWindows().isEmpty() && extraWindows().isEmpty() && !offline)
        showStartMessage(true);
    emit sessionStarted(offline);
}

void TFormMainAP::accountRefused(const QString& text)
{
    // An error box, then the login dialog again.
    m_sequenceBusy = true;
    auto* box = new QMessageBox(QMessageBox::Critical, errorCaption(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AccountError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] {
        m_sequenceBusy = false;
        later([this] { startupSequence(); });
    });
    box->open();
}

void TFormMainAP::closeProgram()
{
    QTimer::singleShot(0, this, &QWidget::close);
}

void TFormMainAP::relink()
{
    // The link asks for the start-up sequence when it has let go.
    m_link->relink();
}

// ---- function windows ---------------------------------------------------------------------

QList<TFormClient*> TFormMainAP::functionWindows() const
{
    QList<TFormClient*> out;
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (auto* w = qobject_cast<TFormClient*>(s->widget()); w && !w->isClosing())
            out.append(w);
    return out;
}

QList<TFormClient*> TFormMainAP::extraWindows() const
{
    QList<TFormClient*> out;
    for (const auto& w : m_extra)
        if (w && !w->isClosing())
            out.append(w.data());
    return out;
}

QList<int> TFormMainAP::openTags() const
{
    QList<int> tags;
    for (TFormClient* w : functionWindows())
        tags.append(w->tag());
    for (TFormClient* w : extraWindows())
        tags.append(w->tag());
    std::sort(tags.begin(), tags.end());
    return tags;
}

TFormClient* TFormMainAP::foremostWindow() const
{
    if (QMdiSubWindow* active = m_mdi->activeSubWindow())
        if (auto* w = qobject_cast<TFormClient*>(active->widget()); w && !w->isClosing())
            return w;
    const QList<TFormClient*> extras = extraWindows();
    return extras.isEmpty() ? nullptr : extras.first();
}

QScreen* TFormMainAP::freeScreenForExtraWindow() const
{
    const QScreen* own = screen();
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == own)
            continue;
        bool taken = false;
        for (TFormClient* w : extraWindows())
            taken = taken || w->screen() == s;
        if (!taken)
            return s;
    }
    return nullptr;
}

void TFormMainAP::newFunctionWindow()
{
    if (!m_link->store().directoryLoaded())
        return;
    // 1.
    showStartMessage(false);
    // 2. the limit.
    const QList<TFormClient*> inFrame = functionWindows();
    const QList<TFormClient*> extras = extraWindows();
    if (inFrame.size() + extras.size() >= kMaxFunctionWindows) {
        showPopupText(mt("抱歉您最多只能開啟 %1 個功能視窗.", "抱歉您最多只能开启 %1 个功能视窗.")
                          .arg(kMaxFunctionWindows));
        return;
    }
    // 3. the smallest free tag.
    const int tag = lowestFreeTag(openTags());
    if (tag < 0)
        return;
    // 4. in the frame, or on a monitor of its own.
    auto* window = new TFormClient(*m_link, tag);
    const int screens = int(QGuiApplication::screens().size());
    QScreen* target = nullptr;
    if (m_multiMonitor && extras.size() < screens - 1 && inFrame.size() >= 2)
        target = freeScreenForExtraWindow();
    // 5. caption tag + 1 (the window's own), its settings; the directory is there.
    if (target) {
        window->setParent(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowFlag(Qt::Window);
        m_extra[size_t(tag)] = window;
        connect(window, &TFormClient::closing, this,
                [this](int closedTag) { later([this, closedTag] { forgetExtraWindow(closedTag); }); });
        window->loadSettings(false);
        window->setScreen(target);
        window->move(target->availableGeometry().topLeft());
        window->showMaximized();
    } else {
        QMdiSubWindow* sub = m_mdi->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(window->windowTitle());
        // Child windows keep their bounds in the window settings.
        window->loadSettings(true);
        if (window->settings().maximized)
            sub->showMaximized();
        else
            sub->show();
    }
}

void TFormMainAP::forgetExtraWindow(int tag)
{
    if (tag >= 0 && tag < kMaxFunctionWindows)
        m_extra[size_t(tag)] = nullptr;
}

void TFormMainAP::setMultiMonitor(bool on, bool store)
{
    m_multiMonitor = on;
    m_actMultiMonitor->setChecked(on);
    if (store)
        writeAppValue(QStringLiteral("UseMultiMonitor"), on ? "1" : "0");
    if (!on)
        for (TFormClient* w : extraWindows())
            w->close();
}

// ---- layout, start message, pop-ups ------------------------------------------------------

void TFormMainAP::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutFrame();
    m_newsBar->navigate();
}

void TFormMainAP::layoutFrame()
{
    // The trend panel only when the frame is tall enough and the user has not closed it.
    m_trendSlot->setVisible(!m_trendClosed && height() >= kTrendPanelMinFrameHeight);
    if (m_startMessage->isVisible())
        showStartMessage(true);
}

void TFormMainAP::showStartMessage(bool show)
{
    if (!show) {
        m_startMessage->hide();
        m_startTimer.stop();
        return;
    }
    const QFontMetrics fm(m_startMessage->font());
    const int w = qMin(m_mdi->width() - 20, fm.horizontalAdvance(m_startMessage->text()) * 2 + 40);
    const int h = fm.height() * 3;
    m_startMessage->setGeometry((m_mdi->width() - w) / 2, (m_mdi->height() - h) / 2, qMax(w, 40), h);
    m_startMessage->show();
    m_startMessage->raise();
    if (!m_startTimer.isActive()) {
        m_alignPhase = -1;
        animateStartMessage();
        m_startTimer.start();
    }
}

Qt::Alignment TFormMainAP::startMessageAlignment(int ticks)
{
    // Left, centre, right, centre: a quarter of every 1000 ticks each.
    const int t = ((ticks % 1000) + 1000) % 1000;
    return t < 250 ? Qt::AlignLeft : t < 500 ? Qt::AlignHCenter : t < 750 ? Qt::AlignRight : Qt::AlignHCenter;
}

void TFormMainAP::animateStartMessage()
{
    const int t = m_ticks;
    m_ticks = (m_ticks + 1) % 1000;
    const int phase = t / 250;
    if (phase == m_alignPhase)
        return;  // changed only when the expected alignment moves on
    m_alignPhase = phase;
    m_startMessage->setAlignment(startMessageAlignment(t) | Qt::AlignVCenter);
}

void TFormMainAP::popupTimerFired()
{
    if (m_closing || m_popup->isVisible())
        return;
    if (m_popup->hasMessages())
        m_popup->showNext();
}

// ---- closing -----------------------------------------------------------------------------

void TFormMainAP::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    // 1. timers and effects stop, the news page goes blank, the link stops.
    m_popupTimer.stop();
    m_startTimer.stop();
    for (MovingTextCell* c : {m_statusCell, m_scroll0, m_scroll1})
        c->effect()->stop();
    m_newsBar->stop();
    const int openWindows = int(functionWindows().size() + extraWindows().size());
    m_link->shutdown();
    for (TFormClient* w : extraWindows())
        w->close();
    m_mdi->closeAllSubWindows();
    for (QDialog* d : {static_cast<QDialog*>(m_login), static_cast<QDialog*>(m_agreement),
                       static_cast<QDialog*>(m_popup), static_cast<QDialog*>(m_question)})
        if (d->isVisible())
            d->hide();

    // 2. the layout. The window count is kept as it was when no window could be
    // opened during this run (the directory never arrived).
    const bool maximized = isMaximized();
    const QSize normal = maximized ? normalGeometry().size() : size();
    FrameLayout::store(normal, maximized, m_directoryLoadedThisRun ? openWindows : -1);
    writeAppValue(QStringLiteral("SaveInfo"), m_actSaveData->isChecked() ? "1" : "0");
    event->accept();
}
