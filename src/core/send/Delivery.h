#pragma once
// What became of one message handed to a way of sending.

#include <QString>

namespace pv::send {

enum class DeliveryResult {
    Sent,    // accepted by the server or the mail program
    Failed,  // refused or not sent; safe to send again
    Unknown, // the message may have gone out (no reply after DATA, a kill while it was
             // being handed over); never sent again without the user's word
    Opened,  // a compose window was opened; the user sends it
    Written, // dry run: written to a file, nothing sent
    Sending, // in flight: handed over, no result yet (a log line only; read back as Unknown)
};

struct DeliveryOutcome {
    DeliveryResult result = DeliveryResult::Failed;
    QString detail; // the server's reply, queue id, exit status or the reason of a failure
};

// The log file's fixed keyword for a result ("sent", "failed", "unknown", "opened",
// "written", "sending"), kept in English for scripts, and back.
QString resultWord(DeliveryResult result);
bool resultFromWord(const QString& word, DeliveryResult* result);
// The word shown to the user: "送信済み", "失敗", "不明", "作成画面", "書き出し", "送信中".
QString resultText(DeliveryResult result);

} // namespace pv::send
