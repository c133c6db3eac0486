/*
 * Carries out the frame's menu commands that need a dialog, the link or the browser. Each question
 * is a frame message box opened without blocking; its finished handler checks which button was
 * clicked and acts only on Yes, so closing the box or choosing No changes nothing. The save-data
 * switch goes to the app value "SaveInfo", to the link and to each function window. Printing and
 * the update page follow the same question pattern. Every web address passes through webAddressUrl
 * and, when valid, goes to the opener set by setUrlOpener.
 */
#include "mainframe/MenuCommands.h"

#include "mainframe/FrameLink.h"
#include "mainframe/FrameMessageBox.h"
#include "mainframe/FrameSettings.h"
#include "mainframe/WebAddress.h"
#include "mainframe/WindowArrangement.h"

#include "foundation/CodePage.h"
#include "frame/QueuedStep.h"
#include "funcwin/ui/ClientAP.h"
#include "link/LinkProtocol.h"
#include "screening/ui/ListWindows.h"

#include <QAction>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include <memory>

MenuCommands::MenuCommands(QWidget* frame, FrameLink& link, WindowArrangement& windows, lists::ListWindowSet& lists,
                           const bool& closing)
    : QObject(frame), m_frame(frame), m_link(link), m_windows(windows), m_lists(lists), m_closing(closing)
{
}

// Defers the step through queueStep, which also gets the frame and the frame's closing flag.
void MenuCommands::later(std::function<void()> step)
{
    queueStep(m_frame, m_closing, std::move(step));
}

// The window's setup decides whether the link is asked for anything. A negative listRequest opens
// the window with no request; otherwise the request is sent before the window is shown.
void MenuCommands::openListWindow(int windowId)
{
    const lists::ListWindowSetup& s = lists::windowSetup(windowId);
    if (s.listRequest >= 0)
        m_link.sendListRequest(s.listRequest);
    m_lists.showWindow(windowId);
}

void MenuCommands::toggleSaveData(bool on)
{
    // Switching off needs no consent. The app value, the link and the windows change at once, and
    // the notice only reports what has already happened.
    if (!on) {
        writeAppValue(QStringLiteral("SaveInfo"), "0");
        m_link.setSaveData(false);
        m_windows.forEachWindowLater([](TFormClient* w) { w->dataSavingChanged(); });
        frameMessageBox(m_frame, QMessageBox::Information, CodePage::displayText("說明", "说明"),
                        CodePage::displayText("您已關閉了資料檔儲存的功能，如要開啟請再選此功能一次。",
                                              "您已关闭了资料档储存的功能，如要开启请再选此功能一次。"),
                        QMessageBox::Ok, "SaveInfoOffBox")
            ->open();
        return;
    }
    // Checked only when the user agrees to the files.
    m_saveData->setChecked(false);
    // The question names the link's work directory, in native separators, as the place where the
    // files would be created.
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Question, CodePage::displayText("詢問", "询问"),
                                       CodePage::displayText("注意，開啟此功能會產生文件在( %1 )", "注意，开启此功能会产生文件在( %1 )")
                                           .arg(QDir::toNativeSeparators(m_link.workDir())),
                                       QMessageBox::Yes | QMessageBox::No, "SaveInfoQuestion");
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        m_saveData->setChecked(true);
        writeAppValue(QStringLiteral("SaveInfo"), "1");
        // Agreeing while offline still checks the switch and stores "1", but the link is told to
        // save only when it is online.
        m_link.setSaveData(!m_link.isOffline());
        m_windows.forEachWindowLater([](TFormClient* w) { w->dataSavingChanged(); });
    });
    box->open();
}

void MenuCommands::askPrint()
{
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Question, QStringLiteral("Question"),
                                       CodePage::displayText("是否要列印目前視窗內容。", "是否要打印目前视窗内容。"),
                                       QMessageBox::Yes | QMessageBox::No, "PrintQuestion");
    // No is the default button, so pressing Enter alone does not start printing.
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            later([this] { printTarget(); });
    });
    box->open();
}

void MenuCommands::printTarget()
{
    // The foremost function window, or the frame when none is open.
    TFormClient* foremost = m_windows.foremostWindow();
    // A QPointer, so a window closed while the print dialog is open is simply not printed.
    QPointer<QWidget> target = foremost ? static_cast<QWidget*>(foremost) : m_frame;
    // A shared pointer owns the printer, and the accepted handler holds a copy, so the printer
    // outlives this call. The dialog only gets the raw pointer.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), m_frame);
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [target, printer] {
        if (target)
            printWidget(target, *printer);
    });
    dialog->open();
}

bool MenuCommands::printWidget(QWidget* widget, QPrinter& printer)
{
    if (!widget)
        return false;
    const QPixmap shot = widget->grab();
    if (shot.isNull())
        return false;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // The paint rectangle is moved to the origin because painter coordinates on the printer start
    // at the top-left of the paintable area.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // For example, an 800 x 600 grab on a 4000 x 6000 page scales to 4000 x 3000. The target then
    // starts at x 0 and y (6000 - 3000) / 2 = 1500, leaving equal margins above and below.
    const QSizeF size = QSizeF(shot.size()).scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF target(page.left() + (page.width() - size.width()) / 2, page.top() + (page.height() - size.height()) / 2,
                        size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, shot, QRectF(shot.rect()));
    // The result of end() is returned, so a print job that fails to finish reports false even
    // after the drawing.
    return p.end();
}

bool MenuCommands::openWebAddress(const QByteArray& address, bool addScheme)
{
    const QUrl url = webAddressUrl(address, addScheme);
    if (!url.isValid()) {
        // The refused address is shown as Latin-1 and cut to its first 200 bytes.
        frameMessageBox(m_frame, QMessageBox::Warning, errorCaption(),
                        CodePage::displayText("這不是可開啟的網址:\n%1", "这不是可打开的网址:\n%1")
                            .arg(QString::fromLatin1(address.left(200))),
                        QMessageBox::Ok, "AddressRefusedBox")
            ->open();
        return false;
    }
    return openUrl(url);
}

bool MenuCommands::productPageAvailable(const char* suffix, int minLength) const
{
    // The key is the product tag plus the suffix, and the length is counted in bytes. With
    // minLength 10, an 8-byte address is unavailable, and so is an empty one for any positive
    // minLength.
    return m_link.parser().settings().address(QByteArray(proto::kProductTag) + suffix).size() >= minLength;
}

void MenuCommands::openProductPage(const char* suffix, int minLength)
{
    const QByteArray address = m_link.parser().settings().address(QByteArray(proto::kProductTag) + suffix);
    // Uses the same key and length rule as productPageAvailable. The address is opened without
    // adding a scheme.
    if (address.size() >= minLength)
        openWebAddress(address, false);
}

void MenuCommands::askUpdate()
{
    // The download page opens in the browser; nothing is downloaded or run here, and
    // the program keeps running.
    const QByteArray address = m_link.parser().settings().address(QByteArray(proto::kProductTag) + "_UPDATE");
    const QUrl url = webAddressUrl(address, false);
    const QString caption = CodePage::displayText("程式更新", "软件更新");
    if (!url.isValid()) {
        frameMessageBox(m_frame, QMessageBox::Information, caption,
                        CodePage::displayText("伺服器沒有提供可用的更新網址。", "服务器没有提供可用的更新网址。"),
                        QMessageBox::Ok, "UpdateUnavailableBox")
            ->open();
        return;
    }
    // Only the URL's host is shown in the question, not the whole address.
    QMessageBox* box = frameMessageBox(m_frame, QMessageBox::Question, caption,
                                       CodePage::displayText("選擇 '是' 將在瀏覽器中開啟下載網頁 ( %1 )",
                                                             "选择 '是' 将在浏览器中打开下载网页 ( %1 )")
                                           .arg(url.host()),
                                       QMessageBox::Yes | QMessageBox::No, "UpdateQuestion");
    box->setDefaultButton(QMessageBox::No);
    // The URL is captured by value. The opener is checked again inside the handler, because it may
    // still be unset when Yes is clicked.
    connect(box, &QMessageBox::finished, this, [this, box, url] {
        if (box->clickedButton() == box->button(QMessageBox::Yes) && m_openUrl)
            m_openUrl(url);
    });
    box->open();
}
