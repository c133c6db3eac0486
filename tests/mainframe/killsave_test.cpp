// The program killed (SIGKILL) at random moments while it saves: logged in to a fast
// demo market with saving on and five windows on the pages that write files (quotes,
// day, minute, ticks with the trades panel, the trading record) and a ranking window.
// After each kill: every data file found in the work directory reads back whole
// through the program's own readers, no temporary file is left where a file name would
// be taken for data, the settings file parses and keeps every value it held, and an
// offline start replays the files and exits cleanly.

#include "mainframe_fixtures.h"

#include "demo_server_process.h"

#include "backtest/TradingFile.h"
#include "charts/DayDataFile.h"
#include "charts/MinuteData.h"
#include "charts/TickData.h"
#include "charts/WeightIndex.h"
#include "funcwin/QuoteTable.h"
#include "link/ListMessages.h"
#include "link/OfflineReplay.h"
#include "trades/Ap_transaction.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

#if defined(VQ_DEMO_SERVER_EXE) && defined(VQ_CLIENT_EXE)

struct CountingLists : ListWindowSink {
    int count = 0;
    void onListMessage(int, const ListMessageResult&) override { ++count; }
};

// Names a data file of the work directory may have; anything else (a temporary file of
// an interrupted write) would be a stray.
bool knownDataFile(const QString& relative, bool china)
{
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_%-]+$"));
    const QString folder = relative.section(u'/', 0, -2);
    const QString name = relative.section(u'/', -1);
    if (folder.isEmpty()) {
        if (name == (china ? QStringLiteral("CWeight.dat") : QStringLiteral("Weight.dat")))
            return true;
        for (int f = int(DataFile::StockName); f <= int(DataFile::LoginMsgURL); ++f)
            for (int n = 0; n < 20; ++n)
                for (const char* c : {"0000", "A001", "A004", "A007", "B001"})
                    if (name == DataFiles::fileName(DataFile(f), china, n, c))
                        return true;
        return false;
    }
    QString stem = name;
    if (folder == QLatin1String("DAY") && stem.endsWith(QLatin1String(trading::kTradingFileSuffix)))
        stem.chop(int(qstrlen(trading::kTradingFileSuffix)));
    if (folder == QLatin1String("TICK") && (stem.endsWith(QLatin1String(".up")) || stem.endsWith(QLatin1String(".dn"))))
        stem.chop(3);
    if (folder == QLatin1String("QUOTE"))
        return QRegularExpression(china ? QStringLiteral("^C_WIN[0-4]$") : QStringLiteral("^WIN[0-4]$")).match(name).hasMatch();
    static const QRegularExpression minuteFolder(QStringLiteral("^MIN[0-9]{1,2}$"));
    const bool knownFolder = folder == QLatin1String("DAY") || folder == QLatin1String("TICK") || folder == QLatin1String("TRANS") ||
                             minuteFolder.match(folder).hasMatch();
    return knownFolder && key.match(stem).hasMatch();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads one chart or page file with the reader the program uses for it; empty when it
// reads back whole, else why not.
QString checkChartFile(const QString& folder, const QString& path, bool china, const MarketStore& store)
{
    const QByteArray bytes = fileBytes(path);
    const QString name = QFileInfo(path).fileName();
    if (folder == QLatin1String("DAY")) {
        DayChartData data;
        if (name.endsWith(QLatin1String(trading::kTradingFileSuffix)))
            return trading::decodeTradingFile(bytes, data) ? QString() : QStringLiteral("trading record rejected");
        return daydata::decodeDayFile(bytes, data) ? QString() : QStringLiteral("day file rejected");
    }
    if (folder.startsWith(QLatin1String("MIN"))) {
        MinuteChartData data;
        return minutedata::decodeMinuteFile(bytes, data) ? QString() : QStringLiteral("minute file rejected");
    }
    if (folder == QLatin1String("TICK")) {
        const auto kind = name.endsWith(QLatin1String(".up"))   ? tickdata::FileKind::Up
                          : name.endsWith(QLatin1String(".dn")) ? tickdata::FileKind::Down
                                                                : tickdata::FileKind::Page;
        TickSeries series;
        return tickdata::decodeTickFile(bytes, kind, series) ? QString() : QStringLiteral("tick file rejected");
    }
    if (folder == QLatin1String("TRANS")) {
        const STOCK_NAME* stock = store.findByKey(QByteArray::fromPercentEncoding(name.toLatin1()).constData());
        if (!stock)
            return QStringLiteral("trades file of a stock not in the directory");
        C_TRANSACTION_LIST list(china);
        list.setStock(*stock);
        const trades::IntakeResult r = list.intake(bytes);
        return r.accepted && r.count > 0 ? QString() : QStringLiteral("trades file rejected");
    }
    if (folder == QLatin1String("QUOTE")) {
        C_QUOTE table(MarketStore::instance(), china);
        return table.loadWindowListBytes(bytes) ? QString() : QStringLiteral("window list rejected");
    }
    if (folder.isEmpty() && name == (china ? QStringLiteral("CWeight.dat") : QStringLiteral("Weight.dat"))) {
        C_WEIGHT_INDEX trend(china);
        return trend.loadBytes(bytes) ? QString() : QStringLiteral("trend file rejected");
    }
    return {};
}

// The settings file parsed on its own (a copy, so no cached reading of the program's
// file is involved): every key with its value.
QMap<QString, QString> readSettings(const QString& iniPath, const QString& scratch)
{
    static int n = 0;
    const QString copy = QDir(scratch).filePath(QStringLiteral("copy%1.ini").arg(++n));
    QFile::remove(copy);
    if (!QFile::copy(iniPath, copy))
        return {};
    QMap<QString, QString> out;
    {
        QSettings ini(copy, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            out.insert(QStringLiteral("!status"), QString::number(int(ini.status())));
        for (const QString& k : ini.allKeys())
            out.insert(k, ini.value(k).toString());
    }
    QFile::remove(copy);
    return out;
}

// The kinds of data file the runs must get to, and which of them are in the work
// directory now.
constexpr const char* kKinds[] = {"lists", "DAY", "MIN10", "TICK", "TRANS", "trading record", "QUOTE", "trend"};

QSet<QString> kindsOnDisk(const QString& workDir)
{
    QSet<QString> kinds;
    for (QDirIterator it(workDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = QDir(workDir).relativeFilePath(it.next());
        kinds.insert(relative.contains(u'/') ? relative.section(u'/', 0, 0) : QStringLiteral("lists"));
        if (relative.endsWith(QLatin1String(trading::kTradingFileSuffix)))
            kinds.insert(QStringLiteral("trading record"));
        if (relative == QLatin1String("CWeight.dat"))
            kinds.insert(QStringLiteral("trend"));
    }
    QSet<QString> wanted;
    for (const char* k : kKinds)
        if (kinds.contains(QString::fromLatin1(k)))
            wanted.insert(QString::fromLatin1(k));
    return wanted;
}

class KilledWhileSaving : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::ensureApplication();
        ASSERT_TRUE(settings.isValid() && work.isValid() && scratch.isValid());
        QDir().mkpath(settings.filePath("KRM"));
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Five windows on the pages that save; the trend panel open; saving on.
        ini.write("[General]\nAgreementAccepted=1\nNewWorkDir=" + work.path().toUtf8() +
                  "\nSaveInfo=1\nActiveWindows=5\nWidth=1400\nHeight=900\nWeightIndexClose=0\n"
                  "[W0]\nActiveFuncKey=5\n[W1]\nActiveFuncKey=0\n[W2]\nActiveFuncKey=1\n[W3]\nActiveFuncKey=4\n"
                  "[W4]\nActiveFuncKey=2\n");
    }
    QString iniPath() const { return settings.filePath("KRM/Velonquist_QV.ini"); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELONQUIST_PASSWORD", "pw");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }

    QTemporaryDir settings, work, scratch;
};

TEST_F(KilledWhileSaving, EveryFileReadsBackAfterEachKill)
{
    DemoServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral(VQ_DEMO_SERVER_EXE),
                             {"--date", "2024-06-12", "--history-days", "60", "--seed", "11", "--quiet", "--web-port", "-1",
                              "--clock", "10:00", "--trade-rate", "2000", "--tick-ms", "100", "--busy-future", "12"}));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("random seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    constexpr int kKills = 3;
    QMap<QString, QString> held = readSettings(iniPath(), scratch.path());

    // A first run that ends in order writes the files kept at close (the window lists,
    // the trend panel); the kills then come on top of them.
    {
        QProcess client;
        client.setProcessEnvironment(environment());
        client.start(QStringLiteral(VQ_CLIENT_EXE), {"IP:" + server.address(), "--settings", settings.path(), "--login", "demo",
                                                     "--screenshot", scratch.filePath("online.png"), "--after", "12000"});
        ASSERT_TRUE(client.waitForFinished(60000));
        ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
        held = readSettings(iniPath(), scratch.path());
    }
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        // The trading record (F8 in the foremost window) or a ranking window comes up
        // a moment after login.
        QStringList args{"IP:" + server.address(), "--settings", settings.path(), "--login", "demo", "--after", "5000"};
        args += round == 0 ? QStringList{"--menu", "ActionDayEnergy,ActionRealEnergy"} : QStringList{"--key", "F8"};
        QProcess client;
        client.setProcessEnvironment(environment());
        client.start(QStringLiteral(VQ_CLIENT_EXE), args);
        ASSERT_TRUE(client.waitForStarted(20000));
        // Killed somewhere between the login and the windows' busy saving; the last
        // round waits until every kind of file is on disk (the trading record last),
        // then is killed a moment later.
        const bool last = round == kKills - 1;
        int killAfterMs = last ? 60000 : 1500 + int(random.bounded(6000));
        QElapsedTimer alive;
        alive.start();
        while (alive.elapsed() < killAfterMs && client.state() == QProcess::Running) {
            if (last && killAfterMs == 60000 && kindsOnDisk(work.path()).size() == int(std::size(kKinds)))
                killAfterMs = int(alive.elapsed()) + int(random.bounded(1000));
            // Values on disk while it runs: each must survive the kill.
            const QMap<QString, QString> now = readSettings(iniPath(), scratch.path());
            ASSERT_FALSE(now.contains("!status"));
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                held.insert(it.key(), it.value());
        }
        ASSERT_EQ(client.state(), QProcess::Running) << client.readAllStandardError().constData();
        client.kill();  // SIGKILL
        ASSERT_TRUE(client.waitForFinished(20000));
        std::printf("round %d: killed after %d ms\n", round, killAfterMs);

        // The list files replay through the parser: the directory whole, a list per file.
        MarketStore store;
        store.setChinaMode(true);
        {
            ReceiveRing ring;
            ServerParser parser(ring, store);
            parser.setTextMode(true, true, false);
            CountingLists lists;
            parser.addListSink(&lists);
            const DataFiles files(work.path());
            runOfflineReplay(parser, files);
            if (files.fileSize(DataFiles::fileName(DataFile::SNameNew, true)) > 0) {
                EXPECT_TRUE(store.directoryLoaded());
                EXPECT_GT(store.count(), 3000);
            }
            int listFiles = 0;
            for (DataFile f : {DataFile::BuySellStock, DataFile::GainMoney, DataFile::GainPercent, DataFile::EnergyDay,
                               DataFile::EnergyReal, DataFile::SelectStockEnd, DataFile::SelectStockReal, DataFile::PickStockFromBS})
                listFiles += files.fileSize(DataFiles::fileName(f, true)) > 0;
            EXPECT_GE(lists.count, listFiles);
        }

        // No stray files where data is looked for.
        QStringList strays, rejected;
        int checked = 0;
        for (QDirIterator it(work.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QString relative = QDir(work.path()).relativeFilePath(path);
            if (!knownDataFile(relative, true)) {
                strays << relative;
                continue;
            }
            const QString why = checkChartFile(relative.section(u'/', 0, -2), path, true, store);
            if (!why.isEmpty())
                rejected << relative + QStringLiteral(": ") + why;
            ++checked;
        }
        for (QDirIterator it(settings.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString relative = QDir(settings.path()).relativeFilePath(it.next());
            // The settings lock of a killed writer is found stale by the next one.
            if (relative != QLatin1String("KRM/Velonquist_QV.ini") && relative != QLatin1String("KRM/Velonquist_QV.ini.lock"))
                strays << relative;
        }
        EXPECT_TRUE(strays.isEmpty()) << strays.join(u'\n').toStdString();
        EXPECT_TRUE(rejected.isEmpty()) << rejected.join(u'\n').toStdString();

        // The settings file parses and still holds every value seen on disk before.
        const QMap<QString, QString> after = readSettings(iniPath(), scratch.path());
        EXPECT_FALSE(after.contains("!status"));
        QStringList lost;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (!after.contains(it.key()))
                lost << it.key();
        EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
        EXPECT_EQ(after.value("NewWorkDir"), work.path());
        EXPECT_EQ(after.value("SaveInfo"), "1");

        // An offline start right after the kill (its single-instance lock is stale)
        // replays what is there and ends cleanly.
        QProcess offline;
        offline.setProcessEnvironment(environment());
        offline.start(QStringLiteral(VQ_CLIENT_EXE), {"--settings", settings.path(), "--offline", "--screenshot",
                                                      scratch.filePath("offline.png"), "--after", "2000"});
        ASSERT_TRUE(offline.waitForFinished(60000));
        const QByteArray err = offline.readAllStandardError();
        EXPECT_EQ(offline.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(offline.exitCode(), 0) << err.constData();
        EXPECT_FALSE(err.contains("already running")) << err.constData();
        held = readSettings(iniPath(), scratch.path());
        std::printf("round %d: %d data files read back\n", round, checked);
        std::fflush(stdout);
    }
    // The runs got as far as every kind of file.
    const QSet<QString> seen = kindsOnDisk(work.path());
    for (const char* kind : kKinds)
        EXPECT_TRUE(seen.contains(QString::fromLatin1(kind))) << kind;
}

// SIGTERM (a logout, a service stop) ends the program as closing its window does: the
// window keeps the page it shows and writes its quote rows.
TEST_F(KilledWhileSaving, ATerminationSignalClosesTheWindowsAsTheUserDoes)
{
    DemoServerProcess server;
    ASSERT_TRUE(server.start(QStringLiteral(VQ_DEMO_SERVER_EXE),
                             {"--date", "2024-06-12", "--history-days", "30", "--seed", "12", "--quiet", "--web-port", "-1",
                              "--clock", "10:00"}));
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[General]\nAgreementAccepted=1\nNewWorkDir=" + work.path().toUtf8() +
                  "\nSaveInfo=1\nActiveWindows=1\nWidth=1200\nHeight=800\n[W0]\nActiveFuncKey=0\n");
    }
    // Opens on the day page; F7 a moment after the login moves it to the tick page.
    QProcess client;
    client.setProcessEnvironment(environment());
    client.start(QStringLiteral(VQ_CLIENT_EXE),
                 {"IP:" + server.address(), "--settings", settings.path(), "--login", "demo", "--after", "3000", "--key", "F7"});
    ASSERT_TRUE(client.waitForStarted(20000));
    // The tick page's own file (not the index files of the small charts) says it shows.
    const QDir tick(QDir(work.path()).filePath(QStringLiteral("TICK")));
    const auto tickPageFiles = [&] { return tick.entryList({QStringLiteral("*")}, QDir::Files).filter(QRegularExpression("^[^.]+$")); };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && client.state() == QProcess::Running && tickPageFiles().isEmpty())
        QTest::qWait(100);
    ASSERT_FALSE(tickPageFiles().isEmpty()) << client.readAllStandardError().constData();
    ASSERT_FALSE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("QUOTE/C_WIN0"))));

    client.terminate();   // SIGTERM
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    const QMap<QString, QString> after = readSettings(iniPath(), scratch.path());
    EXPECT_EQ(after.value("W0/ActiveFuncKey"), "4");   // the tick page
    EXPECT_FALSE(after.value("W0/ChinaActiveStockID").isEmpty());
    EXPECT_EQ(after.value("ActiveWindows"), "1");
    const QString quotes = QDir(work.path()).filePath(QStringLiteral("QUOTE/C_WIN0"));
    ASSERT_TRUE(QFileInfo::exists(quotes));
    EXPECT_TRUE(checkChartFile(QStringLiteral("QUOTE"), quotes, true, MarketStore::instance()).isEmpty());
}

#else
TEST(KilledWhileSaving, NeedsTheDemoServerAndTheProgram)
{
    GTEST_SKIP() << "built without the demo server or the program";
}
#endif

}  // namespace
