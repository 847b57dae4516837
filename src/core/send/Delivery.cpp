/*
 * Maps each delivery result to a fixed log keyword and to a Japanese display text, and turns the
 * keyword back into a result.
 */
#include "core/send/Delivery.h"

namespace pv::send {

QString resultWord(DeliveryResult result) {
    switch (result) {
    case DeliveryResult::Sent:
        return QStringLiteral("sent");
    case DeliveryResult::Failed:
        return QStringLiteral("failed");
    case DeliveryResult::Unknown:
        return QStringLiteral("unknown");
    case DeliveryResult::Opened:
        return QStringLiteral("opened");
    case DeliveryResult::Written:
        return QStringLiteral("written");
    case DeliveryResult::Sending:
        return QStringLiteral("sending");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("failed");
}

// Compares against resultWord, so each keyword is spelled in one place. The match is exact and
// case-sensitive; on false *result is left untouched. A new enumerator must also join the list
// below, or its word can be written but not read back. "sending" comes back as Sending; turning it
// into Unknown is left to the caller.
bool resultFromWord(const QString& word, DeliveryResult* result) {
    for (DeliveryResult r :
         {DeliveryResult::Sent, DeliveryResult::Failed, DeliveryResult::Unknown,
          DeliveryResult::Opened, DeliveryResult::Written, DeliveryResult::Sending})
        if (resultWord(r) == word) {
            *result = r;
            return true;
        }
    return false;
}

QString resultText(DeliveryResult result) {
    switch (result) {
    case DeliveryResult::Sent:
        return QStringLiteral("送信済み");
    case DeliveryResult::Failed:
        return QStringLiteral("失敗");
    case DeliveryResult::Unknown:
        return QStringLiteral("不明");
    case DeliveryResult::Opened:
        return QStringLiteral("作成画面");
    case DeliveryResult::Written:
        return QStringLiteral("書き出し");
    case DeliveryResult::Sending:
        return QStringLiteral("送信中");
    }
    return QStringLiteral("失敗");
}

} // namespace pv::send
