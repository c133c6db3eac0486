#include "foundation/Register.h"

#include "foundation/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class RegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        machine = dir.filePath("machine");
        user = dir.filePath("user");
        C_REGISTER::setStoreRoots(machine, user);
        errors.clear();
        C_REGISTER::setErrorReporter([this](const QString& t) { errors << t; });
    }
    void TearDown() override { C_REGISTER::setErrorReporter({}); }

    QTemporaryDir dir;
    QString machine, user;
    QStringList errors;
};

const QString kCommon = QStringLiteral("Software\\KRM\\Velonquist_QV\\Common");

TEST_F(RegisterTest, StringsAndBytesRoundTripThroughAFreshObject) {
    // GB bytes of a name, a binary value with zeros and high bytes, names with separators.
    const QByteArray gbName("\xd6\xd0\xb9\xfa\xd2\xf8\xd0\xd0 ABC");
    const QByteArray blob("\x00\x01\xff\x80\x7f", 5);
    {
        C_REGISTER reg(kCommon);
        ASSERT_TRUE(reg.isOpened());
        EXPECT_TRUE(reg.writeString("UserID", gbName));
        EXPECT_TRUE(reg.writeBytes("SIP", blob));
        EXPECT_TRUE(reg.writeString("%d,%s", QByteArray("x")));
        EXPECT_TRUE(reg.writeString("a/b\\c%2F", QByteArray("sep")));
        EXPECT_TRUE(reg.writeString("Empty", QByteArray("")));
    }
    // The file is complete on disk without this process flushing anything further.
    EXPECT_TRUE(QFile::exists(machine + "/KRM/Velonquist_QV.ini"));
    QSettings raw(machine + "/KRM/Velonquist_QV.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.childGroups(), QStringList{"Common"});

    C_REGISTER reg(kCommon, C_REGISTER::Root::LocalMachine, true);
    ASSERT_TRUE(reg.isOpened());
    EXPECT_STREQ(reg.readString("UserID"), gbName.constData());
    EXPECT_EQ(reg.valueSize("UserID"), gbName.size() + 1);
    EXPECT_EQ(reg.readBytes("SIP"), blob);
    EXPECT_EQ(reg.valueSize("SIP"), 5);
    EXPECT_STREQ(reg.readString("%d,%s"), "x");
    EXPECT_STREQ(reg.readString("a/b\\c%2F"), "sep");
    EXPECT_STREQ(reg.readString("Empty"), "");
    EXPECT_EQ(reg.readString("Missing"), nullptr);
    EXPECT_EQ(reg.valueSize("Missing"), 0);
    // The unescaped pieces of the separator name are not values of their own.
    EXPECT_EQ(reg.readString("a"), nullptr);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RegisterTest, ReadBytesBufferRules) {
    C_REGISTER reg(kCommon);
    ASSERT_TRUE(reg.writeBytes("SPORT", "\x50\x00", 2));
    char buf[4] = {'#', '#', '#', '#'};
    int len = 1;
    EXPECT_FALSE(reg.readBytes("SPORT", buf, &len));  // too small: untouched
    EXPECT_EQ(len, 1);
    EXPECT_EQ(buf[0], '#');
    len = 4;
    EXPECT_TRUE(reg.readBytes("SPORT", buf, &len));
    EXPECT_EQ(len, 2);
    EXPECT_EQ(std::memcmp(buf, "\x50\x00", 2), 0);
    EXPECT_EQ(buf[2], '#');
    len = 4;
    EXPECT_FALSE(reg.readBytes("Nothing", buf, &len));  // failure clears the length
    EXPECT_EQ(len, 0);
}

TEST_F(RegisterTest, ReadStringBufferStaysUntilNextRead) {
    C_REGISTER reg(kCommon);
    reg.writeString("A", "first");
    reg.writeString("B", "second value");
    const char* a = reg.readString("A");
    EXPECT_STREQ(a, "first");
    EXPECT_STREQ(reg.readString("B"), "second value");
}

TEST_F(RegisterTest, SubKeysNestAndDelete) {
    C_REGISTER app("Software\\KRM\\Velonquist_QV");
    C_REGISTER w0("Software\\KRM\\Velonquist_QV\\W0");
    C_REGISTER ds("Software\\KRM\\Velonquist_QV\\W0\\DecisionSetup");
    ASSERT_TRUE(app.isOpened() && w0.isOpened() && ds.isOpened());
    EXPECT_TRUE(app.writeString("Version", "2.209"));
    EXPECT_TRUE(w0.writeString("ActiveFuncKey", "3"));
    EXPECT_TRUE(ds.writeString("P1", "7"));
    EXPECT_TRUE(app.deleteSubKey("W0"));
    EXPECT_FALSE(app.deleteSubKey("W0"));  // already gone
    EXPECT_FALSE(app.deleteSubKey(".."));

    C_REGISTER check("Software\\KRM\\Velonquist_QV\\W0\\DecisionSetup", C_REGISTER::Root::LocalMachine, true);
    EXPECT_FALSE(check.isOpened());
    EXPECT_STREQ(C_REGISTER("Software\\KRM\\Velonquist_QV", C_REGISTER::Root::LocalMachine, true).readString("Version"), "2.209");
}

TEST_F(RegisterTest, ReadOnlyAndUnopenedObjectsRefuseWrites) {
    C_REGISTER ro(kCommon, C_REGISTER::Root::LocalMachine, true);
    EXPECT_FALSE(ro.isOpened());  // nothing written yet
    EXPECT_FALSE(ro.writeString("X", "1"));
    EXPECT_TRUE(errors.isEmpty());  // a missing key on read is not an error

    C_REGISTER bad("NotAnAppKey");
    EXPECT_FALSE(bad.isOpened());
    EXPECT_FALSE(bad.writeString("X", "1"));
    EXPECT_FALSE(bad.writeBytes("X", "1", 1));
    EXPECT_FALSE(bad.deleteSubKey("X"));
    EXPECT_EQ(bad.readString("X"), nullptr);
    EXPECT_EQ(errors, QStringList{"Register Open ERROR !!!"});

    C_REGISTER escape("Software\\KRM\\..\\..\\etc");
    EXPECT_FALSE(escape.isOpened());
}

TEST_F(RegisterTest, UnwritableMachineRootFallsBackToUserRootSilently) {
    // A machine root below a plain file can never be created, even for root.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    C_REGISTER::setStoreRoots(dir.filePath("blocker/machine"), user);

    {
        C_REGISTER reg(kCommon);
        ASSERT_TRUE(reg.isOpened());
        EXPECT_EQ(reg.openedRoot(), C_REGISTER::Root::CurrentUser);
        EXPECT_TRUE(reg.writeString("SaveInfo", "1"));
    }
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(QFile::exists(user + "/KRM/Velonquist_QV.ini"));
    // What was written under the fallback is what a later read finds.
    EXPECT_STREQ(readRegisterValue(kCommon, "SaveInfo"), "1");

    // Neither root usable: one error per failed construction, calls report failure.
    C_REGISTER::setStoreRoots(dir.filePath("blocker/m"), dir.filePath("blocker/u"));
    C_REGISTER none(kCommon);
    C_REGISTER none2(kCommon);
    EXPECT_FALSE(none.isOpened());
    EXPECT_FALSE(none.writeString("SaveInfo", "1"));
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(RegisterTest, ReadsSeeWhatTheUserWroteBesideAMachineFileTheyCannotWrite) {
    // Written machine-wide once (by root, say).
    {
        C_REGISTER reg(kCommon);
        ASSERT_EQ(reg.openedRoot(), C_REGISTER::Root::LocalMachine);
        ASSERT_TRUE(reg.writeString("ServerCount", "3"));
        ASSERT_TRUE(reg.writeString("SIP", "10.0.0.1"));
    }
    // An ordinary user cannot write that file: writes go to the per-user file, and
    // reads find them there, with the machine-wide values for everything else.
    const QFileInfo machineFile(machine + "/KRM/Velonquist_QV.ini");
    ASSERT_TRUE(machineFile.isFile());
    C_REGISTER::setWritableCheck([machineFile](const QString& path) { return QFileInfo(path) != machineFile; });
    EXPECT_TRUE(writeRegisterValue(kCommon, "ServerCount", "5"));
    EXPECT_TRUE(QFile::exists(user + "/KRM/Velonquist_QV.ini"));
    EXPECT_STREQ(readRegisterValue(kCommon, "ServerCount"), "5");
    EXPECT_STREQ(readRegisterValue(kCommon, "SIP"), "10.0.0.1");
    {
        C_REGISTER reg(kCommon, C_REGISTER::Root::LocalMachine, true);
        EXPECT_EQ(reg.readBytes("ServerCount"), QByteArray("5"));
    }
    // Once the file can be written again, it is the one read and written.
    C_REGISTER::setWritableCheck({});
    EXPECT_STREQ(readRegisterValue(kCommon, "ServerCount"), "3");
}

TEST_F(RegisterTest, OneCallHelpers) {
    EXPECT_EQ(readRegisterValue(kCommon, "UserID"), nullptr);
    EXPECT_TRUE(writeRegisterValue(kCommon, "UserID", "trader01"));
    EXPECT_STREQ(readRegisterValue(kCommon, "UserID"), "trader01");
}

// Text values are readable UTF-8 in the file and read back as the mode's code-page bytes;
// files written in the earlier byte-per-character form still read back unchanged.
TEST_F(RegisterTest, TextValuesAreReadableInTheFileAndReadBackByteForByte) {
    struct Case {
        const char* mode;      // CodePage mode argument
        const char* name;
        QByteArray written;    // bytes handed to writeString
        QString inFile;        // the text a person sees in the file ("" when stored binary)
    };
    const QString welcome = QString::fromUtf8("欢迎使用");
    const QString server = QString::fromUtf8("示範伺服器: 行情為模擬資料");
    const Case cases[] = {
        {"CHINA", "LoginMemo", CodePage::encodeGb(welcome), welcome},
        {"TAIWAN", "Memo", CodePage::encodeBig5(server), server},
        {"CHINA", "Ascii", QByteArray("C:/KRMDC_CN"), QStringLiteral("C:/KRMDC_CN")},
        // Not a GB text: kept as a binary value, every byte intact.
        {"CHINA", "Odd", QByteArray("\xff\xfe\x81", 3), QString()},
    };
    const QString file = machine + "/KRM/Velonquist_QV.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePage::init({QString::fromLatin1(c.mode)});
        {
            C_REGISTER reg(kCommon);
            ASSERT_TRUE(reg.writeString(c.name, c.written));
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        if (!c.inFile.isEmpty())
            EXPECT_TRUE(content.contains(QByteArray(c.name) + '=' + c.inFile.toUtf8())) << content.constData();
        C_REGISTER reg(kCommon, C_REGISTER::Root::LocalMachine, true);
        EXPECT_EQ(reg.readStringBytes(c.name), c.written);
        EXPECT_EQ(reg.valueSize(c.name), int(c.written.size()) + (c.inFile.isEmpty() ? 0 : 1));
    }

    // The earlier form (each byte one Latin-1 character), a person's own UTF-8 text, and
    // a text of Latin-1 symbols typed by a person.
    CodePage::init({QStringLiteral("CHINA")});
    const QByteArray gb = CodePage::encodeGb(welcome);
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue("Common/Old", QString::fromLatin1(gb));
        raw.setValue("Common/Typed", welcome);
        raw.setValue("Common/Symbols", QString::fromUtf8("25°C×2"));
    }
    C_REGISTER reg(kCommon, C_REGISTER::Root::LocalMachine, true);
    EXPECT_EQ(reg.readStringBytes("Old"), gb);
    EXPECT_EQ(reg.readStringBytes("Typed"), gb);
    EXPECT_EQ(reg.readStringBytes("Symbols"), CodePage::encodeGb(QString::fromUtf8("25°C×2")));
}

// Folders and program paths are stored as the characters themselves in either mode:
// readable in the file, read back unchanged, including characters no code page has.
// Values that earlier versions stored as UTF-8 bytes through writeString read back as
// the path they were.
TEST_F(RegisterTest, PathTextsRoundTripInBothModes) {
    const QString file = machine + "/KRM/Velonquist_QV.ini";
    const QString paths[] = {QString::fromUtf8("/home/交易员/数据 2"), QString::fromUtf8("/srv/Zürich/程式.exe"),
                             QString::fromUtf8("/opt/äöü"), QStringLiteral("/plain/ascii")};
    for (const char* mode : {"CHINA", "TAIWAN"}) {
        CodePage::init({QString::fromLatin1(mode)});
        for (const QString& path : paths) {
            SCOPED_TRACE(std::string(mode) + ' ' + path.toStdString());
            {
                C_REGISTER reg(kCommon);
                ASSERT_TRUE(reg.writeText("Path", path));
            }
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("Path=" + path.toUtf8()));
            EXPECT_EQ(C_REGISTER(kCommon, C_REGISTER::Root::LocalMachine, true).readText("Path"), path);
        }
        // Written by an earlier version: the path's UTF-8 bytes handed to writeString.
        const QString old = QString::fromUtf8("/home/交易员/数据");
        {
            C_REGISTER reg(kCommon);
            ASSERT_TRUE(reg.writeString("OldPath", old.toUtf8()));
        }
        EXPECT_EQ(C_REGISTER(kCommon, C_REGISTER::Root::LocalMachine, true).readText("OldPath"), old) << mode;
    }
    // A code-page text written by writeString reads as its characters.
    CodePage::init({QStringLiteral("CHINA")});
    {
        C_REGISTER reg(kCommon);
        ASSERT_TRUE(reg.writeString("Gb", CodePage::encodeGb(QString::fromUtf8("数据"))));
    }
    C_REGISTER reg(kCommon, C_REGISTER::Root::LocalMachine, true);
    EXPECT_EQ(reg.readText("Gb"), QString::fromUtf8("数据"));
    EXPECT_TRUE(reg.readText("Absent").isNull());
}

}  // namespace
