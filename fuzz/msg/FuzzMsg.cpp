// Any bytes as a .msg file: opening, every property of every object, the record rules,
// and saving each attachment, must end in a value or an error, never a fault.
#include "core/msg/MsgReader.h"

#include <cstddef>
#include <cstdint>

using namespace pv::msg;

namespace {

void touch(const MsgMessage& msg, int depth) {
    for (const auto& [tag, raw] : msg.props().all())
        (void)msg.decode(raw);
    for (const MsgRecipient& r : msg.recipients())
        for (const auto& [tag, raw] : r.props.all())
            (void)msg.decode(raw);
    OlMailItem item(std::shared_ptr<const MsgMessage>(&msg, [](const MsgMessage*) {}));
    (void)item.body();
    (void)item.htmlbody();
    (void)item.ReceivedTime();
    for (int i = 1; i <= item.Attachments().Count(); ++i) {
        pv::Result<OlAttachment> a = item.Attachments().Item(i);
        if (!a) continue;
        (void)a->DisplayName();
        for (const auto& [tag, raw] : msg.attachments()[size_t(i - 1)].props.all())
            (void)msg.decode(raw);
        pv::Result<QByteArray> content = a->content();
        if (content && a->embeddedMessage() && depth < 2)
            if (pv::Result<OlMailItem> again = openSharedItemFromBytes(*content))
                touch(again->message(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MsgReadResult r =
        readMsgMessageFromBytes(bytes, QStringLiteral("fuzz.msg"),
                                MsgReadOptions{{QStringLiteral("A Outlook <a@b>")}, true});
    if (r.item) touch(r.item->message(), 0);
    return 0;
}
