#pragma once
// What became of one message handed to a way of sending.

#include <QString>

namespace pv::send {

enum class DeliveryResult {
    Sent,    // accepted by the server or the mail program
    Failed,  // refused or not sent; safe to send again
    Unknown, // the message may have gone out (a timeout after DATA); never sent again by itself
    Opened,  // a compose window was opened; the user sends it
    Written, // dry run: written to a file, nothing sent
};

struct DeliveryOutcome {
    DeliveryResult result = DeliveryResult::Failed;
    QString detail; // the server's reply, queue id, exit status or the reason of a failure
};

// The log's word for a result ("sent", "failed", ...), and back.
QString resultWord(DeliveryResult result);
bool resultFromWord(const QString& word, DeliveryResult* result);

} // namespace pv::send
