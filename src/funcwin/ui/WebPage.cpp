/*
 * Serves the announcement, basic-data and virtual-trading pages with one web pane, choosing the
 * behaviour by page key. Loads go through the host's runLater(), and load() re-checks at run time
 * that the page is still wanted before building and navigating to an address. Only the basic page
 * has a print button. Printing asks first, then goes to the default printer or, with no printer,
 * to a PDF in the work folder. The printer is freed when the pane reports the print finished.
 */
#include "funcwin/ui/WebPage.h"

#include "charts/DayDataFile.h"

#include "frame/FunctionWindowHost.h"
#include "funcwin/WebPages.h"

#include "auxwin/ui/WebPane.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Protocol.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <memory>

using funcwin::Page;

WebPage::WebPage(PageHost& host, Page key) : WindowPage(host, key)
{
    m_widget = new QWidget;
    auto* l = new QVBoxLayout(m_widget);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Only the basic page gets the print row; the stretch pushes the button right, and NoFocus
    // keeps a click from taking focus from the page.
    if (key == Page::Basic) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(2, 2, 2, 2);
        m_printButton = new QPushButton(CodePage::displayText("列印", "打印"), m_widget);
        m_printButton->setObjectName(QStringLiteral("BitBtnPrinter"));
        m_printButton->setToolTip(QStringLiteral("基本面列印"));
        m_printButton->setAccessibleName(QStringLiteral("基本面列印"));
        m_printButton->setFocusPolicy(Qt::NoFocus);
        connect(m_printButton, &QPushButton::clicked, this, &WebPage::print);
        row->addStretch(1);
        row->addWidget(m_printButton);
        l->addLayout(row);
    }
    m_pane = new WebPane(m_widget);
    // The pane's object name is "WebPane" followed by the page's objectName from pageInfo().
    m_pane->setObjectName(QStringLiteral("WebPane") + QString::fromLatin1(funcwin::pageInfo(key).objectName));
    m_pane->setAccessibleName(funcwin::pageCaption(key, gbPageCaptions()));
    // The virtual-trading page shows no error page of its own.
    m_pane->setHideErrorPages(key == Page::Virtual);
    l->addWidget(m_pane, 1);
}

WebPage::~WebPage() = default;

bool WebPage::stepsThroughList() const
{
    // Only the basic page steps through the list.
    return m_key == Page::Basic;
}

bool WebPage::takesPickerKeys() const
{
    // Only the basic page takes the picker's keys.
    return m_key == Page::Basic;
}

void WebPage::stockChosen()
{
    // The basic-data page loads the new stock's address.
    if (m_key == Page::Basic)
        m_host.runLater([this] { load(); });
}

void WebPage::activated()
{
    // The announcement and virtual pages reload on every activation, while the basic page loads
    // when a stock is chosen.
    if (m_key == Page::Announcement || m_key == Page::Virtual)
        m_host.runLater([this] { load(); });
}

void WebPage::closing()
{
    // Closing blanks the pane.
    m_pane->blank();
}

QByteArray WebPage::announcementAddress() const
{
    // A non-empty service address replaces the frame's announcement address.
    return m_serviceAddress.isEmpty() ? m_host.frame().webAddress(QByteArray(proto::kProductTag) + "_ANNOUNCEMENT")
                                      : m_serviceAddress;
}

void WebPage::addressesChanged()
{
    FunctionWindowHost& frame = m_host.frame();
    funcwin::web::WebAddresses a;
    a.announcement = announcementAddress();
    a.baseBasic = frame.webAddress("BASEBASIC");
    a.newProBasic = frame.webAddress("NEWPROBASIC");
    a.newBasic = frame.webAddress("NEWBASIC");
    a.virtualTrade = frame.webAddress("VIRTUALTRADE");
    const funcwin::web::PageVisibility v = funcwin::web::pageVisibility(a);
    // Each page shows or hides by its own flag from pageVisibility(); any key other than
    // Announcement and Basic takes the virtual-trading flag.
    m_host.setPageShown(m_key, m_key == Page::Announcement ? v.announcement
                               : m_key == Page::Basic      ? v.basic
                                                           : v.virtualTrade);
}

void WebPage::load()
{
    FunctionWindowHost& frame = m_host.frame();
    // Nothing loads while closing, logged out, disabled, or when another page is active.
    if (m_host.isClosing() || !frame.isLoggedIn() || !m_host.isPageEnabled(m_key) || m_host.activePage() != m_key)
        return;
    const QByteArray login = frame.loginName();
    std::optional<QByteArray> address;
    funcwin::web::WebAddresses a;
    if (m_key == Page::Announcement) {
        address = announcementAddress();
        // The server's address ends with "ID=" when it wants the login name.
        if (m_serviceAddress.isEmpty() && address->contains("ID="))
            *address += funcwin::web::encodeValue(login);
    } else if (m_key == Page::Basic) {
        // The basic page needs a current stock, and the page control gets focus before its address
        // is built.
        if (!m_host.hasCurrentStock())
            return;
        m_host.focusPageControl();
        a.baseBasic = frame.webAddress("BASEBASIC");
        a.newProBasic = frame.webAddress("NEWPROBASIC");
        a.newBasic = frame.webAddress("NEWBASIC");
        funcwin::web::BasicInput in;
        in.stock = m_host.currentStock();
        in.loginName = login;
        in.dayOfMonth = QDate::currentDate().day();
        in.chinaMode = CodePage::isChinaMode();
        // The scramble index is a random value from 0 to 9, drawn anew for each load.
        in.scrambleIndex = int(QRandomGenerator::global()->bounded(10));
        address = funcwin::web::basicAddress(a, in, ::web::AddressProtection::fromSettings());
    } else {
        m_host.focusPageControl();
        a.virtualTrade = frame.webAddress("VIRTUALTRADE");
        address = funcwin::web::virtualAddress(a, login, int(QRandomGenerator::global()->bounded(10)),
                                               ::web::AddressProtection::fromSettings());
    }
    // With no address or an empty one, the pane and m_address keep their last values.
    if (!address || address->isEmpty())
        return;
    // m_address keeps the address last sent to the pane.
    m_address = *address;
    m_pane->navigate(*address);
}

void WebPage::print()
{
    // The box is opened without blocking, stays on top, defaults to No and deletes itself when
    // closed.
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Question"),
                                CodePage::displayText("是否要列印目前基本面資料？", "是否要打印目前基本面资料？"),
                                QMessageBox::Yes | QMessageBox::No, m_host.hostWidget());
    box->setObjectName(QStringLiteral("PrintQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Only the Yes button leads to printing; any other way of closing the box prints nothing.
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            printConfirmed();
    });
    box->open();
}

QString WebPage::pdfFallbackPath(const QString& workDir, const QByteArray& code)
{
    // The code comes from the server: only letters, digits, "_" and "-" stand as they
    // are, every other byte is escaped, so the name stays one file in the work folder.
    return QDir(workDir).filePath(QStringLiteral("basic-%1.pdf").arg(daydata::dayFileName(code)));
}

void WebPage::printConfirmed()
{
    // A pane that has no URL yet gets a message instead of a print.
    if (!m_pane || m_pane->url().isEmpty()) {
        m_host.showMessage(CodePage::displayText("目前沒有基本面資料可列印。", "目前没有基本面资料可打印。"));
        return;
    }
    // The default printer; without one the page goes to a PDF file in the work folder.
    const QString workDir = m_host.frame().workDir();
    auto* printer = new QPrinter(QPrinter::HighResolution);
    QString pdf;
    // With no printer available, the work folder is created if needed and the output becomes a PDF
    // named from the current stock's code.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QDir().mkpath(workDir);
        pdf = pdfFallbackPath(workDir, fixedField(m_host.currentStock().code));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    }
    // The connection handle is shared with the lambda so that the lambda can disconnect itself on
    // the first printFinished. The printer lives until then.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_pane, &WebPane::printFinished, this, [this, printer, pdf, conn](bool ok) {
        disconnect(*conn);
        delete printer;
        // On failure a message is shown; on success a PDF run names the file, and a printer run
        // shows nothing.
        if (!ok)
            m_host.showMessage(CodePage::displayText("基本面資料列印失敗。", "基本面资料打印失败。"));
        else if (!pdf.isEmpty())
            m_host.showMessage(CodePage::displayText("沒有印表機：基本面資料已存成 %1", "没有打印机：基本面资料已存成 %1")
                                   .arg(QDir::toNativeSeparators(pdf)));
    });
    m_pane->print(printer);
}
