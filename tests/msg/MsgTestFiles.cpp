/*
 * Turns the property maps of a test message into a tree of storages and streams, then into file
 * bytes. buildMsgTree fills the root and one storage per attachment through addProps, and buildMsg
 * hands that tree to the compound file writer. Strings and binary values go into streams of their
 * own, while integers and times sit inside the 16-byte entries of the property stream.
 */
#include "MsgTestFiles.h"

namespace pvtest {

namespace {

void put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

QString streamName(quint32 tag) {
    return QStringLiteral("__substg1.0_%1").arg(tag, 8, 16, QLatin1Char('0')).toUpper();
}

void addProps(pv::msg::StorageNode& node, const TestProps& p, int headerSize,
              const QByteArray* attachData, int counts[2]) {
    QByteArray stream(headerSize, '\0');
    // Only the root has the 32-byte header with counts. From offset 8 it holds the next recipient
    // and attachment ids, then both counts: two attachments give 0, 2, 0, 2.
    if (headerSize == 32 && counts) {
        QByteArray h;
        put32(h, quint32(counts[0]));
        put32(h, quint32(counts[1]));
        put32(h, quint32(counts[0]));
        put32(h, quint32(counts[1]));
        stream.replace(8, 16, h);
    }
    auto variable = [&](quint32 tag, const QByteArray& data) {
        put32(stream, tag);
        put32(stream, 6);
        put32(stream, quint32(data.size()));
        put32(stream, 0);
        node.children.push_back({streamName(tag), false, data, {}});
    };
    for (const auto& [id, text] : p.unicode) {
        QByteArray d(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        d.append(2, '\0');
        variable(quint32(id) << 16 | 0x001F, d);
    }
    for (const auto& [id, bytes] : p.string8)
        variable(quint32(id) << 16 | 0x001E, bytes + QByteArray(1, '\0'));
    for (const auto& [id, bytes] : p.binary)
        variable(quint32(id) << 16 | 0x0102, bytes);
    if (attachData) variable(0x37010102, *attachData);
    for (const auto& [id, v] : p.longs) {
        put32(stream, quint32(id) << 16 | 0x0003);
        put32(stream, 6);
        put32(stream, quint32(v));
        put32(stream, 0);
    }
    for (const auto& [id, t] : p.times) {
        // A file time counts 100 ns steps from 1601. The constant is the milliseconds from then to
        // 1970, and one millisecond is 10000 steps.
        const quint64 ft = quint64(t.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
        put32(stream, quint32(id) << 16 | 0x0040);
        put32(stream, 6);
        put32(stream, quint32(ft & 0xFFFFFFFF));
        put32(stream, quint32(ft >> 32));
    }
    // Added last, because the lines above are still appending entries to it.
    node.children.push_back({QStringLiteral("__properties_version1.0"), false, stream, {}});
}

} // namespace

pv::msg::StorageNode buildMsgTree(const TestMessage& message) {
    pv::msg::StorageNode root;
    root.isStorage = true;
    int counts[2] = {0, int(message.attachments.size())};
    addProps(root, message.props, 32, nullptr, counts);
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        pv::msg::StorageNode att;
        att.isStorage = true;
        att.name = QStringLiteral("__attach_version1.0_#") +
                   QStringLiteral("%1").arg(quint32(i), 8, 16, QLatin1Char('0')).toUpper();
        TestProps p = message.attachments[i].props;
        // Marks the data as stored by value. emplace keeps a value the test has already set.
        p.longs.emplace(0x3705, 1);
        addProps(att, p, 8, &message.attachments[i].data, nullptr);
        root.children.push_back(std::move(att));
    }
    return root;
}

QByteArray buildMsg(const TestMessage& message) {
    return pv::msg::writeCompoundFile(buildMsgTree(message));
}

} // namespace pvtest
