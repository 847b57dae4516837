#include "app/view/HtmlView.h"

#include "app/view/MessageScheme.h"
#include "app/view/SafeWebPage.h"
#include "core/shell/AppPaths.h"

#include <QEventLoop>
#include <QLayout>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace pv::view {

namespace {

bool openableLink(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == QLatin1String("http") || s == QLatin1String("https") ||
                             s == QLatin1String("mailto"));
}

} // namespace

QString webViewStorageFolder(const QString& dataFolder) {
    return pv::shell::webViewDataFolder(dataFolder) + QStringLiteral("/EBWebView");
}

HtmlView::HtmlView(QWidget* container, QString storageFolder, ViewPrompts prompts, QWidget* window,
                   QObject* parent)
    : QObject(parent), m_container(container), m_window(window),
      m_storageFolder(std::move(storageFolder)),
      m_prompts(ViewPrompts::withDefaults(std::move(prompts))) {
    registerMessageSchemes();
}

HtmlView::~HtmlView() {
    delete m_view.data();
    delete m_profile; // after every page of it
}

void HtmlView::ensureProfile() {
    if (m_profile) return;
    m_profile = new QWebEngineProfile(QStringLiteral("EBWebView"), this);
    m_profile->setPersistentStoragePath(m_storageFolder);
    m_profile->setCachePath(m_storageFolder + QStringLiteral("/Cache"));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    SafeWebPage::applySafeSettings(m_profile->settings());
    m_handler = new MessageSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(kBodyScheme, m_handler);
    m_profile->installUrlSchemeHandler(kPartScheme, m_handler);
    m_blocker = new OwnSchemesOnly(m_profile);
    m_profile->setUrlRequestInterceptor(m_blocker);
}

void HtmlView::createView() {
    ensureProfile();
    auto* view = new QWebEngineView(m_container);
    view->setObjectName(QStringLiteral("EdgeBrowser1"));
    auto* page = new SafeWebPage(m_profile, view);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, &SafeWebPage::linkRequested, this, &HtmlView::linkRequested,
            Qt::QueuedConnection);
    if (m_container && m_container->layout()) m_container->layout()->addWidget(view);
    m_view = view;
    m_page = page;
    Q_EMIT viewCreated(view);
}

bool HtmlView::show(const QString& html, std::shared_ptr<const pv::message::MimeReader> reader,
                    double zoomFactor) {
    m_zoom = zoomFactor;
    const bool fresh = !m_view;
    if (fresh) createView();
    QPointer<QWebEngineView> view = m_view;
    const QUrl url = m_handler->setContent(html, std::move(reader));
    m_page->setAllowedUrl(url);
    view->setZoomFactor(m_zoom);

    // The view has come up once its render process runs; it is ready when the page has
    // finished. Both are awaited within the bound. A render process that never starts (or
    // dies at once) means no view: the user is told. A page that is merely slow to lay out
    // finishes on its own later.
    QEventLoop loop;
    bool finished = false;
    bool terminated = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(view, &QWebEngineView::loadFinished, &loop, [&](bool) {
        finished = true;
        loop.quit();
    });
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, &loop, [&] {
        terminated = true;
        loop.quit();
    });
    connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    view->setUrl(url);
    if (!finished && !terminated) {
        ++m_waiting;
        timer.start(m_readyTimeoutMs);
        loop.exec();
        --m_waiting;
    }
    if (!view) return false; // closed while waiting
    view->setZoomFactor(m_zoom);
    const bool cameUp = !terminated && (finished || view->page()->renderProcessPid() != 0);
    if (!cameUp && fresh) {
        m_prompts.error(m_window, kHtmlViewNotReady);
        return false;
    }
    return finished;
}

void HtmlView::close() {
    if (!m_view) return;
    QWebEngineView* view = m_view;
    m_view = nullptr;
    m_page = nullptr;
    view->hide();
    if (m_container && m_container->layout()) m_container->layout()->removeWidget(view);
    // Inside a wait for this view the loop still refers to it; it goes once that returns.
    if (m_waiting > 0)
        view->deleteLater();
    else
        delete view;
    Q_EMIT viewClosed();
}

void HtmlView::releaseProfile() {
    close();
    // Its scheme handler and request filter go with it; inside a wait the view it served is
    // deleted later, so the profile is too.
    if (m_profile && m_waiting > 0)
        m_profile->deleteLater();
    else
        delete m_profile;
    m_profile = nullptr;
    m_handler = nullptr;
    m_blocker = nullptr;
}

void HtmlView::setZoomFactor(double factor) {
    m_zoom = factor;
    if (m_view) m_view->setZoomFactor(factor);
}

int HtmlView::blockedRequests() const {
    return m_blocker ? m_blocker->blockedCount() : 0;
}

int HtmlView::servedParts() const {
    return m_handler ? m_handler->servedParts() : 0;
}

void HtmlView::linkRequested(const QUrl& url) {
    const QString shown = url.toDisplayString();
    if (!openableLink(url)) {
        m_prompts.error(m_window, kLinkNotOpenable.arg(shown));
        return;
    }
    if (!m_prompts.confirm(m_window, kOpenLinkQuestion.arg(shown))) return;
    if (!m_prompts.openExternal(url)) m_prompts.error(m_window, kBrowserNotStarted);
}

} // namespace pv::view
