/*
 * Serialises a StorageNode tree into compound file bytes, and builds such trees from storages of
 * an open CompoundFile. writeCompoundFile works in two phases: it first settles the directory
 * links, sector counts and chains, then fills one zeroed buffer from them. Its flat entries point
 * into the caller's tree, so that tree must stay unchanged until the bytes are returned.
 * writeStorageAsCompoundFile and writeMessageAsMsg both copy a storage with copyStorage and write
 * the copy, the second after adapting an embedded message to stand alone.
 */
#include "core/msg/MsgWriter.h"

#include "core/msg/MsgProperties.h"

#include <algorithm>
#include <functional>

namespace pv::msg {

namespace {

// Markers that stand in place of a sector number in the FAT. kNoStream shares its value with
// kFreeSect but marks an absent link between directory entries.
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFreeSect = 0xFFFFFFFFu;
constexpr quint32 kFatSect = 0xFFFFFFFDu;
constexpr quint32 kDifSect = 0xFFFFFFFCu;
constexpr quint32 kNoStream = 0xFFFFFFFFu;
constexpr int kMini = 64;
// Streams shorter than this go into the mini stream. The header records the same value, so readers
// pick the same place for each stream.
constexpr int kCutoff = 4096;

void put32(QByteArray& b, qsizetype off, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}

void put16(QByteArray& b, qsizetype off, quint16 v) {
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
}

// Directory order: shorter names first, then by upper-case code units.
bool cfbLess(const QString& a, const QString& b) {
    // Readers search sibling trees by this order, so "ZZ" must come before "AAA"; another order
    // would make entries unreachable by name.
    if (a.size() != b.size()) return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

// One directory slot. Its index in the entries vector is the number that left, right and child of
// other slots refer to.
struct FlatEntry {
    const StorageNode* node;
    quint32 left = kNoStream, right = kNoStream, child = kNoStream;
    quint32 start = kEndOfChain;
    quint64 size = 0;
};

// Rounds up to whole units: 65 bytes in units of 64 need 2, and 0 bytes need 0.
qsizetype sectorsFor(qsizetype bytes, int unit) {
    return (bytes + unit - 1) / unit;
}

} // namespace

QByteArray writeCompoundFile(const StorageNode& root, int majorVersion) {
    const bool v4 = majorVersion == 4;
    const int kSector = v4 ? 4096 : 512;
    // Flatten the tree; each storage's members form a balanced sibling tree.
    std::vector<FlatEntry> entries{FlatEntry{&root}};
    // The vector grows while it is walked, so storages added here are expanded in later passes.
    // Access goes by index because push_back may move the elements.
    for (size_t i = 0; i < entries.size(); ++i) {
        const StorageNode* node = entries[i].node;
        // The root counts as a storage whatever its isStorage says.
        if (!(node->isStorage || i == 0) || node->children.empty()) continue;
        std::vector<const StorageNode*> kids;
        for (const StorageNode& c : node->children)
            kids.push_back(&c);
        std::sort(kids.begin(), kids.end(),
                  [](auto* a, auto* b) { return cfbLess(a->name, b->name); });
        // The sorted members take consecutive slots from base on, so sorted position p is entry
        // base + p.
        const quint32 base = quint32(entries.size());
        for (const StorageNode* k : kids)
            entries.push_back(FlatEntry{k});
        // The middle member becomes the parent of both halves, which keeps the tree shallow. For
        // three members, position 1 is the top with 0 on its left and 2 on its right; for two,
        // position 1 is the top with only a left link. Nothing is appended during the recursion,
        // so the reference e stays valid.
        std::function<quint32(int, int)> build = [&](int lo, int hi) -> quint32 {
            if (lo >= hi) return kNoStream;
            const int mid = (lo + hi) / 2;
            FlatEntry& e = entries[base + quint32(mid)];
            e.left = build(lo, mid);
            entries[base + quint32(mid)].right = build(mid + 1, hi);
            return base + quint32(mid);
        };
        const quint32 top = build(0, int(kids.size()));
        entries[i].child = top;
    }

    // Small streams go into the mini stream, the rest into regular sectors.
    QByteArray mini;
    std::vector<quint32> miniFat;
    std::vector<size_t> big;
    // Starts past the root, whose start and size describe the mini stream itself and are set once
    // that is placed.
    for (size_t i = 1; i < entries.size(); ++i) {
        FlatEntry& e = entries[i];
        if (e.node->isStorage) continue;
        e.size = quint64(e.node->data.size());
        // An empty stream takes no sector and keeps kEndOfChain as its start.
        if (e.size == 0) continue;
        if (e.size < kCutoff) {
            const quint32 first = quint32(mini.size() / kMini);
            // A stream of 130 bytes takes 3 mini sectors; if the first is number 5, the mini FAT
            // gains 6, 7 and kEndOfChain.
            const qsizetype n = sectorsFor(e.node->data.size(), kMini);
            for (qsizetype k = 0; k < n; ++k)
                miniFat.push_back(k + 1 < n ? first + quint32(k) + 1 : kEndOfChain);
            e.start = first;
            mini.append(e.node->data);
            // Padding to a whole mini sector keeps mini.size() a multiple of kMini, on which the
            // next stream's first number depends.
            mini.append(QByteArray(n * kMini - e.node->data.size(), '\0'));
        } else {
            big.push_back(i);
        }
    }
    // A directory entry is 128 bytes, so 5 entries fill 640 bytes and need 2 sectors of 512.
    const qsizetype dirSectors = sectorsFor(qsizetype(entries.size()) * 128, kSector);
    const qsizetype miniFatSectors = sectorsFor(qsizetype(miniFat.size()) * 4, kSector);
    const qsizetype miniSectors = sectorsFor(mini.size(), kSector);
    qsizetype bigSectors = 0;
    for (size_t i : big)
        bigSectors += sectorsFor(qsizetype(entries[i].size), kSector);
    const qsizetype dataSectors = dirSectors + miniFatSectors + miniSectors + bigSectors;
    qsizetype fatSectors = 1, difatSectors = 0;
    // The FAT must also describe its own sectors and the DIFAT's, so it grows until it covers
    // them. With 512-byte sectors one FAT sector has 128 slots: 127 data sectors fit with it,
    // while 128 need a second.
    while (true) {
        // The header lists 109 FAT sectors. Each DIFAT sector lists 127 more (1023 with 4096-byte
        // sectors) and spends its last slot on a link to the next.
        difatSectors = fatSectors > 109 ? sectorsFor(fatSectors - 109, kSector / 4 - 1) : 0;
        if ((dataSectors + fatSectors + difatSectors) <= fatSectors * (kSector / 4)) break;
        ++fatSectors;
    }
    const qsizetype total = fatSectors + difatSectors + dataSectors;
    std::vector<quint32> fat(size_t(fatSectors * (kSector / 4)), kFreeSect);
    // Sectors are handed out in file order: FAT, DIFAT, directory, mini FAT, mini stream, large
    // streams. The FAT must come first, because the header and DIFAT below take FAT sector k to be
    // sector k.
    quint32 next = 0;
    for (qsizetype k = 0; k < fatSectors; ++k)
        fat[next++] = kFatSect;
    const quint32 firstDifat = difatSectors ? next : kEndOfChain;
    for (qsizetype k = 0; k < difatSectors; ++k)
        fat[next++] = kDifSect;
    // Reserves count consecutive sectors and links them: chain(3) with next at 10 stores 11, 12
    // and kEndOfChain, then returns 10. A count of 0 reserves nothing.
    auto chain = [&](qsizetype count) -> quint32 {
        if (count == 0) return kEndOfChain;
        const quint32 first = next;
        for (qsizetype k = 0; k < count; ++k, ++next)
            fat[next] = k + 1 < count ? next + 1 : kEndOfChain;
        return first;
    };
    const quint32 firstDir = chain(dirSectors);
    const quint32 firstMiniFat = chain(miniFatSectors);
    const quint32 firstMini = chain(miniSectors);
    // Readers find the mini stream through the root entry's start and size.
    entries[0].start = mini.isEmpty() ? kEndOfChain : firstMini;
    entries[0].size = quint64(mini.size());
    for (size_t i : big)
        entries[i].start = chain(sectorsFor(qsizetype(entries[i].size), kSector));

    // The extra sector is the header, which takes up a full sector in both versions.
    QByteArray out(kSector * (total + 1), '\0');
    // Header.
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, out.begin());
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, v4 ? 4 : 3);
    put16(out, 0x1C, 0xFFFE);
    // The sector size as a power of two: 9 gives 512, 12 gives 4096. The 6 at 0x20 gives the 64 of
    // kMini likewise.
    put16(out, 0x1E, v4 ? 12 : 9);
    // Only version 4 stores the directory's sector count; in version 3 the field stays zero.
    if (v4) put32(out, 0x28, quint32(dirSectors));
    put16(out, 0x20, 6);
    put32(out, 0x2C, quint32(fatSectors));
    put32(out, 0x30, firstDir);
    put32(out, 0x38, kCutoff);
    put32(out, 0x3C, miniFatSectors ? firstMiniFat : kEndOfChain);
    put32(out, 0x40, quint32(miniFatSectors));
    put32(out, 0x44, firstDifat);
    put32(out, 0x48, quint32(difatSectors));
    for (int k = 0; k < 109; ++k)
        put32(out, 0x4C + 4 * k, k < fatSectors ? quint32(k) : kFreeSect);
    // Sector 0 follows the header, so with 512-byte sectors sector 2 begins at byte 1536.
    auto sectorOff = [kSector](quint32 s) { return qsizetype(s + 1) * kSector; };
    // DIFAT sectors: the FAT sector numbers past the first 109.
    for (qsizetype d = 0; d < difatSectors; ++d) {
        const qsizetype off = sectorOff(firstDifat + quint32(d));
        for (int k = 0; k < kSector / 4 - 1; ++k) {
            // With 512-byte sectors the second DIFAT sector (d = 1) starts at FAT sector 109 + 127
            // = 236.
            const qsizetype idx = 109 + d * (kSector / 4 - 1) + k;
            put32(out, off + 4 * k, idx < fatSectors ? quint32(idx) : kFreeSect);
        }
        put32(out, off + kSector - 4,
              d + 1 < difatSectors ? firstDifat + quint32(d) + 1 : kEndOfChain);
    }
    for (size_t k = 0; k < fat.size(); ++k)
        put32(out, sectorOff(0) + qsizetype(k) * 4, fat[k]);
    // Directory.
    for (size_t i = 0; i < size_t(dirSectors * (kSector / 128)); ++i) {
        const qsizetype off = sectorOff(firstDir) + qsizetype(i) * 128;
        if (i >= entries.size()) {
            // Spare slots in the last directory sector need explicit empty links, since a zero
            // would refer to the root entry.
            put32(out, off + 68, kNoStream);
            put32(out, off + 72, kNoStream);
            put32(out, off + 76, kNoStream);
            continue;
        }
        const FlatEntry& e = entries[i];
        // The name field has 64 bytes: 31 code units and a terminator.
        const QString name = i == 0 ? QStringLiteral("Root Entry") : e.node->name.left(31);
        for (int c = 0; c < name.size(); ++c)
            put16(out, off + 2 * c, name[c].unicode());
        // The length is in bytes and includes the terminator: "Root Entry" gives 22.
        put16(out, off + 64, quint16((name.size() + 1) * 2));
        out[off + 66] = char(i == 0 ? 5 : (e.node->isStorage ? 1 : 2));
        out[off + 67] = 1; // black
        put32(out, off + 68, e.left);
        put32(out, off + 72, e.right);
        put32(out, off + 76, e.child);
        // Storages other than the root own no sectors and store 0 here.
        put32(out, off + 116, e.node->isStorage && i != 0 ? 0 : e.start);
        put32(out, off + 120, quint32(e.size));
        if (v4) put32(out, off + 124, quint32(e.size >> 32));
    }
    for (size_t k = 0; k < miniFat.size(); ++k)
        put32(out, sectorOff(firstMiniFat) + qsizetype(k) * 4, miniFat[k]);
    // Unused slots at the end of the mini FAT must read as free, because the buffer's zeros would
    // name mini sector 0.
    for (qsizetype k = size_t(miniFat.size()); k < miniFatSectors * (kSector / 4); ++k)
        put32(out, sectorOff(firstMiniFat) + k * 4, kFreeSect);
    if (!mini.isEmpty()) std::copy(mini.begin(), mini.end(), out.begin() + sectorOff(firstMini));
    for (size_t i : big) {
        const QByteArray& d = entries[i].node->data;
        std::copy(d.begin(), d.end(), out.begin() + sectorOff(entries[i].start));
    }
    return out;
}

namespace {

// Copies depth first and gives up on the first stream or substorage that fails, so a returned tree
// is never partial. The depth limit bounds the recursion on deeply nested input. Entries that are
// neither storage nor stream are skipped.
Result<StorageNode> copyStorageAt(const CompoundFile& file, int storageId, int depth) {
    if (depth > 64)
        return makeError(ErrorCode::BadInput, QStringLiteral("複合ファイルの階層が深すぎます"));
    StorageNode node;
    node.name = file.entry(storageId).name;
    node.isStorage = true;
    for (int id : file.entry(storageId).children) {
        const DirectoryEntry& e = file.entry(id);
        if (e.type == EntryType::Storage) {
            Result<StorageNode> sub = copyStorageAt(file, id, depth + 1);
            if (!sub) return sub;
            node.children.push_back(std::move(sub).value());
        } else if (e.type == EntryType::Stream) {
            Result<QByteArray> data = file.readStream(id);
            if (!data) return data.errorValue();
            node.children.push_back(StorageNode{e.name, false, std::move(data).value(), {}});
        }
    }
    return node;
}

} // namespace

Result<StorageNode> copyStorage(const CompoundFile& file, int storageId) {
    return copyStorageAt(file, storageId, 0);
}

Result<QByteArray> writeStorageAsCompoundFile(const CompoundFile& file, int storageId) {
    // copyStorage does not check the id itself, so it is checked here before any entry is read.
    if (storageId < 0 || storageId >= file.entryCount())
        return makeError(ErrorCode::NotFound, QStringLiteral("添付ファイルの内容がありません"));
    Result<StorageNode> tree = copyStorage(file, storageId);
    if (!tree) return tree.errorValue();
    return writeCompoundFile(*tree);
}

Result<QByteArray> writeMessageAsMsg(const MsgMessage& message) {
    // An embedded message is a storage inside the outer file, so file and storage id together
    // locate it.
    const CompoundFile& file = message.file();
    Result<StorageNode> tree = copyStorage(file, message.storageId());
    if (!tree) return tree.errorValue();
    StorageNode& root = tree.value();
    // A top-level message is written as copied. For an embedded one the insertion at byte 24
    // shifts the property entries to byte 32, where a top-level reader expects them; a stream
    // shorter than its 24-byte header is left alone.
    if (message.isEmbedded()) {
        // A top-level property stream has 8 more reserved header bytes than an embedded one.
        for (StorageNode& c : root.children)
            if (!c.isStorage &&
                c.name.compare(QStringLiteral("__properties_version1.0"), Qt::CaseInsensitive) ==
                    0 &&
                c.data.size() >= 24)
                c.data.insert(24, QByteArray(8, '\0'));
        // The map from named properties to ids sits once, in the root of the outer file. Without a
        // copy, named properties in the saved message could not be resolved.
        const QString nameId = QStringLiteral("__nameid_version1.0");
        const bool hasNames =
            std::any_of(root.children.begin(), root.children.end(), [&](const StorageNode& c) {
                return c.name.compare(nameId, Qt::CaseInsensitive) == 0;
            });
        if (!hasNames)
            if (const std::optional<int> id = file.child(CompoundFile::kRootId, nameId)) {
                Result<StorageNode> names = copyStorage(file, *id);
                // A map that cannot be copied is left out, and the message is still written.
                if (names) root.children.push_back(std::move(names).value());
            }
    }
    return writeCompoundFile(root);
}

} // namespace pv::msg
