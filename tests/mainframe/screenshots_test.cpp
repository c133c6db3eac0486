// Pictures of the login dialog and the main frame in China and Taiwan modes, rendered
// off screen. They are written to $VQ_SCREENSHOT_DIR when it is set (for a person to
// look at), else to a temporary folder; the checks look at pixels that must be there.

#include "mainframe_fixtures.h"

#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/ScreenShot.h"
#include "mainframe/StatusCells.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>

using fixtures::FakeKeyring;
using fixtures::FakeLink;

namespace {

// Fixture for the picture tests. `out` is the fallback folder for pictures, and `work` is the data
// folder handed to the FakeLink.
class Screenshots : public fixtures::SettingsTest {
protected:
    // Returns the folder named by VQ_SCREENSHOT_DIR, creating it first, or the temporary `out`
    // folder when the variable is empty or unset.
    QString outDir()
    {
        const QString env = qEnvironmentVariable("VQ_SCREENSHOT_DIR");
        if (!env.isEmpty()) {
            QDir().mkpath(env);
            return env;
        }
        return out.path();
    }
    // Writes the picture with saveWindowScreenshot and reads the file back. A failed write is a
    // non-fatal failure carrying the error text, and it leaves a null image that callers check
    // with isNull.
    QImage save(QWidget* w, const QString& name)
    {
        QString error;
        const QString file = QDir(outDir()).filePath(name);
        EXPECT_TRUE(saveWindowScreenshot(w, file, &error)) << qPrintable(error);
        return QImage(file);
    }

    QTemporaryDir out;
    QTemporaryDir work;
};

// One display mode per entry: `china` and `traditional` go to fixtures::setMode, and `tag` becomes
// part of each file name. Both tests loop over the two entries.
struct Mode { bool china; bool traditional; const char* tag; };
const Mode kModes[] = {{true, false, "china"}, {false, true, "taiwan"}};

TEST_F(Screenshots, LoginDialog)
{
    for (const Mode& m : kModes) {
        fixtures::setMode(m.china, m.traditional);
        setCommonValue("SaveInfo", "1");
        // The remembered login name is stored under a different key in each mode.
        setCommonValue(m.china ? "ChinaUserID" : "UserID", "demo");
        // A keyring that reports itself unavailable; the test then expects the dialog's
        // LabelKeyring to be visible.
        FakeKeyring none;
        none.available = false;
        TPasswordDlg dlg(&none);
        dlg.show();
        // The short wait lets the dialog lay out and paint before it is captured.
        QTest::qWait(20);
        const QImage plain = save(&dlg, QStringLiteral("login_%1.png").arg(m.tag));
        ASSERT_FALSE(plain.isNull());
        EXPECT_TRUE(dlg.LabelKeyring->isVisible());
        // The logo's disc is orange at its centre (below the drawn title bar).
        const QRect logo = dlg.PanelLogo->geometry();
        // grab() renders only the dialog's own area, so PanelLogo's geometry maps straight onto
        // the image. With a logo at (0, 0) and 100 px high, the sample is pixel (62, 40).
        const QImage body = dlg.grab().toImage();
        const QColor centre = body.pixelColor(logo.left() + 12 + 50, logo.top() + logo.height() / 2 - 10);
        // Orange here means a strong red and a weak blue.
        EXPECT_GT(centre.red(), 180) << m.tag;
        EXPECT_LT(centre.blue(), 120) << m.tag;

        dlg.CheckBoxUseProxy->setChecked(true);
        dlg.EditIPaddress->setText("10.0.0.8");
        QTest::qWait(20);
        const QImage proxy = save(&dlg, QStringLiteral("login_proxy_%1.png").arg(m.tag));
        // Turning on the proxy adds more than 40 px of height but leaves the width unchanged.
        EXPECT_GT(proxy.height(), plain.height() + 40);
        EXPECT_EQ(proxy.width(), plain.width());
        // Rejecting closes the dialog before the next mode builds its own.
        dlg.reject();
    }
}

TEST_F(Screenshots, MainFrameLoggedIn)
{
    for (const Mode& m : kModes) {
        fixtures::setMode(m.china, m.traditional);
        setAppValue("AgreementAccepted", "1");
        // AgreementAccepted skips the agreement step before login.
        setAppValue("ActiveWindows", "1");
        FakeLink link(work.path());
        FakeKeyring keyring;
        TFormMainAP frame(&link, &keyring, {});
        frame.resize(900, 600);
        frame.showAndStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.passwordDlg()->isVisible(); }, 3000));
        // The login dialog is captured while it sits over the frame, before the login is confirmed
        // at 234.
        const QImage login = [&] {
            QString error;
            const QString file = QDir(outDir()).filePath(QStringLiteral("login_over_frame_%1.png").arg(m.tag));
            EXPECT_TRUE(saveWindowScreenshot(frame.passwordDlg(), file, &error));
            return QImage(file);
        }();
        EXPECT_FALSE(login.isNull());
        frame.passwordDlg()->confirmAutomatically("demo", "pw", false);
        // Server texts are encoded in the mode's code page: GB in China mode, Big5 in Taiwan mode.
        const QByteArray inUse = m.china ? CodePage::encodeGb(u"使用中") : CodePage::encodeBig5(u"使用中");
        link.parser().dispatchDecompressed(0, inUse + ";");
        link.parser().dispatchDecompressed(104, "0;</C0000FF/>" + (m.china ? CodePage::encodeGb(u"上证指数 3050.12 +0.85%")
                                                                           : CodePage::encodeBig5(u"加權指數 17050.12 +0.85%")) + ";");
        link.parser().dispatchDecompressed(104, "1;" + (m.china ? CodePage::encodeGb(u"演示服务器: 行情为模拟数据")
                                                                : CodePage::encodeBig5(u"示範伺服器: 行情為模擬資料")) + ";");
        // One directory record, with a different code per mode; the frame opens its first function
        // window only after this arrives, which the next line waits for.
        const QByteArray record = m.china ? "1,0,0,2,600000,A\x01" : "96,0,0,2,2330,A\x01";
        link.parser().dispatchDecompressed(237, "1,1,0," + record);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.functionWindows().size() == 1; }, 3000));
        frame.newFunctionWindow();
        // Tiling makes both function windows visible in the picture.
        frame.mdiArea()->tileSubWindows();
        QTest::qWait(100);
        const QImage shot = save(&frame, QStringLiteral("frame_%1.png").arg(m.tag));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(frame.stateCell()->text(), QString::fromUtf8(m.china ? "权限检查完成" : "權限檢查完成"));
        // The first status cell is white with dark text somewhere in it.
        const QRect cell(frame.stateCell()->mapTo(&frame, QPoint(0, 0)), frame.stateCell()->size());
        const QImage body = frame.grab().toImage();
        int dark = 0;
        for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y)
                dark += body.pixelColor(x, y).lightness() < 100;
        EXPECT_GT(dark, 20) << m.tag;
        // Closed inside the loop so the next mode starts from a fresh frame.
        frame.close();
    }
}

}  // namespace
