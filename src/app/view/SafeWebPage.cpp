/*
 * Confines a web page to the message's own content at two levels: OwnSchemesOnly filters requests
 * by scheme, and SafeWebPage switches off page features and refuses navigation. Link clicks in the
 * main frame and user-initiated new-window requests leave through linkRequested instead of
 * loading. The owner must call setAllowedUrl before loading a body, as an empty allowed URL
 * refuses every navigation.
 */
#include "app/view/SafeWebPage.h"

#include "app/view/MessageScheme.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace pv::view {

OwnSchemesOnly::OwnSchemesOnly(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

bool OwnSchemesOnly::allowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String(kBodyScheme) || scheme == QLatin1String(kPartScheme) ||
           scheme == QLatin1String("data");
}

void OwnSchemesOnly::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (allowed(info.requestUrl())) return;
    m_blocked.fetchAndAddRelaxed(1);
    info.block(true);
}

SafeWebPage::SafeWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    applySafeSettings(settings());
    // A link meant for a new window (target="_blank") is a link click like any other.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // Requests the user did not start are dropped without a signal. No new page is
                // created in either case.
                if (request.isUserInitiated()) Q_EMIT linkRequested(request.requestedUrl());
            });
}

void SafeWebPage::applySafeSettings(QWebEngineSettings* s) {
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
}

// The fragment is removed from the requested URL only, so m_allowed must be stored without one to
// match. A link click is refused even when it points at the allowed URL, for instance to "#top" in
// the same body; in the main frame it is reported, in a subframe it is dropped.
bool SafeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isMainFrame && !m_allowed.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_allowed &&
        type != NavigationTypeLinkClicked)
        return true;
    if (type == NavigationTypeLinkClicked && isMainFrame) Q_EMIT linkRequested(url);
    return false;
}

} // namespace pv::view
