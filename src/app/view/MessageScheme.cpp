/*
 * Registers two custom URL schemes and answers their GET requests from memory. setContent stores
 * the encoded body, the message reader and a newly numbered URL, and requestStarted checks each
 * request against that state, so setContent has to come before the page loads the URL. Requests
 * that match neither the current body nor a part of the current reader are failed.
 */
#include "app/view/MessageScheme.h"

#include "app/view/PartContent.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace pv::view {

namespace {

// Mail is untrusted: the page may draw its own markup, inline styles and the images it
// carries, and nothing else.
const char kPolicy[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src cid: data:; style-src 'unsafe-inline'; font-src data:; form-action 'none'\">";

// The buffer is a child of the job because the engine reads it after this function returns; it is
// freed together with the job.
void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes) {
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

struct Registrar {
    Registrar() { registerMessageSchemes(); }
};
// Constructing this object during static initialization is what runs the registration ahead of
// main.
const Registrar registrar;

} // namespace

void registerMessageSchemes() {
    static bool done = false;
    if (done) return;
    done = true;
    QWebEngineUrlScheme body(kBodyScheme);
    body.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // LocalAccessAllowed lets the body page load cid: images, since the part scheme is registered
    // as a local one below.
    body.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(body);
    QWebEngineUrlScheme part(kPartScheme);
    part.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    part.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(part);
}

MessageSchemeHandler::MessageSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QByteArray MessageSchemeHandler::servedBody(const QString& html) {
    // The byte-order mark counts only as the very first bytes, and the policy has to precede the
    // markup it governs.
    return QByteArray("\xEF\xBB\xBF") + kPolicy + html.toUtf8();
}

QUrl MessageSchemeHandler::setContent(const QString& html,
                                      std::shared_ptr<const pv::message::MimeReader> reader) {
    m_body = servedBody(html);
    m_reader = std::move(reader);
    m_url = QUrl(QStringLiteral("%1://body/%2").arg(QLatin1String(kBodyScheme)).arg(++m_serial));
    return m_url;
}

void MessageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url.scheme() == QLatin1String(kBodyScheme)) {
        if (url.adjusted(QUrl::RemoveFragment) == m_url && !m_body.isNull())
            reply(job, QByteArrayLiteral("text/html"), m_body);
        else
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (url.scheme() == QLatin1String(kPartScheme) && m_reader) {
        // Percent escapes are decoded before the search, so cid:a%40b looks for a@b.
        const auto* part = findPartByContentId(*m_reader, url.path(QUrl::FullyDecoded));
        if (part) {
            reply(job, part->mimeType.toLatin1(), partBytes(*part));
            ++m_servedParts;
            return;
        }
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

} // namespace pv::view
