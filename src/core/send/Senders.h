#pragma once
// The ways of sending a prepared mail: direct SMTP, a dry run into .eml files.
// (The mail-program ways are in MailPrograms.h.)

#include "core/send/SendRun.h"
#include "core/send/SmtpClient.h"

namespace pv::send {

class SmtpSender : public MailSender {
public:
    SmtpSender(SmtpSettings settings, const std::atomic_bool* cancel = nullptr)
        : m_settings(std::move(settings)), m_cancel(cancel) {}
    DeliveryOutcome deliver(const PreparedMail& mail) override;
    QStringList checkBeforeRun(const SendPlan& plan) override;
    std::optional<SendRoute> route() const override;
    bool reportsHandover() const override { return true; }

private:
    SmtpSettings m_settings;
    const std::atomic_bool* m_cancel;
};

// Writes each message as "NNN-address.eml" into a folder; nothing is sent.
class DryRunSender : public MailSender {
public:
    explicit DryRunSender(QString folder) : m_folder(std::move(folder)) {}
    DeliveryOutcome deliver(const PreparedMail& mail) override;
    QStringList checkBeforeRun(const SendPlan& plan) override;
    std::optional<SendRoute> route() const override;
    bool pausesBeforeEach() const override { return false; } // nothing is sent: no pacing

private:
    QString m_folder;
};

} // namespace pv::send
