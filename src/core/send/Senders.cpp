/*
 * Implements two ways of delivering a prepared mail behind the MailSender interface: SMTP through
 * sendSmtp, and a dry run that writes .eml files. In both, checkBeforeRun catches unusable
 * settings before the first message, deliver builds the MIME message and turns each outcome into a
 * DeliveryOutcome, and route gives the target for the log.
 */
#include "core/send/Senders.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

namespace pv::send {

DeliveryOutcome SmtpSender::deliver(const PreparedMail& mail) {
    auto message = mail.build();
    // Nothing has left yet, so a message that cannot be built is a plain failure, never an unknown
    // result.
    if (!message) return {DeliveryResult::Failed, message.error()};
    SmtpProgress progress;
    // Copied at each call, because the run sets these callbacks only around deliver().
    progress.handingOver = onHandingOver;
    progress.accepted = onAccepted;
    return sendSmtp(m_settings, mail.content.fromAddress, mail.address, *message, m_cancel,
                    &progress);
}

std::optional<SendRoute> SmtpSender::route() const {
    SendRoute r;
    r.kind = SendRoute::Kind::Smtp;
    r.host = m_settings.host.trimmed();
    r.port = m_settings.port.trimmed();
    r.user = m_settings.user;
    return r;
}

std::optional<SendRoute> DryRunSender::route() const {
    SendRoute r;
    r.kind = SendRoute::Kind::DryRun;
    r.folder = m_folder;
    return r;
}

QStringList SmtpSender::checkBeforeRun(const SendPlan&) {
    QStringList problems;
    if (parsePort(m_settings.port) == 0)
        problems << QStringLiteral("SMTP Port が正しくありません: %1").arg(m_settings.port);
    if (m_settings.host.trimmed().isEmpty()) problems << QStringLiteral("SMTP Host がありません");
    return problems;
}

DeliveryOutcome DryRunSender::deliver(const PreparedMail& mail) {
    auto message = mail.build();
    if (!message) return {DeliveryResult::Failed, message.error()};
    QString address = mail.address;
    address.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9@._+-]")), QStringLiteral("_"));
    // The position keeps two entries with one address apart. Position 7 gives "007-address.eml",
    // the copy to self "000-self-address.eml".
    const QString name = QStringLiteral("%1-%2.eml")
                             .arg(mail.position, 3, 10, QLatin1Char('0'))
                             .arg(mail.position == 0 ? QStringLiteral("self-") + address : address);
    const QString path = QDir(m_folder).filePath(name);
    QSaveFile file(path);
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no partial .eml
    // under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(*message) != message->size() ||
        !file.commit())
        return {DeliveryResult::Failed,
                QStringLiteral("書き出せません: %1 (%2)").arg(path, file.errorString())};
    return {DeliveryResult::Written, path};
}

QStringList DryRunSender::checkBeforeRun(const SendPlan&) {
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        return {QStringLiteral("フォルダーを作成できません: %1").arg(m_folder)};
    return {};
}

} // namespace pv::send
