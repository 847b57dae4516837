/*
 * Parses an OLE compound file held in memory and hands out its streams by directory entry id. The
 * parse steps build on one another: the header gives the sector geometry, the FAT lets
 * chainSectors follow a sector chain, the directory and the mini FAT are read through such chains,
 * and buildTree turns the raw links into child lists and a name index. Large streams are cut
 * straight out of the file data, small ones out of the mini stream, which is itself the content of
 * the root entry.
 */
#include "core/msg/CompoundFile.h"

#include <algorithm>

namespace pv::msg {

namespace {

constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr int kEntrySize = 128;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

Error damaged(const char* what) {
    return makeError(ErrorCode::BadInput,
                     QStringLiteral("複合ファイルが壊れています (%1)").arg(QLatin1String(what)));
}

} // namespace

// Little-endian read without a range check: the caller makes sure that offset + 4 lies within
// m_data. Each byte is widened first, so the shift by 24 stays unsigned.
std::uint32_t CompoundFile::u32(std::uint64_t offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The header takes up the whole first sector, so sector 0 starts one sector into the file: with a
// shift of 9, sector 3 starts at 4 * 512 = 2048. Widening before the addition keeps the highest
// index from wrapping to 0.
std::uint64_t CompoundFile::sectorOffset(std::uint32_t sector) const {
    return (std::uint64_t(sector) + 1) << m_sectorShift;
}

Result<CompoundFile> CompoundFile::open(QByteArray data) {
    CompoundFile file;
    file.m_data = std::move(data);
    // The order matters: later steps use members filled by earlier ones, and the first failure
    // ends the parse.
    for (auto step :
         {&CompoundFile::readHeader, &CompoundFile::readFat, &CompoundFile::readDirectory,
          &CompoundFile::buildTree, &CompoundFile::readMiniFat}) {
        Result<void> r = (file.*step)();
        if (!r) return r.errorValue();
    }
    // The mini stream is read once; a broken one only fails the streams kept in it.
    const DirectoryEntry& root = file.m_entries[kRootId];
    if (root.size > 0) {
        Result<QByteArray> mini = file.readChain(root.startSector, root.size);
        if (mini)
            file.m_miniStream = std::move(mini).value();
        else
            file.m_miniStreamError = mini.error();
    }
    return file;
}

Result<void> CompoundFile::readHeader() {
    // The 512-byte minimum covers the fixed header reads, up to the last FAT sector number at 0x4C
    // + 4 * 108, which ends exactly at byte 512.
    if (m_data.size() < 512 ||
        !std::equal(std::begin(kSignature), std::end(kSignature),
                    reinterpret_cast<const unsigned char*>(m_data.constData())))
        return makeError(ErrorCode::BadInput, QStringLiteral("複合ファイルではありません"));
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData());
    auto u16 = [p](int off) { return std::uint16_t(p[off] | p[off + 1] << 8); };
    m_majorVersion = u16(0x1A);
    m_sectorShift = u16(0x1E);
    if (u16(0x1C) != 0xFFFE) return damaged("byte order");
    // Version 3 uses 512-byte sectors, version 4 4096-byte ones; the shift decides.
    if (m_sectorShift != 9 && m_sectorShift != 12) return damaged("sector size");
    // A shift, not a size: 1 << 6 is the 64 of kMiniSectorSize.
    if (u16(0x20) != 6) return damaged("mini sector size");
    m_sectorSize = 1u << m_sectorShift;
    // Rounded up, so a cut-off last sector counts too: 1600 bytes with 512-byte sectors leave a
    // body of 1088 and give 3 sectors, the third holding 64 bytes. An index below m_sectorCount
    // therefore does not promise a full sector, and readers still check the end offset.
    const std::uint64_t body =
        m_data.size() > qsizetype(m_sectorSize) ? std::uint64_t(m_data.size()) - m_sectorSize : 0;
    const std::uint64_t count = (body + m_sectorSize - 1) / m_sectorSize;
    m_sectorCount = std::uint32_t(std::min<std::uint64_t>(count, kMaxRegSect));
    m_fatSectorCount = u32(0x2C);
    m_firstDirSector = u32(0x30);
    m_miniCutoff = u32(0x38);
    if (m_miniCutoff != 4096)
        m_miniCutoff = 4096; // the only value writers use; any other is damage
    m_firstMiniFatSector = u32(0x3C);
    m_miniFatSectorCount = u32(0x40);
    m_firstDifatSector = u32(0x44);
    m_difatSectorCount = u32(0x48);
    // Bounds the count before readFat reserves memory by it.
    if (m_fatSectorCount == 0 || m_fatSectorCount > m_sectorCount) return damaged("FAT size");
    return {};
}

Result<void> CompoundFile::readFat() {
    // Collect the FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(m_fatSectorCount);
    for (int i = 0; i < 109 && fatSectors.size() < m_fatSectorCount; ++i) {
        const std::uint32_t s = u32(0x4C + 4 * i);
        // An early end of the header list is no error yet; the loop below then looks for the
        // remaining numbers in the DIFAT chain.
        if (s == kFreeSect || s == kEndOfChain) break;
        fatSectors.push_back(s);
    }
    // The last slot of a DIFAT sector links to the next one, which leaves 127 FAT sector numbers
    // in 512 bytes and 1023 in 4096.
    const std::uint32_t perDifat = m_sectorSize / 4 - 1;
    std::uint32_t difat = m_firstDifatSector;
    std::uint32_t difatSeen = 0;
    while (fatSectors.size() < m_fatSectorCount) {
        if (difat > kMaxRegSect || difat >= m_sectorCount) return damaged("DIFAT chain");
        // A DIFAT sector full of free slots adds nothing to fatSectors, so a loop of such sectors
        // would never end without this counter.
        if (++difatSeen > m_sectorCount) return damaged("DIFAT loop");
        const std::uint64_t off = sectorOffset(difat);
        if (off + m_sectorSize > std::uint64_t(m_data.size()))
            return damaged("DIFAT sector outside the file");
        for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < m_fatSectorCount; ++i) {
            const std::uint32_t s = u32(off + 4 * i);
            if (s == kFreeSect) continue;
            fatSectors.push_back(s);
        }
        difat = u32(off + 4 * perDifat);
    }
    // m_fat is indexed by sector number, so the FAT sectors must be joined in list order and each
    // must add its full number of entries.
    m_fat.reserve(std::size_t(fatSectors.size()) * (m_sectorSize / 4));
    for (std::uint32_t s : fatSectors) {
        if (s >= m_sectorCount) return damaged("FAT sector index");
        const std::uint64_t off = sectorOffset(s);
        const std::uint64_t end = std::min<std::uint64_t>(off + m_sectorSize, m_data.size());
        for (std::uint64_t o = off; o + 4 <= end; o += 4)
            m_fat.push_back(u32(o));
        for (std::uint64_t o = end; o < off + m_sectorSize; o += 4)
            m_fat.push_back(kFreeSect); // a short last sector reads as free entries
    }
    return {};
}

Result<std::vector<std::uint32_t>> CompoundFile::chainSectors(std::uint32_t start,
                                                              std::uint64_t maxCount) const {
    // Follows a FAT chain from start; stops at the end mark or after maxCount sectors.
    // A sector met twice is a loop.
    std::vector<std::uint32_t> chain;
    // One flag per FAT entry, fresh for each call: loops within a chain are found, but two chains
    // sharing a sector are not.
    std::vector<bool> seen(m_fat.size(), false);
    std::uint32_t s = start;
    while (s != kEndOfChain && chain.size() < maxCount) {
        // A free mark inside a chain is also caught here, being larger than any valid index. The
        // check has to come before seen[s] and m_fat[s].
        if (s >= m_fat.size() || s >= m_sectorCount) return damaged("sector index past the end");
        if (seen[s]) return damaged("FAT loop");
        seen[s] = true;
        chain.push_back(s);
        s = m_fat[s];
    }
    return chain;
}

Result<QByteArray> CompoundFile::readChain(std::uint32_t start, std::uint64_t size) const {
    // Comes first so that a damaged size can neither overflow the rounding below nor reserve a
    // huge buffer.
    if (size > std::uint64_t(m_data.size())) return damaged("stream larger than the file");
    // Rounded up: 1300 bytes in 512-byte sectors need 3, copied as 512, 512 and 276 bytes.
    const std::uint64_t need = (size + m_sectorSize - 1) / m_sectorSize;
    Result<std::vector<std::uint32_t>> chain = chainSectors(start, need);
    if (!chain) return chain.errorValue();
    // chainSectors returns without error when the end mark comes early, so the length is checked
    // here.
    if (chain->size() < need) return damaged("sector chain too short");
    QByteArray out;
    out.reserve(qsizetype(size));
    std::uint64_t left = size;
    for (std::uint32_t s : *chain) {
        const std::uint64_t off = sectorOffset(s);
        // Only the bytes still wanted must exist, so a stream may end in a cut-off last sector of
        // the file.
        const std::uint64_t n = std::min<std::uint64_t>(left, m_sectorSize);
        if (off + n > std::uint64_t(m_data.size())) return damaged("sector outside the file");
        out.append(m_data.constData() + off, qsizetype(n));
        left -= n;
    }
    return out;
}

Result<void> CompoundFile::readDirectory() {
    // The directory's length is not stored (version 3): follow its chain to the end.
    Result<std::vector<std::uint32_t>> chain = chainSectors(m_firstDirSector, m_sectorCount);
    if (!chain) return chain.errorValue();
    if (chain->empty()) return damaged("empty directory");
    const int perSector = int(m_sectorSize / kEntrySize);
    for (std::uint32_t s : *chain) {
        const std::uint64_t off = sectorOffset(s);
        if (off + m_sectorSize > std::uint64_t(m_data.size()))
            return damaged("directory sector outside the file");
        for (int i = 0; i < perSector; ++i) {
            const char* e = m_data.constData() + off + std::uint64_t(i) * kEntrySize;
            const auto* ue = reinterpret_cast<const unsigned char*>(e);
            DirectoryEntry entry;
            // The stored length is in bytes and includes the terminating null: 22 bytes give 22 /
            // 2 - 1 = 10 characters. The clamp keeps the loop inside the 64-byte name field,
            // whatever the length says.
            const int nameBytes = ue[64] | ue[65] << 8;
            const std::uint8_t type = ue[66];
            if (type == 1 || type == 2 || type == 5) {
                entry.type = EntryType(type);
                const int chars = std::clamp(nameBytes / 2 - 1, 0, 31);
                for (int c = 0; c < chars; ++c)
                    entry.name.append(QChar(char16_t(ue[2 * c] | ue[2 * c + 1] << 8)));
            }
            const std::uint64_t base = off + std::uint64_t(i) * kEntrySize;
            entry.startSector = u32(base + 116);
            entry.size = u32(base + 120);
            if (m_majorVersion == 4) entry.size |= std::uint64_t(u32(base + 124)) << 32;
            // Unused entries are stored as well, because links refer to entries by position;
            // m_entries and m_links must stay in step.
            m_entries.push_back(std::move(entry));
            m_links.push_back({u32(base + 68), u32(base + 72), u32(base + 76)});
        }
    }
    if (m_entries[kRootId].type != EntryType::Root) return damaged("root entry");
    return {};
}

Result<void> CompoundFile::buildTree() {
    // Sibling and child links: every id is range-checked and each entry may belong to one
    // storage only, so cycles cannot occur.
    const int n = entryCount();
    // Shared by all storages and never reset, so an entry reached a second time from anywhere is
    // an error. The root is marked at the start and thus cannot become a member.
    std::vector<char> used(size_t(n), 0);
    used[kRootId] = 1;
    std::vector<int> storages{kRootId};
    m_childIndex.assign(size_t(n), {});
    auto rawLink = [this](int id, int which) { return m_links[size_t(id)][size_t(which)]; };
    // The list grows during the loop as storages are found, hence the index instead of an
    // iterator.
    for (size_t si = 0; si < storages.size(); ++si) {
        const int storage = storages[si];
        const std::uint32_t first = rawLink(storage, 2);
        if (first == kNoStream) continue;
        // In-order walk of the sibling tree with an explicit stack.
        std::vector<int> stack;
        std::uint32_t cur = first;
        std::vector<int> members;
        while (cur != kNoStream || !stack.empty()) {
            // Goes left as far as possible, then takes an entry and turns to its right link. An
            // entry 2 with left 1 and right 3 gives the order 1, 2, 3.
            while (cur != kNoStream) {
                if (cur >= std::uint32_t(n)) return damaged("directory link");
                if (used[cur]) return damaged("directory loop");
                used[cur] = 1;
                stack.push_back(int(cur));
                cur = rawLink(int(cur), 0);
            }
            const int id = stack.back();
            stack.pop_back();
            // An unused entry is left out of the members, but its links are still followed.
            if (m_entries[size_t(id)].type != EntryType::Unused) members.push_back(id);
            cur = rawLink(id, 1);
        }
        for (int id : members)
            if (m_entries[size_t(id)].type == EntryType::Storage) storages.push_back(id);
        std::vector<std::pair<QString, int>> index;
        index.reserve(members.size());
        for (int id : members)
            index.emplace_back(m_entries[size_t(id)].name.toUpper(), id);
        // Pairs sort by name, then id, so of two members with the same upper-case name child()
        // finds the lower id.
        std::sort(index.begin(), index.end());
        m_childIndex[size_t(storage)] = std::move(index);
        m_entries[size_t(storage)].children = std::move(members);
    }
    return {};
}

Result<void> CompoundFile::readMiniFat() {
    // Without a mini FAT the parse still succeeds; a non-empty stream below the cutoff then fails
    // in readMiniChain.
    if (m_miniFatSectorCount == 0 || m_firstMiniFatSector == kEndOfChain) return {};
    Result<std::vector<std::uint32_t>> chain =
        chainSectors(m_firstMiniFatSector, std::min(m_miniFatSectorCount, m_sectorCount));
    if (!chain) return chain.errorValue();
    for (std::uint32_t s : *chain) {
        const std::uint64_t off = sectorOffset(s);
        const std::uint64_t end = std::min<std::uint64_t>(off + m_sectorSize, m_data.size());
        for (std::uint64_t o = off; o + 4 <= end; o += 4)
            m_miniFat.push_back(u32(o));
    }
    return {};
}

Result<QByteArray> CompoundFile::readMiniChain(std::uint32_t start, std::uint64_t size) const {
    // The failure open() met while reading the mini stream is reported here, when a small stream
    // is asked for.
    if (!m_miniStreamError.isEmpty()) return makeError(ErrorCode::BadInput, m_miniStreamError);
    const std::uint64_t need = (size + kMiniSectorSize - 1) / kMiniSectorSize;
    QByteArray out;
    out.reserve(qsizetype(size));
    std::uint64_t left = size;
    std::uint32_t s = start;
    std::vector<bool> seen(m_miniFat.size(), false);
    for (std::uint64_t i = 0; i < need; ++i) {
        // An end mark met too early fails here as well, since it is no valid index. The link read
        // after the last needed sector is not checked.
        if (s >= m_miniFat.size()) return damaged("mini sector index past the end");
        if (seen[s]) return damaged("mini FAT loop");
        seen[s] = true;
        // Mini sectors count from the start of the mini stream, with no header before them: number
        // 5 starts at 5 * 64 = 320.
        const std::uint64_t off = std::uint64_t(s) * kMiniSectorSize;
        const std::uint64_t n = std::min<std::uint64_t>(left, kMiniSectorSize);
        if (off + n > std::uint64_t(m_miniStream.size()))
            return damaged("mini sector outside the mini stream");
        out.append(m_miniStream.constData() + off, qsizetype(n));
        left -= n;
        s = m_miniFat[s];
    }
    return out;
}

Result<QByteArray> CompoundFile::readStream(int id) const {
    if (id < 0 || id >= entryCount() || m_entries[size_t(id)].type != EntryType::Stream)
        return makeError(ErrorCode::NotFound, QStringLiteral("ストリームがありません"));
    const DirectoryEntry& e = m_entries[size_t(id)];
    // An empty stream returns before its start sector is looked at.
    if (e.size == 0) return QByteArray();
    if (e.size > std::uint64_t(m_data.size())) return damaged("stream larger than the file");
    // The size alone decides where the content lies: 4095 bytes are in the mini stream, 4096 in
    // ordinary sectors.
    if (e.size < m_miniCutoff) return readMiniChain(e.startSector, e.size);
    return readChain(e.startSector, e.size);
}

std::optional<int> CompoundFile::child(int storageId, QStringView name) const {
    if (storageId < 0 || size_t(storageId) >= m_childIndex.size()) return std::nullopt;
    const auto& index = m_childIndex[size_t(storageId)];
    // Must use the same case conversion as buildTree, or the binary search misses names.
    const QString key = name.toString().toUpper();
    auto it = std::lower_bound(index.begin(), index.end(), key,
                               [](const auto& e, const QString& k) { return e.first < k; });
    if (it != index.end() && it->first == key) return it->second;
    return std::nullopt;
}

} // namespace pv::msg
