/*
 * Maps a DeliveryResult to its log word and back. resultFromWord compares against resultWord
 * itself, so both directions share one set of words; a new result needs a case in the switch and a
 * place in the loop's list.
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
    }
    return QStringLiteral("failed");
}

// An unknown word, or one in another letter case, leaves *result untouched.
bool resultFromWord(const QString& word, DeliveryResult* result) {
    for (DeliveryResult r : {DeliveryResult::Sent, DeliveryResult::Failed, DeliveryResult::Unknown,
                             DeliveryResult::Opened, DeliveryResult::Written})
        if (resultWord(r) == word) {
            *result = r;
            return true;
        }
    return false;
}

} // namespace pv::send
