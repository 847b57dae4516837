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

// A version 3 compound file (512-byte sectors) holding root's children.
QByteArray writeCompoundFile(const StorageNode& root);

// Copies the storage storageId of file, with everything inside it, as a tree.
Result<StorageNode> copyStorage(const CompoundFile& file, int storageId);

// The storage storageId of file as a compound file of its own.
Result<QByteArray> writeStorageAsCompoundFile(const CompoundFile& file, int storageId);

// An embedded message as a stand-alone .msg file: its storage, the property stream header
// of a top-level message and the file's named-property map.
Result<QByteArray> writeMessageAsMsg(const MsgMessage& message);

} // namespace pv::msg
