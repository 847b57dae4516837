#pragma once
// Writing compound files: a storage of a .msg file written out as a file of its own, so an
// embedded message is saved as a complete .msg file and an OLE attachment as its document.

#include "core/base/Result.h"
#include "core/msg/CompoundFile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace pv::msg {

class MsgMessage;

// A tree of storages and streams to be written.
struct StorageNode {
    QString name;
    bool isStorage = false;
    QByteArray data; // streams only
    std::vector<StorageNode> children;
};

// A compound file holding root's children: version 3 (512-byte sectors) or 4 (4096-byte).
QByteArray writeCompoundFile(const StorageNode& root, int majorVersion = 3);

// Copies the storage storageId of file, with everything inside it, as a tree.
Result<StorageNode> copyStorage(const CompoundFile& file, int storageId);

// The storage storageId of file as a compound file of its own.
Result<QByteArray> writeStorageAsCompoundFile(const CompoundFile& file, int storageId);

// An embedded message as a stand-alone .msg file: its storage, the property stream header
// of a top-level message and the file's named-property map.
Result<QByteArray> writeMessageAsMsg(const MsgMessage& message);

} // namespace pv::msg
