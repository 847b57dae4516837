#pragma once
// The HTML view's own URL schemes: "pvmsg://body/N" serves the HTML body being shown (any
// size, no file written) and "cid:ID" serves the message part with that Content-ID. Nothing
// else is served, and the body carries a policy that allows no other source.

#include "core/message/MimeReader.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

namespace pv::view {

inline constexpr char kBodyScheme[] = "pvmsg";
inline constexpr char kPartScheme[] = "cid";

// Registers both schemes with the web engine. Must run before the first web engine object
// is made; it runs by itself before main, and a later call does nothing.
void registerMessageSchemes();

class MessageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit MessageSchemeHandler(QObject* parent = nullptr);

    // Makes html the body to serve and reader the source of cid: parts (may be null);
    // returns the URL under which the body is served.
    QUrl setContent(const QString& html, std::shared_ptr<const pv::message::MimeReader> reader);
    QUrl currentUrl() const { return m_url; }
    // Message parts served so far through cid: references.
    int servedParts() const { return m_servedParts; }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The served form of a body: UTF-8 with a byte-order mark (which outranks a charset the
    // HTML itself declares, since the text is already decoded) and a content policy first.
    static QByteArray servedBody(const QString& html);

private:
    QUrl m_url;
    QByteArray m_body;
    std::shared_ptr<const pv::message::MimeReader> m_reader;
    int m_serial = 0;
    int m_servedParts = 0;
};

} // namespace pv::view
