#pragma once
// Small .msg files built in the tests: a message with string, time and integer properties,
// recipients and attachments, written through the compound file writer.

#include "core/msg/MsgWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <vector>

namespace pvtest {

struct TestProps {
    std::map<quint16, QString> unicode;    // PT_UNICODE by property id
    std::map<quint16, QByteArray> string8; // PT_STRING8 bytes by property id
    std::map<quint16, QByteArray> binary;
    std::map<quint16, qint32> longs;
    std::map<quint16, QDateTime> times;
};

struct TestAttachment {
    TestProps props;
    QByteArray data; // PidTagAttachDataBinary
};

struct TestMessage {
    TestProps props;
    std::vector<TestAttachment> attachments;
};

// The .msg file for message (top-level property stream header).
QByteArray buildMsg(const TestMessage& message);

// The node tree buildMsg writes, for tests that damage or extend it.
pv::msg::StorageNode buildMsgTree(const TestMessage& message);

} // namespace pvtest
