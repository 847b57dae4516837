/*
 * Sends one message over its own SMTP connection with libcurl and decides whether the server has
 * it. sendSmtp validates the settings, picks the TLS mode and runs a blocking transfer; meanwhile
 * curl's callbacks share one Dialogue. onDebug follows commands and replies to track login, DATA
 * and acceptance, onRead supplies the message once the login is proven, and onProgress lets a
 * cancel through before DATA. The result is judged from those flags first and from curl's code
 * second, because curl can report an error after the server has accepted the message.
 */
#include "core/send/SmtpClient.h"

#include <curl/curl.h>

#include <QByteArrayList>
#include <algorithm>
#include <mutex>

namespace pv::send {
namespace {

// curl_global_init must run before other curl use; call_once makes simultaneous first callers wait
// until it is done.
void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer saw of the SMTP dialogue. The commands are watched only for their
// verbs; credentials are never kept.
struct Dialogue {
    QByteArray message;
    // Bytes of the message already given to curl.
    qsizetype offset = 0;
    bool needLogin = false;
    bool authSent = false;
    bool authenticated = false;
    bool dataSent = false;    // the DATA command went out
    bool bodyStarted = false; // the server answered DATA with 354: the message is leaving
    bool accepted = false;    // a 2xx reply after the message: the server has it
    // A reply other than 2xx came after the message. This separates a clear refusal from silence,
    // which leaves the result unknown.
    bool refusedAfterBody = false;
    QByteArray acceptReply;
    // Set when onRead held the message back for want of a login, since curl itself then reports
    // only an aborted callback.
    bool loginNotProven = false;
    const SmtpProgress* progress = nullptr;
    int responseTimeout = 60;
    QByteArray lastReply;  // the last reply before QUIT's
    QByteArray firstError; // the first 4xx or 5xx reply
    // Received bytes that do not yet form a whole line.
    QByteArray pendingIn;
    const std::atomic_bool* cancel = nullptr;
};

// Derives the state of the dialogue from curl's trace. In a normal run DATA sets dataSent, "354
// ..." sets bodyStarted, and the next complete reply, such as "250 OK", sets accepted. The message
// text arrives under another info type, so a body line reading "DATA" is not mistaken for the
// command.
int onDebug(CURL* curl, curl_infotype type, char* data, size_t size, void* user) {
    auto* d = static_cast<Dialogue*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed().toUpper();
        if (line.startsWith("AUTH ")) d->authSent = true;
        if (line == "DATA" && !d->dataSent) {
            d->dataSent = true;
            // Called once, as DATA goes out and before any of the message does, so the caller can
            // record the handover in time.
            if (d->progress && d->progress->handingOver) d->progress->handingOver();
        }
    } else if (type == CURLINFO_HEADER_IN) {
        d->pendingIn += QByteArray(data, qsizetype(size));
        qsizetype nl;
        // A reply can arrive in pieces, such as "25" and then "0 OK"; only whole lines are judged
        // and the rest waits for the next call.
        while ((nl = d->pendingIn.indexOf('\n')) >= 0) {
            const QByteArray line = d->pendingIn.left(nl).trimmed();
            d->pendingIn.remove(0, nl + 1);
            if (line.isEmpty()) continue;
            // The code counts only after an AUTH command of ours, so an unasked-for 235 proves
            // nothing.
            if (d->authSent && line.startsWith("235")) d->authenticated = true;
            // The last line of a reply has a blank (or nothing) after the code.
            const bool lastLine = line.size() < 4 || line[3] != '-';
            // This test must stay ahead of the 354 test below. In the other order the 354 line
            // itself would be taken for the verdict on the message and, not starting with 2, count
            // as a refusal.
            if (lastLine && d->bodyStarted && !d->accepted && !d->refusedAfterBody) {
                if (line.startsWith('2')) {
                    d->accepted = true;
                    d->acceptReply = line;
                    // The result is known: QUIT's reply changes nothing, so a server that
                    // leaves QUIT unanswered holds the run up for a few seconds only.
                    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                                     long(std::min(5, d->responseTimeout)));
                    // Called inside the transfer, before QUIT is finished, so the acceptance is
                    // recorded even if the program dies right afterwards.
                    if (d->progress && d->progress->accepted)
                        d->progress->accepted(QString::fromUtf8(line));
                } else {
                    d->refusedAfterBody = true;
                }
            }
            if (lastLine && d->dataSent && !d->bodyStarted && line.startsWith("354"))
                d->bodyStarted = true;
            // Only the first error is kept, as later ones may merely follow from it.
            if ((line.startsWith('4') || line.startsWith('5')) && d->firstError.isEmpty())
                d->firstError = line;
            // A multi-line reply ("250-...") is kept by its last line; QUIT's is of no interest.
            if (!line.startsWith("221")) d->lastReply = line;
        }
    }
    return 0;
}

// Hands the message to curl piece by piece; returning 0 at the end tells curl that the upload is
// complete. With 20000 bytes and room for 16384, the calls return 16384, 3616 and 0.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* d = static_cast<Dialogue*>(user);
    if (d->needLogin && !d->authenticated) {
        // The server let us through without a login: it gets no message.
        d->loginNotProven = true;
        return CURL_READFUNC_ABORT;
    }
    const size_t room = size * count;
    const size_t left = size_t(d->message.size() - d->offset);
    const size_t n = left < room ? left : room;
    memcpy(buffer, d->message.constData() + d->offset, n);
    d->offset += qsizetype(n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* d = static_cast<Dialogue*>(user);
    // Only a connection that has not begun the message may be abandoned.
    return (d->cancel && d->cancel->load() && !d->dataSent) ? 1 : 0;
}

bool isTimeout(CURLcode code) {
    return code == CURLE_OPERATION_TIMEDOUT;
}

QString replyText(const Dialogue& d) {
    return QString::fromUtf8(d.lastReply);
}

// Adds one explanation to the text: the first error reply, else the last reply, else curl's own
// words. Callers pass nullptr to leave out curl's text, or an empty Dialogue to leave out the
// server's.
DeliveryOutcome failed(const QString& why, const Dialogue& d, const char* curlText) {
    QString detail = why;
    const QString reply = d.firstError.isEmpty() ? replyText(d) : QString::fromUtf8(d.firstError);
    if (!reply.isEmpty())
        detail += QStringLiteral(" (サーバーの応答: %1)").arg(reply);
    else if (curlText && *curlText)
        detail += QStringLiteral(" (%1)").arg(QString::fromUtf8(curlText));
    return {DeliveryResult::Failed, detail};
}

// The host is pasted into a URL, where characters such as "/", "@" or "?" would change what the
// URL means; "mail.example.jp/x" is refused. Colon and brackets are let through for IPv6
// addresses.
bool safeHost(const QString& host) {
    if (host.isEmpty()) return false;
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char(':') || c == QLatin1Char('[') || c == QLatin1Char(']') ||
              c == QLatin1Char('_')))
            return false;
    return true;
}

} // namespace

// The order of the tests decides: port 465 is TLS from the first byte even with a user, and a user
// makes STARTTLS compulsory on any other port. Without a user, port 587 takes TLS if offered and a
// port such as 2525 goes without.
TlsMode tlsModeFor(int port, bool hasUser) {
    if (port == 465) return TlsMode::Implicit;
    if (hasUser) return TlsMode::StartTlsRequired;
    if (port == 25) return TlsMode::StartTlsRequired;
    if (port == 587) return TlsMode::StartTlsIfOffered;
    return TlsMode::None;
}

// 0 stands for an unusable port, which no valid one can be: " 587 " gives 587, while "70000" and
// "abc" give 0.
int parsePort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return (ok && port >= 1 && port <= 65535) ? port : 0;
}

QString extraCaFileFromEnvironment() {
    return qEnvironmentVariable("POSTVAULT_SMTP_CA_FILE");
}

// Blocks until the transfer ends, with the callbacks running on the calling thread. Sent, Failed
// and Unknown are kept apart strictly, because Unknown means that the recipient may already have
// the message.
DeliveryOutcome sendSmtp(const SmtpSettings& settings, const QString& from, const QString& to,
                         const QByteArray& message, const std::atomic_bool* cancel,
                         const SmtpProgress* progress) {
    ensureCurl();
    const int port = parsePort(settings.port);
    if (port == 0)
        return {DeliveryResult::Failed,
                QStringLiteral("SMTP Port が正しくありません: %1").arg(settings.port)};
    if (!safeHost(settings.host.trimmed()))
        return {DeliveryResult::Failed,
                QStringLiteral("SMTP Host が正しくありません: %1").arg(settings.host)};
    const bool hasUser = !settings.user.isEmpty();
    // An explicit mode in the settings wins over the port's default, except that with a user the
    // weaker modes are raised below.
    TlsMode tls = settings.tls.value_or(tlsModeFor(port, hasUser));
    if (hasUser && (tls == TlsMode::None || tls == TlsMode::StartTlsIfOffered))
        tls = TlsMode::StartTlsRequired; // a password never travels in clear

    CURL* curl = curl_easy_init();
    if (!curl) return {DeliveryResult::Failed, QStringLiteral("SMTP の準備ができませんでした")};
    Dialogue d;
    d.message = message;
    d.needLogin = hasUser;
    d.cancel = cancel;
    d.progress = progress;
    d.responseTimeout = settings.responseTimeoutSeconds;

    const QByteArray url = QByteArray(tls == TlsMode::Implicit ? "smtps://" : "smtp://") +
                           settings.host.trimmed().toUtf8() + ':' + QByteArray::number(port);
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    const QByteArray rcpt = '<' + to.toUtf8() + '>';
    // curl does not copy this list, so it may be freed only after the transfer.
    curl_slist* recipients = curl_slist_append(nullptr, rcpt.constData());
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = settings.caFile.toUtf8();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using signals for its time-outs, which would be a hazard when the run is on
    // a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One connection per message: QUIT is sent inside the transfer, under its time-outs.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &d);
    // curl calls the debug function only in verbose mode. Without this line no flag of the
    // Dialogue would ever be set, and a login could not be proven.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &d);
    // Needed for onProgress to be called at all; without it a cancel would go unnoticed during the
    // connection.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.responseTimeoutSeconds));
    // Together with the next option this ends a transfer that stays below 1 byte per second for
    // the whole response time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(settings.responseTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    switch (tls) {
    case TlsMode::None:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
        break;
    case TlsMode::StartTlsIfOffered:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        break;
    case TlsMode::StartTlsRequired:
    case TlsMode::Implicit:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        break;
    }
    if (hasUser) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    // The text is a static string of curl's, so it stays valid after the handle is gone.
    const char* curlText = curl_easy_strerror(code);

    // Must come first. When onRead holds the message back, the server has already answered 354, so
    // the test for a missing reply below would call the result unknown although nothing was sent.
    // The second half covers a server that offered no usable login, where curl gives up without
    // sending AUTH.
    if (d.loginNotProven || (hasUser && !d.authSent && code == CURLE_LOGIN_DENIED))
        return failed(
            QStringLiteral("サーバーがログイン (AUTH) を行わなかったため送信しませんでした"), d,
            nullptr);
    // The server took the message: whatever happened afterwards (a dropped or stalled QUIT)
    // does not make it unsent.
    if (d.accepted && !d.loginNotProven)
        return {DeliveryResult::Sent, QString::fromUtf8(d.acceptReply)};
    if (code == CURLE_OK) {
        if (hasUser && !d.authenticated)
            return {
                DeliveryResult::Unknown,
                QStringLiteral("ログインを確認できないまま送信されました: %1").arg(replyText(d))};
        return {DeliveryResult::Sent, replyText(d)};
    }
    // The server asked for the message and never gave a verdict, so it may have arrived. A refusal
    // after the body, or an error before the 354, goes on to the switch as a definite failure.
    if (d.bodyStarted && !d.refusedAfterBody)
        return {DeliveryResult::Unknown,
                QStringLiteral("DATA の後で応答がありませんでした。届いたかどうか分かりません (%1)")
                    .arg(QString::fromUtf8(curlText))};
    switch (code) {
    // Only a cancel before DATA gets here, as the other abort, the missing login, was dealt with
    // above.
    case CURLE_ABORTED_BY_CALLBACK:
        return {DeliveryResult::Failed, QStringLiteral("中止しました")};
    case CURLE_USE_SSL_FAILED:
        return failed(
            QStringLiteral("サーバーが STARTTLS に対応していません (TLS なしでは送信しません)"), d,
            nullptr);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        // The empty Dialogue is deliberate: the last reply may be a friendly greeting or the
        // go-ahead for STARTTLS, and failed() would quote it instead of curl's reason.
        return failed(QStringLiteral("サーバーの証明書を確認できません"), Dialogue{}, curlText);
    case CURLE_LOGIN_DENIED:
        return failed(QStringLiteral("ログインできませんでした"), d, curlText);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return failed(QStringLiteral("SMTP サーバーに接続できません"), d, curlText);
    case CURLE_OPERATION_TIMEDOUT:
        return failed(QStringLiteral("SMTP サーバーの応答がありません"), d, curlText);
    default:
        // A refused recipient typically ends here, with the server's 4xx or 5xx line quoted from
        // firstError.
        return failed(QStringLiteral("送信できませんでした"), d, curlText);
    }
}

} // namespace pv::send
