// Data files: names per mode, safe names, scrambled atomic writes, size-checked reads,
// the work directory setting.

#include "market/DataFiles.h"

#include "foundation/Register.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Each case names a file for both modes: false in the second argument must give the taiwan column
// and true the china column, and an empty expected name means the call refuses. PickStockFromUser
// takes 0 and 19 but not 20 or -1, LoginMsgURL takes 2 but not 10 or -1, and FuturesEach puts its
// contract in place of the extension.
TEST(DataFileNames, PerMode) {
    struct Case { DataFile file; int number; const char* contract; const char* taiwan; const char* china; };
    const Case cases[] = {
        {DataFile::StockName, 0, "", "StockName.dat", "C_StockName.dat"},
        {DataFile::SNameNew, 0, "", "SNameNew.dat", "ChinaSNameNew.dat"},
        {DataFile::StockState, 0, "", "StockState.dat", "ChinaC_StockState.dat"},
        {DataFile::UserStock, 0, "", "UserStock.dat", "C_UserStock.dat"},
        {DataFile::EnergyDay, 0, "", "EnergyDay.dat", "C_EnergyDay.dat"},
        {DataFile::EnergyReal, 0, "", "EnergyReal.dat", "C_EnergyReal.dat"},
        {DataFile::BuySellStock, 0, "", "BuySellStock.dat", "C_BuySellStock.dat"},
        {DataFile::GainMoney, 0, "", "GainMoney.dat", "C_GainMoney.dat"},
        {DataFile::GainPercent, 0, "", "GainPercent.dat", "C_GainPercent.dat"},
        {DataFile::SelectStockEnd, 0, "", "SelectStockEnd.dat", "C_SelectStockEnd.dat"},
        {DataFile::SelectStockReal, 0, "", "SelectStockReal.dat", "C_SelectStockReal.dat"},
        {DataFile::PickStockFromBS, 0, "", "PickStockFromBS.dat", "C_PickStockFromBS.dat"},
        {DataFile::PickStockFromUser, 0, "", "PickStockFromUser0.dat", "PickStockFromUser0.dat"},
        {DataFile::PickStockFromUser, 19, "", "PickStockFromUser19.dat", "PickStockFromUser19.dat"},
        {DataFile::SerchStock, 0, "", "SerchStock.dat", "SerchStock.dat"},
        {DataFile::FuturesSynthesis, 0, "", "FuturesSynthesis.dat", "C_FuturesSynthesis.dat"},
        {DataFile::FuturesEach, 0, "A001", "FuturesEach.A001", "C_FuturesEach.A001"},
        {DataFile::FuturesEach, 0, "0000", "FuturesEach.0000", "C_FuturesEach.0000"},
        {DataFile::FuturesEachHis, 0, "B001", "FuturesEachHis.B001", "C_FuturesEachHis.B001"},
        {DataFile::RollWeightMessage, 0, "", "RollWeightMessage.dat", "RollWeightMessage.dat"},
        {DataFile::RollMessage, 0, "", "RollMessage.dat", "RollMessage.dat"},
        {DataFile::LoginMsgURL, 2, "", "LoginMsgURL2.dat", "C_LoginMsgURL2.dat"},
        // Names that would come from unsafe outside text are refused.
        {DataFile::PickStockFromUser, 20, "", "", ""},
        {DataFile::PickStockFromUser, -1, "", "", ""},
        {DataFile::FuturesEach, 0, "A002", "", ""},
        {DataFile::FuturesEach, 0, "../x", "", ""},
        {DataFile::FuturesEachHis, 0, "", "", ""},
        {DataFile::LoginMsgURL, 10, "", "", ""},
        {DataFile::LoginMsgURL, -1, "", "", ""},
    };
    // Streaming the expected name after each check labels which case failed.
    for (const Case& c : cases) {
        EXPECT_EQ(DataFiles::fileName(c.file, false, c.number, c.contract), QString::fromLatin1(c.taiwan)) << c.taiwan;
        EXPECT_EQ(DataFiles::fileName(c.file, true, c.number, c.contract), QString::fromLatin1(c.china)) << c.china;
    }
}

class DataFilesTest : public ::testing::Test {
protected:
    // The temporary directory is removed with the fixture, so every test starts from an empty
    // directory.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QTemporaryDir tmp;
};

TEST_F(DataFilesTest, RoundTripIsScrambledOnDisk) {
    // Neither directory level exists yet, so isUsable passing shows the constructor made both.
    DataFiles files(tmp.filePath("work/deeper"));   // created when missing
    ASSERT_TRUE(files.isUsable());
    // The explicit length of 10 keeps the zero byte and everything after it, which the plain
    // character-pointer constructor would cut off at the zero.
    const QByteArray payload("A\x00\xff;600000", 10);
    ASSERT_TRUE(files.write("C_UserStock.dat", payload));
    EXPECT_EQ(files.fileSize("C_UserStock.dat"), 10);

    // Reading the file with QFile skips the descrambling in read, so these checks see the bytes as
    // stored, one disk byte for each payload byte.
    QFile raw(tmp.filePath("work/deeper/C_UserStock.dat"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray disk = raw.readAll();
    ASSERT_EQ(disk.size(), 10);
    EXPECT_EQ(uint8_t(disk[0]), 0xF9);   // ('A' + 0x29) ^ 0x93
    EXPECT_EQ(uint8_t(disk[1]), 0xBA);   // (0x00 + 0x29) ^ 0x93
    EXPECT_EQ(uint8_t(disk[2]), 0xBB);   // (0xFF + 0x29) ^ 0x93, carried out of the byte

    // With an expected size the data comes back only on an exact length match: 10 passes, while 9
    // and 11 both give nullopt.
    EXPECT_EQ(files.read("C_UserStock.dat"), payload);
    EXPECT_EQ(files.read("C_UserStock.dat", 10), payload);
    EXPECT_EQ(files.read("C_UserStock.dat", 9), std::nullopt);
    EXPECT_EQ(files.read("C_UserStock.dat", 11), std::nullopt);

    // Replacing keeps one file with the new content.
    ASSERT_TRUE(files.write("C_UserStock.dat", QByteArray("xy")));
    EXPECT_EQ(files.read("C_UserStock.dat"), QByteArray("xy"));
    // A single entry shows that replacing the file leaves no temporary or leftover file beside it.
    EXPECT_EQ(QDir(tmp.filePath("work/deeper")).entryList(QDir::Files), QStringList{"C_UserStock.dat"});

    // An empty file reads back as an empty array with expected size 0, unlike a missing file,
    // which gives nullopt.
    ASSERT_TRUE(files.write("Empty.dat", QByteArray()));
    EXPECT_EQ(files.read("Empty.dat", 0), QByteArray());
}

TEST_F(DataFilesTest, MissingAndUnsafeNames) {
    DataFiles files(tmp.path());
    // A missing file reports size 0 and reads as nullopt even when 0 is the expected size, so
    // fileSize alone cannot tell a missing file from an empty one.
    EXPECT_EQ(files.fileSize("SNameNew.dat"), 0);
    EXPECT_EQ(files.read("SNameNew.dat"), std::nullopt);
    EXPECT_EQ(files.read("SNameNew.dat", 0), std::nullopt);

    // Making a real directory called sub lets the last unsafe name check that a directory is
    // refused as a file, and that sub/x.dat stays unwritten although the directory exists.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    const char* unsafe[] = {"", ".", "..", "../escape.dat", "sub/x.dat", "a\\b.dat", "/tmp/abs.dat", "sp ace.dat",
                            "sub"};
    for (const char* name : unsafe) {
        EXPECT_FALSE(files.write(name, QByteArray("data"))) << name;
        EXPECT_EQ(files.fileSize(name), 0) << name;
        EXPECT_EQ(files.read(name), std::nullopt) << name;
    }
    // Checking the disk confirms that the refused writes created nothing outside the directory or
    // inside sub.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("../escape.dat")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("sub/x.dat")));

    // An empty path gives an unusable object that refuses every write.
    DataFiles none{QString()};
    EXPECT_FALSE(none.isUsable());
    EXPECT_FALSE(none.write("x.dat", QByteArray("1")));
}

TEST_F(DataFilesTest, WorkDirectorySetting) {
    // The settings store moves into the temporary directory, so the values written below never
    // reach the real settings.
    C_REGISTER::setStoreDir(tmp.filePath("settings"));
    EXPECT_TRUE(DataFiles::defaultWorkDir(true).endsWith("/KRMDC_CN"));
    EXPECT_TRUE(DataFiles::defaultWorkDir(false).endsWith("/KRMDC_TW"));
    EXPECT_EQ(DataFiles::configuredWorkDir(true), DataFiles::defaultWorkDir(true));

    const QString chosen = tmp.filePath("chosen");
    // One stored NewWorkDir value is used for both modes in place of their defaults.
    ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), "NewWorkDir", chosen.toUtf8()));
    EXPECT_EQ(DataFiles::configuredWorkDir(true), chosen);
    EXPECT_EQ(DataFiles::configuredWorkDir(false), chosen);

    // A relative path, a drive-letter path and an empty value are each ignored, and the default
    // for the mode comes back.
    for (const char* bad : {"relative/dir", "C:\\KRMDC_CN", ""}) {
        ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey), "NewWorkDir", bad));
        EXPECT_EQ(DataFiles::configuredWorkDir(false), DataFiles::defaultWorkDir(false)) << bad;
    }
}

}  // namespace
