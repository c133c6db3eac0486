/*
 * Hosts one web engine view that is created only on the first successful navigation. Each view
 * gets its own PanePage on a single off-the-record profile kept for the whole application, and
 * that page filters every navigation through allowedUrl and refuses new windows. Addresses pass
 * pageUrl before anything loads. When the engine's helper program is missing or the page process
 * ends abnormally, the label above the progress bar shows the reason instead of the page. The pane
 * owns each page it creates and deletes it before the view.
 */
#include "auxwin/ui/WebPane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPrinter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Only http and https URLs with a host pass, plus exactly "about:blank"; blank() loads that
// address, so it has to pass here too.
bool allowedUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return url == QUrl(QStringLiteral("about:blank"));
}

// A page that goes only to http and https addresses and opens no windows.
class PanePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The navigation type and main-frame flag are ignored, so links, redirects and frames all face
    // the same test; a refusal stops the load.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return allowedUrl(url); }
    // Returning null means window.open and links aimed at a new window open nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

// An explicit QTWEBENGINE_DISABLE_SANDBOX already set in the environment is left as it is, for
// root and for other users alike.
void WebPane::prepareEngine()
{
    // Chromium's sandbox cannot run for root; an ordinary user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool WebPane::engineAvailable(QString* reason)
{
    // Writes the reason only when the caller passed somewhere to put it, and always yields false
    // so each check can return it directly.
    auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    // Any non-zero integer value switches the engine off, for example VQ_NO_WEB_ENGINE=1.
    if (qEnvironmentVariableIntValue("VQ_NO_WEB_ENGINE") != 0)
        return fail(QStringLiteral("the web engine is switched off (VQ_NO_WEB_ENGINE)"));
    // An explicit helper path in the environment is checked as given; only without one is Qt's
    // library-executables directory assumed.
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    if (!QFileInfo(helper).isExecutable())
        return fail(QStringLiteral("the web engine's helper program is not installed (%1)").arg(helper));
    return true;
}

QWebEngineProfile* WebPane::sharedProfile()
{
    // The QPointer drops to null if the profile is ever destroyed, so the next call builds a fresh
    // one instead of returning a dangling pointer.
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // The sandbox variable has to be in place before the first profile starts the engine.
        prepareEngine();
        // No storage name: off the record, nothing written to disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        QWebEngineSettings* s = profile->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    }
    return profile;
}

QUrl WebPane::pageUrl(const QByteArray& address)
{
    const QByteArray text = address.trimmed();
    for (const char c : text)
        if (uchar(c) <= ' ' || c == 0x7f)
            return {};
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

WebPane::WebPane(QWidget* parent) : QWidget(parent)
{
    // With no margins or spacing, the message label and later the view fill the pane, with the
    // 7-pixel progress bar below them.
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("WebPaneMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setAutoFillBackground(true);
    m_message->hide();
    l->addWidget(m_message, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("WebPaneProgress"));
    m_progress->setAccessibleName(QStringLiteral("page loading progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(7);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    l->addWidget(m_progress);
}

WebPane::~WebPane()
{
    // The page goes before its view, both before the shared profile.
    if (m_view) {
        // The page was made without a parent, so nothing else deletes it; it is detached from the
        // view first so the view never holds a deleted page.
        QWebEnginePage* page = m_view->page();
        m_view->setPage(nullptr);
        delete page;
    }
}

bool WebPane::ensureView()
{
    if (m_view)
        return true;
    QString reason;
    // The view stays null on failure, so each later navigation checks the engine again and shows
    // the message again.
    if (!engineAvailable(&reason)) {
        showUnavailable(reason);
        return false;
    }
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebView"));
    m_view->setAccessibleName(QStringLiteral("web page"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new PanePage(sharedProfile(), nullptr);
    // The error-page choice is applied here as well, because setHideErrorPages may have been
    // called before any view existed.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, !m_hideErrors);
    m_view->setPage(page);
    // Index 0 puts the view above the message label and the progress bar.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_view, 1);
    connect(page, &QWebEnginePage::loadProgress, this, [this](int p) { m_progress->setValue(p); });
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_progress->setValue(0); });
    // The bar is filled to 100 even for a failed load, and the outcome is passed on.
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_progress->setValue(100);
        emit loadFinished(ok);
    });
    connect(page, &QWebEnginePage::windowCloseRequested, this, &WebPane::closeRequested);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                // A normal exit of the page process is not reported; any other status replaces the
                // page with the message, while the view object itself is kept.
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                showUnavailable(QStringLiteral("the web engine's page process ended (status %1, exit code %2)")
                                    .arg(int(status))
                                    .arg(code));
            });
    connect(m_view, &QWebEngineView::printFinished, this, &WebPane::printFinished);
    return true;
}

void WebPane::showUnavailable(const QString& reason)
{
    m_message->setText(tr("This page cannot be shown: %1.").arg(reason));
    m_message->setAccessibleName(m_message->text());
    m_message->show();
    if (m_view)
        m_view->hide();
}

bool WebPane::navigate(const QByteArray& address)
{
    const QUrl url = pageUrl(address);
    // The address is checked before ensureView, so an unusable address never starts the engine.
    if (!url.isValid() || !ensureView())
        return false;
    m_view->page()->load(url);
    return true;
}

void WebPane::blank()
{
    if (!m_view)
        return;
    m_view->stop();
    m_view->page()->load(QUrl(QStringLiteral("about:blank")));
}

void WebPane::stop()
{
    if (m_view)
        m_view->stop();
}

void WebPane::setProgressVisible(bool on)
{
    m_progress->setVisible(on);
}

void WebPane::print(QPrinter* printer)
{
    // Without a view or printer, the failure is signalled at once, so a caller waiting on
    // printFinished always hears back.
    if (!m_view || !printer) {
        emit printFinished(false);
        return;
    }
    m_view->print(printer);
}

QUrl WebPane::url() const
{
    return m_view ? m_view->url() : QUrl();
}

QString WebPane::unavailableMessage() const
{
    // isVisibleTo(this) asks whether the label is shown within the pane, so the answer does not
    // depend on the pane itself being on screen; isVisibleTo takes a non-const pointer, hence the
    // cast.
    return m_message->isVisibleTo(const_cast<WebPane*>(this)) ? m_message->text() : QString();
}

int WebPane::progress() const
{
    return m_progress->value();
}

void WebPane::setHideErrorPages(bool on)
{
    // The flag is kept for a view created later and is also applied to the current page when one
    // exists.
    m_hideErrors = on;
    if (m_view)
        m_view->page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, !on);
}
