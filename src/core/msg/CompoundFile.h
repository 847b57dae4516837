#pragma once
// Reading of compound files (the OLE structured storage container of .msg files):
// header, FAT with its DIFAT, mini FAT, directory tree and streams of either sector size.
// Every sector index, chain and sibling link is checked, so a damaged file gives an error.

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pv::msg {

enum class EntryType : std::uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

struct DirectoryEntry {
    QString name;
    EntryType type = EntryType::Unused;
    std::uint32_t startSector = 0;
    std::uint64_t size = 0;
    std::vector<int> children; // storages and the root: entry ids of the members, in tree order
};

class CompoundFile {
public:
    // Parses the container held in data. Fails with a Japanese text on anything that is
    // not a well-formed compound file (wrong signature, bad sizes, broken FAT or directory).
    static Result<CompoundFile> open(QByteArray data);

    static constexpr int kRootId = 0;

    int entryCount() const { return static_cast<int>(m_entries.size()); }
    const DirectoryEntry& entry(int id) const { return m_entries[static_cast<size_t>(id)]; }

    // The member of a storage with the given name (compared without regard to case).
    std::optional<int> child(int storageId, QStringView name) const;

    // The whole content of a stream entry. Fails when its sector chain is broken, loops,
    // is too short or points outside the file.
    Result<QByteArray> readStream(int id) const;

    int majorVersion() const { return m_majorVersion; }

private:
    CompoundFile() = default;

    Result<void> readHeader();
    Result<void> readFat();
    Result<void> readDirectory();
    Result<void> readMiniFat();
    Result<void> buildTree();
    Result<QByteArray> readChain(std::uint32_t start, std::uint64_t size) const;
    Result<QByteArray> readMiniChain(std::uint32_t start, std::uint64_t size) const;
    Result<std::vector<std::uint32_t>> chainSectors(std::uint32_t start,
                                                    std::uint64_t maxCount) const;
    std::uint32_t u32(std::uint64_t offset) const;
    std::uint64_t sectorOffset(std::uint32_t sector) const;

    QByteArray m_data;
    int m_majorVersion = 3;
    unsigned m_sectorShift = 9;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorCount = 0; // sectors that start inside the file
    std::uint32_t m_miniCutoff = 4096;
    std::uint32_t m_fatSectorCount = 0;
    std::uint32_t m_firstDirSector = 0;
    std::uint32_t m_firstMiniFatSector = 0;
    std::uint32_t m_miniFatSectorCount = 0;
    std::uint32_t m_firstDifatSector = 0;
    std::uint32_t m_difatSectorCount = 0;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<DirectoryEntry> m_entries;
    std::vector<std::array<std::uint32_t, 3>> m_links; // left, right, child per entry
    // Per storage: its members' upper-case names with their ids, sorted, for child().
    std::vector<std::vector<std::pair<QString, int>>> m_childIndex;
    QByteArray m_miniStream;
    QString m_miniStreamError;
};

} // namespace pv::msg
