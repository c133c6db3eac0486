/*
 * Builds a function window's tool bar: list-source buttons with drop-down menus of rankings,
 * selections, markets and classes, chart display toggles, foreign lists and service buttons that
 * the server switches on. Clicks become signals such as listCommand with a ListSource,
 * displayOptionToggled and trendModeChosen; the bar itself never changes the shown list. The
 * window answers with markListSource, which releases every list button and clears the other menus'
 * radio marks before pressing the new source, and with setDisplayOptions, which mirrors the
 * settings. Buttons are found by object name through button(), and m_items pairs list sources with
 * menu actions so that itemFor can find them. Class menus are filled once, lazily, from the market
 * store's two group tables.
 */
#include "funcwin/ui/FuncToolBar.h"

#include "funcwin/ListCommands.h"
#include "funcwin/WindowSettings.h"

#include "foundation/CodePage.h"
#include "foundation/PlainText.h"
#include "foundation/FixedField.h"
#include "link/ListMessages.h"
#include "market/MarketStore.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

using funcwin::ListSource;
using Kind = funcwin::ListSource::Kind;

// Captions are UTF-8 Traditional text. A GB display encodes them as Big5, converts the bytes to GB
// and decodes the result, so each caption must be expressible in Big5.
QString FuncToolBar::menuCaption(const char* big5)
{
    const QString text = QString::fromUtf8(big5);
    if (!CodePage::isGbDisplay())
        return text;
    return CodePage::decodeGb(CodePage::convert(CodePage::encodeBig5(text), CodePage::kBig5ToGb));
}

namespace {

// Group-table words are GB bytes; a Traditional display shows them converted.
QString tableWord(QByteArrayView gb)
{
    // This works the other way from menuCaption: table words arrive as GB bytes, and only a
    // Traditional display converts them to Big5.
    if (CodePage::isGbDisplay())
        return CodePage::decodeGb(gb);
    return CodePage::decodeBig5(CodePage::convert(gb.toByteArray(), CodePage::kGbToBig5));
}

// A small picture: a coloured plate with one or two characters.
QIcon plateIcon(const QString& text, const QColor& colour)
{
    // The 18 by 18 pixmap matches the icon size set in the constructor. Text of two or more
    // characters gets a 9-pixel font instead of 12.
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(160));
    p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
    QFont f = p.font();
    f.setPixelSize(text.size() > 1 ? 9 : 12);
    f.setBold(true);
    p.setFont(f);
    // Light plates (lightness above 140) get black text, and darker plates white.
    p.setPen(colour.lightness() > 140 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, text);
    return QIcon(pm);
}

struct ToggleText {
    const char* big5;
    const char* gb;
};
// The table is indexed by the toggle number given to addToggle. Entry 0 belongs to the name list
// switch, and the rest to the chart option buttons.
constexpr ToggleText kToggles[] = {
    {"商品列表", "商品列表"},
    {"價位線", "价位线"},
    {"參考買賣標記", "参考买卖标记"},
    {"決策價線", "决策价线"},
    {"導航,導向線", "导航,导向线"},
    {"參考庫存動向線", "参考库存动向线"},
    {"參考力道能量線", "参考力道能量线"},
    {"參考頭部底部動向線", "参考头部底部动向线"},
    {"參考頭部，底部，超漲，超跌標記", "参考头部，底部，超涨，超跌标记"},
    {"參考買賣輔助標記", "参考买卖辅助标记"},
};

// The tip starts with close or open depending on whether the button is down, then names the
// option. toggle must be a valid index into kToggles.
QString toggleTip(int toggle, bool down)
{
    const ToggleText& t = kToggles[toggle];
    return CodePage::displayText(down ? "關閉-" : "打開-", down ? "关闭-" : "打开-") + CodePage::displayText(t.big5, t.gb);
}

struct SelectionItem {
    const char* button;
    const char* caption;
    const char* tipBig5;
    const char* tipGb;
    ListSource source;
};
// Each entry ties a hidden tool button, a menu caption and a list source together. Its position i
// also picks the plate colour and the number i + 1 on its icon.
const SelectionItem kSelections[] = {
    {"ToolButtonSelEndPlus", "日線盤後參考買進選股 End&Plus", "日線盤後參考買進選股", "日线盘後参考买进选股", {Kind::RankingPlus, ListR2, 0}},
    {"ToolButtonSelEndMinus", "日線盤後參考賣出選股 End&Minus", "日線盤後參考賣出選股", "日线盘後参考卖出选股", {Kind::RankingMinus, ListR2, 0}},
    {"ToolButtonSelRealPlus", "日線即時參考買進選股 &RealtimePlus", "日線即時參考買進選股", "日线即时参考买进选股", {Kind::RankingPlus, ListR3, 0}},
    {"ToolButtonSelRealMinus", "日線即時參考賣出選股 R&ealtimeMinus", "日線即時參考賣出選股", "日线即时参考卖出选股", {Kind::RankingMinus, ListR3, 0}},
    {"ToolButtonSelRealBSPlus", "即時參考買進強勢股 Realtime&HardPlus", "即時參考買進強勢股", "即时参考买进强势股", {Kind::RankingPlus, ListR4, 0}},
    {"ToolButtonSelRealBSMinus", "即時參考賣出弱勢股 Realtime&CoolMinus", "即時參考賣出弱勢股", "即时参考卖出弱势股", {Kind::RankingMinus, ListR4, 0}},
};

const QColor kSelectionColours[] = {QColor(255, 120, 120), QColor(120, 200, 120), QColor(255, 160, 80),
                                    QColor(80, 180, 160), QColor(230, 60, 60), QColor(40, 140, 60)};

struct ClassItem {
    int tag;
    const char* caption;
};
// buildAllStockMenu maps a negative tag to ListSource::kUnknownSub.
const ClassItem kListedClasses[] = {
    {0, "基金,權證,存託-上市"}, {1, "水泥工業-上市"}, {2, "食品工業-上市"}, {3, "塑膠工業-上市"},
    {4, "紡織纖維-上市"}, {5, "電機機械-上市"}, {6, "電器電纜-上市"}, {7, "化學生技醫療-上市"},
    {8, "玻璃陶瓷-上市"}, {9, "造紙工業-上市"}, {10, "鋼鐵工業-上市"}, {11, "橡膠工業-上市"},
    {12, "汽車工業-上市"}, {13, "電子工業-上市"}, {14, "建材營造-上市"}, {15, "航運業-上市"},
    {16, "觀光事業-上市"}, {17, "金融保險-上市"}, {18, "貿易百貨-上市"}, {19, "綜合-上市"},
    {20, "其他-上市"}, {-1, "未知-上市"},
};
const ClassItem kOtcClasses[] = {
    {2, "食品工業-櫃檯"}, {3, "塑膠工業-櫃檯"}, {4, "紡織纖維-櫃檯"}, {5, "電機機械-櫃檯"},
    {6, "電器電纜-櫃檯"}, {7, "化學生技醫療-櫃檯"}, {8, "玻璃陶瓷-櫃檯"}, {10, "鋼鐵工業-櫃檯"},
    {11, "橡膠工業-櫃檯"}, {13, "電子工業-櫃檯"}, {14, "建材營造-櫃檯"}, {15, "航運業-櫃檯"},
    {16, "觀光事業-櫃檯"}, {17, "金融保險-櫃檯"}, {18, "貿易百貨-櫃檯"}, {20, "其他-櫃檯"},
    {21, "生物科技業-櫃檯"}, {22, "通訊網路業-櫃檯"}, {23, "軟體業-櫃檯"}, {24, "證券業-櫃檯"},
    {80, "管理股票-櫃檯"}, {61, "水泥窯製營建-櫃檯"}, {62, "塑化紡織-櫃檯"}, {63, "電機電纜-櫃檯"},
    {64, "運輸工業-櫃檯"}, {65, "金融服務-櫃檯"}, {-1, "未知-櫃檯"},
};
// There are eight China classes. buildAllStockMenu adds index i to a base byte chosen per market.
const char* const kChinaClasses[] = {"指數類", "A 股類", "B 股類", "基金類", "債券類", "轉債類", "回購類", "其他類"};
const ClassItem kForeign[] = {{1, "外匯"}, {2, "貴金屬"}, {0, "國外重要指數"}};

}  // namespace

// Buttons appear on the bar in the order they are added here. The same order fills m_items and
// m_listButtons, which the later lookups walk.
FuncToolBar::FuncToolBar(const MarketStore& store, QWidget* parent) : QToolBar(parent), m_store(store)
{
    setObjectName(QStringLiteral("ToolBarFunc"));
    setAccessibleName(CodePage::displayText("功能列", "功能列"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(18, 18));

    // The name-list switch.
    QAction* names = addToggle("ToolButtonNameList", 0);
    names->setIcon(plateIcon(QStringLiteral("≡"), QColor(200, 200, 200)));
    // The switch is checked before its toggled connection exists, so no nameListToggled signal is
    // sent during construction.
    names->setChecked(true);
    connect(names, &QAction::toggled, this, [this](bool on) {
        refreshTips();
        emit nameListToggled(on);
    });
    QAction* add = addButton("ToolButtonAddUserStock", "將目前查看的股名加到自選股內", "将目前查看的股名加到自选股内", false);
    add->setIcon(plateIcon(QStringLiteral("+"), QColor(250, 230, 140)));
    connect(add, &QAction::triggered, this, &FuncToolBar::addUserStockWanted);
    QAction* warning = addButton("ToolButtonWarningStockSetup", "買賣警鈴", "买卖警铃", false);
    warning->setIcon(plateIcon(CodePage::displayText("鈴", "铃"), QColor(255, 160, 120)));
    connect(warning, &QAction::triggered, this, &FuncToolBar::warningSetupWanted);

    // User groups.
    QAction* user = addButton("ToolButtonUserStock", "顯示項目，自選股", "显示板块，自选股", false);
    user->setIcon(plateIcon(CodePage::displayText("自", "自"), QColor(250, 230, 140)));
    m_userMenu = new QMenu(this);
    m_userMenu->setObjectName(QStringLiteral("MenuUserGroups"));
    m_userGroup = new QActionGroup(this);
    // There is one checkable action per user group, all in one exclusive QActionGroup. Their texts
    // are filled by reloadUserGroups.
    for (int i = 0; i < kUserGroupCount; ++i) {
        QAction* a = m_userMenu->addAction(QString());
        a->setObjectName(QStringLiteral("UserGroup%1").arg(i + 1));
        a->setCheckable(true);
        m_userGroup->addAction(a);
        m_items.push_back({ListSource::userGroup(i), a});
        connect(a, &QAction::triggered, this, [this, i, a] { emit listCommand(ListSource::userGroup(i), a); });
    }
    reloadUserGroups();
    // The names may have changed since (the server's groups, the user's edits).
    connect(m_userMenu, &QMenu::aboutToShow, this, &FuncToolBar::reloadUserGroups);
    // With instant false the button's own click emits the userGroup(-1) list command, while the
    // arrow opens the group menu.
    addDropDown(user, m_userMenu, false);
    connect(user, &QAction::triggered, this, [this, user] { emit listCommand(ListSource::userGroup(-1), user); });

    QAction* search = addButton("ToolButtonSerchStock", "智能選股", "智能选股", true);
    search->setIcon(plateIcon(CodePage::displayText("智", "智"), QColor(160, 200, 255)));
    connect(search, &QAction::triggered, this,
            [this, search] { emit listCommand(ListSource::of(Kind::WindowList, ListL4), search); });
    // The drop-down edits and runs one of the ten screening conditions.
    QMenu* conditions = new QMenu(this);
    conditions->setObjectName(QStringLiteral("MenuScreeningConditions"));
    for (int i = 0; i < 10; ++i) {
        // Conditions 1 to 9 get their digit as accelerator. The tenth is written 1&0, so its
        // accelerator is 0.
        const QByteArray number = i < 9 ? "&" + QByteArray::number(i + 1) : QByteArray("1&0");
        QAction* a = conditions->addAction(CodePage::displayText(("修改，執行條件 " + number).constData(), ("修改，执行条件 " + number).constData()));
        a->setObjectName(QStringLiteral("ScreeningCondition%1").arg(i + 1));
        // The signal carries the zero-based condition slot, 0 to 9.
        connect(a, &QAction::triggered, this, [this, i] { emit screeningSlotWanted(i); });
    }
    addDropDown(search, conditions, false);

    struct Plain {
        const char* name;
        const char* big5;
        const char* gb;
        const char* plate;
        const char* plateGb;
        QColor colour;
        ListSource source;
    };
    const Plain plains[] = {
        {"ToolButtonBuyStock", "參考買進股", "参考买进股", "買", "买", QColor(255, 100, 100), ListSource::of(Kind::ReferenceBuy)},
        {"ToolButtonSellStock", "參考賣出股", "参考卖出股", "賣", "卖", QColor(80, 180, 80), ListSource::of(Kind::ReferenceSell)},
        {"ToolButtonGainMoney", "參考獲利金額前100排名股", "参考获利金额前100排名股", "$", "$", QColor(255, 210, 80), ListSource::of(Kind::WindowList, ListL2)},
        {"ToolButtonGainPercent", "參考獲利比率前100排名股", "参考获利比率前100排名股", "%", "%", QColor(255, 210, 80), ListSource::of(Kind::WindowList, ListL3)},
    };
    for (const Plain& p : plains) {
        QAction* a = addButton(p.name, p.big5, p.gb, true);
        a->setIcon(plateIcon(CodePage::displayText(p.plate, p.plateGb), p.colour));
        // The source is copied into the lambda, since p only lives for this loop pass.
        const ListSource source = p.source;
        connect(a, &QAction::triggered, this, [this, source, a] { emit listCommand(source, a); });
    }
    addSeparator();

    // Heads, bottoms and market ranks.
    QAction* hfud = addButton("ToolButtonHFUD", "參考可能頭部，底部，超漲，超跌", "关注可能头部，底部，超涨，超跌", true);
    hfud->setIcon(plateIcon(QStringLiteral("HF"), QColor(200, 160, 255)));
    QMenu* hfudMenu = new QMenu(this);
    hfudMenu->setObjectName(QStringLiteral("MenuHeadsAndRanks"));
    m_hfudGroup = new QActionGroup(this);
    listItem(hfudMenu, m_hfudGroup, "參考可能頭部 Had &crest stock", ListSource::of(Kind::RankingMinus, ListR5));
    listItem(hfudMenu, m_hfudGroup, "參考可能底部 Had &fundus stock", ListSource::of(Kind::RankingPlus, ListR5));
    listItem(hfudMenu, m_hfudGroup, "參考可能超漲 Over &up stock", ListSource::of(Kind::RankingMinus, ListR6));
    listItem(hfudMenu, m_hfudGroup, "參考可能超跌 Over &down stock", ListSource::of(Kind::RankingPlus, ListR6));
    listItem(hfudMenu, m_hfudGroup, "參考可能持續多方 Lasted &BuyList ", ListSource::of(Kind::RankingPlus, ListR9));
    listItem(hfudMenu, m_hfudGroup, "參考可能持續空方 Lasted &SellList ", ListSource::of(Kind::RankingMinus, ListR9));
    {
        // market 0 SH_A, 1 SH_B, 2 SZ_A, 3 SZ_B; ranks 0 Vibration, 1 Rise Width,
        // 2 Fall Width, 3 Rise Energy, 4 Fall Energy.
        const char* const names[4][5] = {
            {"滬A股 震幅排名 SH_A Vibration", "滬A股 漲幅排名 SH_A Rise Width", "滬A股 跌幅排名 SH_A Fall Width",
             "滬A股 量能正向排名 SH_A Rise Energy", "滬A股 量能負向排名 SH_A Fall Energy"},
            {"滬B股 震幅排名 SH_B Vibration", "滬B股 漲幅排名 SH_B Rise Width", "滬B股 跌幅排名 SH_B Fall Width",
             "滬B股 量能正向排名 SH_B Rise Energy", "滬B股 量能負向排名 SH_B Fall Energy"},
            {"深A股 震幅排名 SZ_A Vibration", "深A股 漲幅排名 SZ_A Rise Width", "深A股 跌幅排名 SZ_A Fall Width",
             "深A股 量能正向排名 SZ_A Rise Energy", "深A股 量能負向排名 SZ_A Fall Energy"},
            {"深B股 震幅排名 SZ_B Vibration", "深B股 漲幅排名 SZ_B Rise Width", "深B股 跌幅排名 SZ_B Fall Width",
             "深B股 量能正向排名 SZ_B Rise Energy", "深B股 量能負向排名 SZ_B Fall Energy"},
        };
        auto rank = [&](int market, int r) {
            listItem(hfudMenu, m_hfudGroup, names[market][r],
                     ListSource::of(Kind::ScreeningSlot, funcwin::marketRankSlot(market, r)));
        };
        // There are two passes, one per exchange: sz 0 covers markets 0 and 1, and sz 1 covers
        // markets 2 and 3. Each pass adds ranks 3, 0 and 1 for both markets, then ranks 4 and 2,
        // with separators before each block.
        for (int sz = 0; sz < 2; ++sz) {
            const int a = sz * 2, b = sz * 2 + 1;
            hfudMenu->addSeparator();
            for (int m : {a, b})
                for (int r : {3, 0, 1})
                    rank(m, r);
            hfudMenu->addSeparator();
            for (int m : {a, b})
                for (int r : {4, 2})
                    rank(m, r);
        }
    }
    // This drop-down only opens its menu, so addDropDown's guard keeps the button's pressed state
    // tied to the current mark.
    addDropDown(hfud, hfudMenu, true);

    // Energy lists.
    QAction* plus = addButton("ToolButtonEnergyPlue", "能量力道正向參考推薦股", "能量力道正向参考推荐股", true);
    plus->setIcon(plateIcon(QStringLiteral("E+"), QColor(255, 120, 120)));
    QMenu* plusMenu = new QMenu(this);
    plusMenu->setObjectName(QStringLiteral("MenuEnergyPlus"));
    m_plusGroup = new QActionGroup(this);
    listItem(plusMenu, m_plusGroup, "即時能量力道正向30名股 &Real-time energy plus 30 stocks", ListSource::of(Kind::RankingPlus, ListR1));
    listItem(plusMenu, m_plusGroup, "近日能量力道正向30名股 Energy &plus 30 stocks", ListSource::of(Kind::RankingPlus, ListR0));
    listItem(plusMenu, m_plusGroup, "近3日正向主力，大戶能量比  Energy plus ratio with &3 days", ListSource::of(Kind::RankingPlus, ListR7));
    listItem(plusMenu, m_plusGroup, "近6日正向主力，大戶能量比  Energy plus ratio with &6 days", ListSource::of(Kind::RankingPlus, ListR8));
    listItem(plusMenu, m_plusGroup, "近日主力量能比排名 &MainEnergy percent list", ListSource::of(Kind::RankingPlus, ListR10));
    addDropDown(plus, plusMenu, true);
    QAction* minus = addButton("ToolButtonEnergyMinus", "能量力道負向參考推薦股", "能量力道负向参考推荐股", true);
    minus->setIcon(plateIcon(QStringLiteral("E-"), QColor(90, 170, 90)));
    QMenu* minusMenu = new QMenu(this);
    minusMenu->setObjectName(QStringLiteral("MenuEnergyMinus"));
    m_minusGroup = new QActionGroup(this);
    listItem(minusMenu, m_minusGroup, "即時能量力道負向30名股 &Real-time energy minus 30 stocks", ListSource::of(Kind::RankingMinus, ListR1));
    listItem(minusMenu, m_minusGroup, "近日能量力道負向30名股 &Energy minus 30 stocks", ListSource::of(Kind::RankingMinus, ListR0));
    listItem(minusMenu, m_minusGroup, "近3日負向主力，大戶能量比  Energy minus ratio with &3 days", ListSource::of(Kind::RankingMinus, ListR7));
    listItem(minusMenu, m_minusGroup, "近6日負向主力，大戶能量比  Energy minus ratio with &6 days", ListSource::of(Kind::RankingMinus, ListR8));
    addDropDown(minus, minusMenu, true);

    // The six selections: one drop-down, the six buttons hidden behind it.
    QAction* common = addButton("ToolButtonCommonSelStock", "日線盤後,即時,參考買進賣出選股", "日线盘后,即时,参考买进卖出选股", false);
    common->setIcon(plateIcon(QStringLiteral("S"), QColor(255, 180, 120)));
    // The first icon is kept in a property, so markListSource can restore it after a selection has
    // replaced it.
    common->setProperty("vqInitialIcon", QVariant::fromValue(common->icon()));
    QMenu* selMenu = new QMenu(this);
    selMenu->setObjectName(QStringLiteral("MenuSelections"));
    m_selectionGroup = new QActionGroup(this);
    for (size_t i = 0; i < std::size(kSelections); ++i) {
        const SelectionItem& s = kSelections[i];
        QAction* item = listItem(selMenu, m_selectionGroup, s.caption, s.source);
        // Items start out uncheckable. markListSource later makes only the chosen selection
        // checkable and checked.
        item->setCheckable(false);
        item->setIcon(plateIcon(QString::number(i + 1), kSelectionColours[i]));
        // The hidden button carries the selection's object name into m_listButtons. It also holds
        // the tip and icon that markListSource copies onto the common drop-down.
        QAction* hidden = addButton(s.button, s.tipBig5, s.tipGb, true);
        hidden->setIcon(item->icon());
        hidden->setVisible(false);
        const ListSource source = s.source;
        connect(hidden, &QAction::triggered, this, [this, source, hidden] { emit listCommand(source, hidden); });
    }
    addDropDown(common, selMenu, true);
    addSeparator();

    // The directory, its markets and classes.
    QAction* all = addButton("ToolButtonAllStock", "顯示所有股名,分類等", "显示所有股名,分类等", false);
    all->setIcon(plateIcon(CodePage::displayText("全", "全"), QColor(180, 220, 255)));
    m_classGroup = new QActionGroup(this);
    // ExclusiveOptional lets markListSource uncheck every class item, so that no class is marked
    // at all.
    m_classGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The menu is built after m_classGroup exists, because its items join that group. It also
    // needs the all-stock button added above.
    buildAllStockMenu();
    connect(all, &QAction::triggered, this, [this, all] { emit listCommand(ListSource::of(Kind::StockDirectory), all); });
    QAction* cls = addButton("ToolButtonClass", "板塊分類", "板块分类", true);
    cls->setIcon(plateIcon(CodePage::displayText("板", "板"), QColor(180, 220, 255)));
    m_classMenu = new QMenu(this);
    m_classMenu->setObjectName(QStringLiteral("MenuClasses"));
    // The class button's menu is registered as market group 5, so its tags start at 5 * 65536 when
    // buildClassMenus fills it.
    m_classContainers.push_back({m_classMenu, 5});
    addDropDown(cls, m_classMenu, true);
    // The group name tables may arrive after the window was first shown.
    connect(m_classMenu, &QMenu::aboutToShow, this, &FuncToolBar::buildClassMenus);
    QAction* futures = addButton("ToolButtonFutures", "股指期貨(暫免)", "股指期货(暂免)", true);
    futures->setIcon(plateIcon(CodePage::displayText("指", "指"), QColor(220, 220, 120)));
    connect(futures, &QAction::triggered, this,
            [this, futures] { emit listCommand(ListSource::of(Kind::IndexList), futures); });
    addSeparator();

    // Display options of the K charts.
    struct Option {
        const char* name;
        int toggle;
        const char* plate;
    };
    const Option options[] = {
        {"ToolButtonPriceLine", 1, "P"},      {"ToolButtonBuySellMark", 2, "B"}, {"ToolButtonAuxBuySellMark", 9, "b"},
        {"ToolButtonHeadFundusMark", 8, "H"}, {"ToolButtonDecision", 3, "D"},    {"ToolButtonBarTrend", 7, "T"},
        {"ToolButtonEnergyMark", 6, "E"},     {"ToolButtonStorageMark", 5, "S"},
    };
    for (const Option& o : options) {
        QAction* a = addToggle(o.name, o.toggle);
        a->setIcon(plateIcon(QString::fromLatin1(o.plate), QColor(230, 230, 230)));
        const QString name = QString::fromLatin1(o.name);
        connect(a, &QAction::triggered, this, [this, name](bool on) {
            refreshTips();
            emit displayOptionToggled(name, on);
        });
    }
    QAction* trend = addToggle("ToolButtonTrend", 4);
    trend->setIcon(plateIcon(QStringLiteral("~"), QColor(230, 230, 230)));
    QMenu* trendMenu = new QMenu(this);
    trendMenu->setObjectName(QStringLiteral("MenuTrendModes"));
    m_trendGroup = new QActionGroup(this);
    const std::pair<const char*, int> modes[] = {{"導航線 &Trend", funcwin::WindowSettings::TrendNavigation},
                                                 {"導向線 Trend&Long", funcwin::WindowSettings::TrendOrientation},
                                                 {"導航，導向趨勢對比 Trend&Compare", funcwin::WindowSettings::TrendBoth},
                                                 {"關閉導航，導向線 Trend C&lose", funcwin::WindowSettings::TrendOff}};
    // Each mode's value is stored as action data. setDisplayOptions checks the action whose data
    // equals showTrend.
    for (const auto& [caption, mode] : modes) {
        QAction* a = trendMenu->addAction(menuCaption(caption));
        a->setCheckable(true);
        a->setData(mode);
        m_trendGroup->addAction(a);
        const int m = mode;
        connect(a, &QAction::triggered, this, [this, m] {
            // Choosing the off mode releases the trend button, and any other mode presses it,
            // before the window hears of the choice.
            button(QStringLiteral("ToolButtonTrend"))->setChecked(m != funcwin::WindowSettings::TrendOff);
            refreshTips();
            emit trendModeChosen(m);
        });
    }
    addDropDown(trend, trendMenu, true);
    addSeparator();

    // Foreign lists.
    const bool china = CodePage::isChinaMode();
    struct Foreign {
        const char* name;
        const char* big5;
        const char* gb;
        int sub;
        const char* plate;
    };
    const Foreign foreign[] = {
        {"ToolButtonCashRate", "國際重要外匯(暫免)", "国际重要外汇(暂免)", 1, "$"},
        {"ToolButtonForeignWeightIndex", "國際主要金融指數(暫免)", "国际主要金融指数(暂免)", 0, "I"},
        {"ToolButtonNobleMetal", "國際貴金屬報價(暫免)", "国际贵金属报价(暂免)", 2, "Au"},
    };
    for (const Foreign& f : foreign) {
        QAction* a = addButton(f.name, f.big5, f.gb, true);
        a->setIcon(plateIcon(QString::fromLatin1(f.plate), QColor(200, 230, 200)));
        // China mode uses a prefix-byte source, and otherwise a kind-class source. markListSource
        // rebuilds the same source to find the matching foreign menu item.
        const ListSource source = china ? ListSource::of(Kind::PrefixByte, 176 + f.sub)
                                        : ListSource::of(Kind::KindClass, 176, f.sub);
        connect(a, &QAction::triggered, this, [this, source, a] { emit listCommand(source, a); });
    }
    addSeparator();

    // The common stock lists of the server: the frame shows their window.
    QAction* commonLists = addButton("ToolButtonCommonStockList", "定制化股票池", "定制化股票池", false);
    commonLists->setIcon(plateIcon(CodePage::displayText("池", "池"), QColor(200, 200, 255)));
    commonLists->setVisible(false);   // until the server has sent a list
    connect(commonLists, &QAction::triggered, this, &FuncToolBar::commonStockListWanted);
    // Customer service and help open in the desktop's browser.
    QAction* service = addButton("ToolButtonUC", "客服", "客服", false);
    service->setIcon(plateIcon(QStringLiteral("?"), QColor(255, 220, 160)));
    service->setVisible(false);
    // Only an address that browsableUrl accepts is opened. Anything else is ignored without a
    // message.
    connect(service, &QAction::triggered, this, [this] {
        if (const QUrl url = browsableUrl(m_serviceAddress); url.isValid())
            QDesktopServices::openUrl(url);
    });
    QAction* help = addButton("ToolButtonHelp", "幫助，功能說明", "帮助，功能说明", false);
    help->setIcon(plateIcon(QStringLiteral("H?"), QColor(255, 220, 160)));
    help->setVisible(false);
    connect(help, &QAction::triggered, this, [this] {
        if (const QUrl url = browsableUrl(m_helpAddress); url.isValid())
            QDesktopServices::openUrl(url);
    });

    // The sales chat (the frame's chat window) and the page service (addresses for
    // the announcement page): shown when the server supplies them.
    QAction* chat = addButton("ToolButtonSalesChat", "線上客服洽談", "在线客服洽谈", false);
    chat->setIcon(plateIcon(CodePage::displayText("談", "谈"), QColor(200, 255, 200)));
    chat->setVisible(false);
    connect(chat, &QAction::triggered, this, &FuncToolBar::salesChatWanted);
    QAction* protector = addButton("ToolButtonProtector", "資訊服務", "资讯服务", false);
    protector->setIcon(plateIcon(CodePage::displayText("訊", "讯"), QColor(200, 255, 200)));
    protector->setVisible(false);
    m_serviceMenu = new QMenu(this);
    m_serviceMenu->setObjectName(QStringLiteral("MenuPageService"));
    addDropDown(protector, m_serviceMenu, false);
    // The button's own click opens the first page service, while its menu offers all of them.
    connect(protector, &QAction::triggered, this, [this] {
        if (!m_pageServices.empty())
            emit pageServiceButton(m_pageServices.front().address);
    });

    refreshTips();
}

void FuncToolBar::setSalesChatVisible(bool on)
{
    button(QStringLiteral("ToolButtonSalesChat"))->setVisible(on);
}

void FuncToolBar::setPageServices(const std::vector<PageServiceItem>& items)
{
    // The menu is rebuilt from nothing on each call. An empty list hides the button.
    m_pageServices = items;
    m_serviceMenu->clear();
    for (const PageServiceItem& item : items) {
        QAction* a = m_serviceMenu->addAction(plaintext::menuCaption(item.caption));
        // The address is captured by value, so each action keeps its own.
        connect(a, &QAction::triggered, this, [this, address = item.address] { emit pageServiceChosen(address); });
    }
    button(QStringLiteral("ToolButtonProtector"))->setVisible(!items.empty());
}

QAction* FuncToolBar::button(const QString& name) const
{
    // Only direct children are searched. Tool bar buttons are parented to the bar, while menu
    // items belong to their menus and are never found here.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QAction* FuncToolBar::itemFor(ListSource source) const
{
    // The search is linear in insertion order. The first action with an equal source wins, and the
    // result is null if none matches.
    for (const auto& [s, a] : m_items)
        if (s == source)
            return a;
    return nullptr;
}

QAction* FuncToolBar::addButton(const char* name, const char* big5Tip, const char* gbTip, bool checkable)
{
    // The tip doubles as the action text, which also becomes the tool tip and, when a widget
    // exists, its accessible name.
    QAction* a = new QAction(CodePage::displayText(big5Tip, gbTip), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(a->text());
    a->setCheckable(checkable);
    addAction(a);
    if (QWidget* w = widgetForAction(a))
        w->setAccessibleName(a->text());
    const QString n = a->objectName();
    // Every button that chooses a list is released and pressed by the list source.
    static const char* const kListButtons[] = {
        "ToolButtonUserStock", "ToolButtonSerchStock", "ToolButtonBuyStock", "ToolButtonSellStock",
        "ToolButtonGainMoney", "ToolButtonGainPercent", "ToolButtonHFUD", "ToolButtonEnergyPlue",
        "ToolButtonEnergyMinus", "ToolButtonAllStock", "ToolButtonClass", "ToolButtonFutures",
        "ToolButtonSelEndPlus", "ToolButtonSelEndMinus", "ToolButtonSelRealPlus", "ToolButtonSelRealMinus",
        "ToolButtonSelRealBSPlus", "ToolButtonSelRealBSMinus", "ToolButtonCommonSelStock",
        "ToolButtonCashRate", "ToolButtonForeignWeightIndex", "ToolButtonNobleMetal"};
    // Buttons are registered by name when created. A list button is released by markListSource
    // only if it was made here under one of these names.
    for (const char* b : kListButtons)
        if (n == QLatin1String(b))
            m_listButtons.push_back(a);
    return a;
}

QAction* FuncToolBar::addToggle(const char* name, int toggle)
{
    // The texts start empty. refreshTips fills them from kToggles according to the checked state.
    QAction* a = addButton(name, "", "", true);
    m_toggles.push_back({a, toggle});
    return a;
}

QAction* FuncToolBar::listItem(QMenu* menu, QActionGroup* group, const char* big5Caption, ListSource source)
{
    QAction* a = menu->addAction(menuCaption(big5Caption));
    a->setCheckable(true);
    // group may be null, in which case the item only joins m_items and the menu.
    if (group)
        group->addAction(a);
    m_items.push_back({source, a});
    connect(a, &QAction::triggered, this, [this, source, a] { emit listCommand(source, a); });
    return a;
}

void FuncToolBar::addDropDown(QAction* button, QMenu* menu, bool instant)
{
    button->setMenu(menu);
    if (auto* tb = qobject_cast<QToolButton*>(widgetForAction(button))) {
        // In instant mode a click anywhere opens the menu. In the other mode the arrow opens it
        // and the body triggers the action.
        tb->setPopupMode(instant ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
        // A drop-down that only opens its menu keeps the state the list source gave it.
        if (instant && button->isCheckable())
            connect(button, &QAction::toggled, this, [this, button](bool) {
                // A click on an instant drop-down would flip its checked state. The guard sets it
                // back to match whether the button is the current mark. The inner setChecked
                // re-emits toggled, but that second call finds the states equal and stops.
                const bool marked = button->objectName() == m_mark;
                if (button->isChecked() != marked)
                    button->setChecked(marked);
            });
    }
}

void FuncToolBar::buildAllStockMenu()
{
    QMenu* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MenuMarketsAndClasses"));
    const bool china = CodePage::isChinaMode();
    auto classItem = [&](QMenu* m, const char* caption, ListSource source) { listItem(m, m_classGroup, caption, source); };
    // China mode offers containers and prefix-byte classes. The other mode offers listed and OTC
    // classes and kind-class sources.
    if (china) {
        QMenu* trades = menu->addMenu(menuCaption("行業分類"));
        const std::pair<const char*, int> containers[] = {
            {"全股顯示", 5}, {"A 股行業-上證", 1}, {"B 股行業-上證", 2}, {"A 股行業-深證", 3}, {"B 股行業-深證", 4}};
        for (const auto& [caption, group] : containers) {
            QMenu* sub = trades->addMenu(menuCaption(caption));
            sub->setObjectName(QStringLiteral("MenuClassGroup%1").arg(group));
            // These containers stay empty until buildClassMenus fills each one with its own group
            // number.
            m_classContainers.push_back({sub, group});
        }
        for (int market = 0; market < 2; ++market) {
            menu->addSeparator();
            for (int i = 0; i < 8; ++i) {
                const QByteArray caption = QByteArray(kChinaClasses[i]) + (market == 0 ? "-上証" : "-深証");
                // The prefix byte is 48 + i for the first market and 80 + i for the second. For
                // example, class 2 of the second market gives 82.
                classItem(menu, caption.constData(), ListSource::of(Kind::PrefixByte, (market == 0 ? 48 : 80) + i));
            }
        }
        menu->addSeparator();
        QMenu* foreign = menu->addMenu(menuCaption("外匯,貴金屬,國外重要指數(暫免)"));
        for (const ClassItem& f : kForeign)
            classItem(foreign, f.caption, ListSource::of(Kind::PrefixByte, 176 + f.tag));
    } else {
        QMenu* listed = menu->addMenu(menuCaption("上市各類股"));
        for (const ClassItem& c : kListedClasses)
            classItem(listed, c.caption, ListSource::of(Kind::KindClass, 96, c.tag < 0 ? ListSource::kUnknownSub : c.tag));
        QMenu* otc = menu->addMenu(menuCaption("櫃檯各類股"));
        for (const ClassItem& c : kOtcClasses)
            classItem(otc, c.caption, ListSource::of(Kind::KindClass, 128, c.tag < 0 ? ListSource::kUnknownSub : c.tag));
        classItem(menu, "台指期貨", ListSource::of(Kind::KindClass, 160, ListSource::kAnySub));
        classItem(menu, "摩根期貨", ListSource::of(Kind::KindClass, 168, ListSource::kAnySub));
        QMenu* foreign = menu->addMenu(menuCaption("外匯,貴金屬,國外重要指數"));
        for (const ClassItem& f : kForeign)
            classItem(foreign, f.caption, ListSource::of(Kind::KindClass, 176, f.tag));
    }
    addDropDown(button(QStringLiteral("ToolButtonAllStock")), menu, false);
    // Opening this menu also tries to fill the class containers, which succeeds once both group
    // tables have arrived.
    connect(menu, &QMenu::aboutToShow, this, &FuncToolBar::buildClassMenus);
}

void FuncToolBar::buildClassMenus()
{
    const auto& first = m_store.groupTable1();
    const auto& second = m_store.groupTable2();
    // The menus are built only once. While either table is empty the call returns, and the next
    // menu opening tries again.
    if (m_classMenusBuilt || first.empty() || second.empty())
        return;
    m_classMenusBuilt = true;
    for (const auto& [container, group] : m_classContainers)
        fillClassMenu(container, group);
}

void FuncToolBar::fillClassMenu(QMenu* menu, int marketGroup)
{
    menu->clear();
    const auto& first = m_store.groupTable1();
    const auto& second = m_store.groupTable2();
    for (size_t i = 0; i < first.size(); ++i) {
        // The market group goes in the top part of the tag, the 1-based class index times 256 in
        // the middle, and the 1-based sub-class index in the low part. For example, group 5, class
        // index 2 (i + 1 = 3) and sub-class j = 1 give 327680 + 768 + 2 = 328450.
        const int tag = marketGroup * 65536 + int(i + 1) * 256;
        const QByteArrayView word1 = fixedFieldView(first[i].first);
        const QString caption = tableWord(fixedFieldView(first[i].second));
        std::vector<size_t> children;
        for (size_t j = 0; j < second.size(); ++j) {
            const QByteArrayView w = fixedFieldView(second[j].first);
            // A second-table entry is a child when its key begins with the class's key, compared
            // without case. An empty class key has no children.
            if (!word1.isEmpty() && w.size() >= word1.size() &&
                w.first(word1.size()).toByteArray().compare(word1, Qt::CaseInsensitive) == 0)
                children.push_back(j);
        }
        auto add = [&](QMenu* m, const QString& text, int t) {
            QAction* a = m->addAction(plaintext::menuCaption(text));
            a->setCheckable(true);
            m_classGroup->addAction(a);
            const ListSource source = ListSource::of(Kind::ClassTag, t);
            m_items.push_back({source, a});
            connect(a, &QAction::triggered, this, [this, source, a] { emit listCommand(source, a); });
        };
        // A class without children becomes a plain item carrying its tag.
        if (children.empty()) {
            add(menu, caption, tag);
            continue;
        }
        // A class with sub-classes: the class itself first, then its sub-classes.
        QMenu* sub = menu->addMenu(plaintext::menuCaption(caption));
        add(sub, caption, tag);
        sub->addSeparator();
        for (size_t j : children)
            add(sub, tableWord(fixedFieldView(second[j].second)), tag + int(j + 1));
    }
}

void FuncToolBar::reloadUserGroups()
{
    const QList<QAction*> items = m_userGroup->actions();
    // The loop is bounded by both the action count and kUserGroupCount.
    for (int i = 0; i < items.size() && i < kUserGroupCount; ++i) {
        QString name = CodePage::toDisplay(fixedFieldView(m_store.userGroup(i).name));
        // A blank name falls back to the numbered default. For example, group index 2 shows the
        // number 3.
        if (name.trimmed().isEmpty())
            name = CodePage::displayText("自選股 %1", "自选股 %1").arg(i + 1);
        items[i]->setText(plaintext::menuCaption(name));
    }
}

int FuncToolBar::checkedUserGroup() const
{
    const QList<QAction*> items = m_userGroup->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            return i;
    // When no group is checked the result is 0, the same as the first group.
    return 0;
}

void FuncToolBar::checkUserGroup(int index)
{
    const QList<QAction*> items = m_userGroup->actions();
    // Out-of-range indexes are ignored.
    if (index >= 0 && index < items.size())
        items[index]->setChecked(true);
}

void FuncToolBar::markListSource(const QString& mark, QAction* chosen)
{
    // m_mark is set first, because the guard in addDropDown reads it whenever a button's toggled
    // fires below.
    m_mark = mark;
    // 1. every list button released; the radio marks of the other menus cleared.
    for (QAction* a : m_listButtons) {
        // The signals are blocked so the addDropDown guard cannot press the previous mark's button
        // again.
        const QSignalBlocker block(a);
        a->setChecked(false);
    }
    auto clearGroup = [chosen](QActionGroup* g) {
        for (QAction* a : g->actions())
            if (a != chosen)
                a->setChecked(false);
    };
    const bool hfud = mark == QLatin1String("ToolButtonHFUD");
    if (!hfud) {
        // An exclusive group will not uncheck its checked action. The policy drops to None while
        // clearing and then goes back.
        m_hfudGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        clearGroup(m_hfudGroup);
        m_hfudGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    for (auto [group, name] : {std::pair{m_plusGroup, "ToolButtonEnergyPlue"}, std::pair{m_minusGroup, "ToolButtonEnergyMinus"}})
        if (mark != QLatin1String(name)) {
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            clearGroup(group);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        }
    // The all-stock button and the three foreign buttons share the class items. A class item keeps
    // its mark only when the mark is one of these and the chosen action belongs to that group.
    const bool allStock = mark == QLatin1String("ToolButtonAllStock") || mark.startsWith(QLatin1String("ToolButtonCash")) ||
                          mark == QLatin1String("ToolButtonForeignWeightIndex") || mark == QLatin1String("ToolButtonNobleMetal");
    if (!allStock || !m_classGroup->actions().contains(chosen))
        clearGroup(m_classGroup);
    QAction* common = button(QStringLiteral("ToolButtonCommonSelStock"));
    // The selection drop-down gets its first icon and its own tip back. Step 3 replaces them again
    // when the mark is a selection.
    common->setIcon(common->property("vqInitialIcon").value<QIcon>());
    common->setToolTip(common->text());
    for (QAction* a : m_selectionGroup->actions())
        a->setIconVisibleInMenu(true);
    // 2. the new source pressed.
    if (QAction* b = button(mark)) {
        const QSignalBlocker block(b);
        // The button is made checkable so that buttons created uncheckable, such as the user-group
        // or all-stock button, can still show as pressed.
        b->setCheckable(true);
        b->setChecked(true);
    }
    // A chosen menu item gets its own check, unless it is one of the list buttons already handled
    // above.
    if (chosen && chosen->isCheckable() && !m_listButtons.empty() &&
        std::find(m_listButtons.begin(), m_listButtons.end(), chosen) == m_listButtons.end())
        chosen->setChecked(true);
    // 3. a selection list: its drop-down takes the list's tip and picture, its item a check.
    for (size_t i = 0; i < std::size(kSelections); ++i) {
        if (mark != QLatin1String(kSelections[i].button))
            continue;
        const QAction* b = button(mark);
        common->setToolTip(b->toolTip());
        common->setIcon(b->icon());
        common->setChecked(true);
        // The menu items are in table order, so index i is the item of kSelections[i]. Hiding its
        // icon marks it as the chosen one.
        QAction* item = m_selectionGroup->actions().value(int(i));
        if (item)
            item->setIconVisibleInMenu(false);
    }
    for (QAction* a : m_selectionGroup->actions()) {
        // The hidden icon marks the chosen item, which alone becomes checkable and checked. Every
        // other selection item loses both.
        a->setCheckable(!a->isIconVisibleInMenu());
        a->setChecked(!a->isIconVisibleInMenu());
    }
    // 4. a foreign list: the foreign menu item of its kind gets the radio mark.
    if (!chosen || !m_classGroup->actions().contains(chosen)) {
        const std::pair<const char*, int> foreign[] = {
            {"ToolButtonCashRate", 1}, {"ToolButtonNobleMetal", 2}, {"ToolButtonForeignWeightIndex", 0}};
        for (const auto& [name, sub] : foreign)
            if (mark == QLatin1String(name)) {
                const ListSource s = CodePage::isChinaMode() ? ListSource::of(Kind::PrefixByte, 176 + sub)
                                                             : ListSource::of(Kind::KindClass, 176, sub);
                if (QAction* item = itemFor(s))
                    item->setChecked(true);
            }
    }
    refreshTips();
}

void FuncToolBar::setDisplayOptions(const funcwin::WindowSettings& s)
{
    // Each chart option button is paired with its settings flag. The trend button is pressed for
    // any mode but TrendOff.
    const std::pair<const char*, bool> flags[] = {
        {"ToolButtonPriceLine", s.showCursorPrice}, {"ToolButtonBuySellMark", s.showBSInfo},
        {"ToolButtonAuxBuySellMark", s.showAuxBSInfo}, {"ToolButtonHeadFundusMark", s.showHeadFundus},
        {"ToolButtonDecision", s.showDecision}, {"ToolButtonBarTrend", s.showBarTrend},
        {"ToolButtonEnergyMark", s.showEnergy}, {"ToolButtonStorageMark", s.showStorageMark},
        {"ToolButtonTrend", s.showTrend != funcwin::WindowSettings::TrendOff},
    };
    for (const auto& [name, on] : flags)
        if (QAction* a = button(QString::fromLatin1(name))) {
            const QSignalBlocker block(a);
            a->setChecked(on);
        }
    // The data holds the mode, so only the action matching showTrend is checked.
    for (QAction* a : m_trendGroup->actions())
        a->setChecked(a->data().toInt() == s.showTrend);
    // The trend button's picture names the lines shown.
    const QString trendPlate = s.showTrend == funcwin::WindowSettings::TrendOrientation ? QStringLiteral("≈")
                               : s.showTrend == funcwin::WindowSettings::TrendBoth      ? QStringLiteral("≋")
                                                                                        : QStringLiteral("~");
    // The plate changes with the mode: orientation and both have their own plates, and navigation
    // or off shows the default one.
    button(QStringLiteral("ToolButtonTrend"))->setIcon(plateIcon(trendPlate, QColor(230, 230, 230)));
    refreshTips();
}

void FuncToolBar::setChartButtonsVisible(bool visible)
{
    for (const char* name : {"ToolButtonPriceLine", "ToolButtonBuySellMark", "ToolButtonAuxBuySellMark",
                             "ToolButtonHeadFundusMark", "ToolButtonDecision", "ToolButtonBarTrend",
                             "ToolButtonEnergyMark", "ToolButtonStorageMark", "ToolButtonTrend"})
        if (QAction* a = button(QString::fromLatin1(name)))
            a->setVisible(visible);
}

void FuncToolBar::setNameListShown(bool shown)
{
    QAction* a = button(QStringLiteral("ToolButtonNameList"));
    // The state is set only on a real change, so toggled fires just then and the window hears of
    // it once.
    if (a->isChecked() != shown)
        a->setChecked(shown);   // toggled() tells the window
}

void FuncToolBar::refreshTips()
{
    for (const auto& [a, toggle] : m_toggles) {
        // The text, tool tip and accessible name all follow the button's current checked state.
        const QString tip = toggleTip(toggle, a->isChecked());
        a->setText(tip);
        a->setToolTip(tip);
        if (QWidget* w = widgetForAction(a))
            w->setAccessibleName(tip);
    }
}

void FuncToolBar::setCommonListsAvailable(bool available)
{
    button(QStringLiteral("ToolButtonCommonStockList"))->setVisible(available);
}

void FuncToolBar::setWebAddresses(const QByteArray& service, const QByteArray& help)
{
    m_serviceAddress = service.trimmed();
    m_helpAddress = help.trimmed();
    // The service button needs an address longer than 5 bytes, and help longer than 10. Shorter
    // addresses hide the buttons.
    button(QStringLiteral("ToolButtonUC"))->setVisible(m_serviceAddress.size() > 5);
    button(QStringLiteral("ToolButtonHelp"))->setVisible(m_helpAddress.size() > 10);
}

QUrl FuncToolBar::browsableUrl(const QByteArray& address)
{
    // Addresses under 5 bytes give an empty URL. StrictMode parsing, a non-empty host and an http
    // or https scheme are all required, and anything else also returns an empty URL.
    if (address.size() < 5)
        return {};
    const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}
