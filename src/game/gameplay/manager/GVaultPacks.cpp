// The gameplay vault packs: the file, the pack table, boot measuring, streamed slots and the
// instance blocks of loaded packs.
#include "game/gameplay/manager/GVaultPacks.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/compress/bCompression.h"
#include "game/core/debug/bTicker.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/gameplay/instances/GInstanceBlock.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/manager/GAttribAllocators.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Allocation flags of the unpacked image: 64-byte alignment, temporary.
constexpr uint32_t kImageFlags = 0x1040;
// Of the header, the word at 4 is the number of packs, at 8 the offset of the name block and at 12
// its size; the pack table follows directly.
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMaxImageBytes = 256u << 20;
// Bounds the size a header may claim by the size of the packed file: 1 KiB of packed data may
// claim at most 1 MiB.
constexpr uint64_t kMaxPackRatio = 1024;
// Five words: name offset, .bin size, .vlt size, .bin offset, .vlt offset. The sizes are exact,
// without padding.
constexpr uint32_t kEntryBytes = 20;

// Reads little-endian byte by byte, so neither alignment nor the byte order of the machine
// matters.
uint32_t R32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// 0 stays 0, 1 becomes 16, 16 stays 16, 17 becomes 32. The 64-bit type keeps sizes close to 4 GiB
// from wrapping to 0.
constexpr uint64_t Round16(uint64_t n) { return (n + 15) & ~uint64_t(15); }
// Room for the GInstanceBlock object at the front of an instance block, rounded up so that the
// records behind it start at a multiple of 16 from the block's start.
constexpr uint32_t kHeaderSlot = uint32_t((sizeof(GInstanceBlock) + 15) & ~size_t(15));

// Both strings are always passed; a format with a single %s ignores the second.
void Say(const char* format, const char* a, const char* b = "")
{
    std::fprintf(stderr, format, a, b);
}

Attrib::Class* GameplayClass()
{
    Attrib::Database* db = Attrib::Database::Get();
    return db ? db->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
}

void PackFileName(char* out, size_t size, const char* pack, const char* ext)
{
    std::snprintf(out, size, "%s.%s", pack, ext);
}

} // namespace

void IGameplayPackHost::RelinkConnections()
{
    if (const GInstanceTable* table = GInstanceTable::GetActive())
        LinkInstanceConnections(*table);
}

// A null host is replaced by the built-in one, so mHost can be used without a test.
GVaultPacks::GVaultPacks(IGameplayPackHost* host) : mHost(host ? host : &mDefaultHost) {}

GVaultPacks::~GVaultPacks()
{
    // The owner may be gone already: packs still loaded now go without telling it.
    mHost = &mDefaultHost;
    // Streamed packs first: their records derive from the resident pack's templates, so the
    // resident pack goes last or those collections could not be released.
    for (GVaultPack& p : mPacks)
        if (p.IsLoaded() && !p.IsResident())
            UnloadPack(&p);
    // What is still loaded after the first pass is the resident pack.
    for (GVaultPack& p : mPacks)
        if (p.IsLoaded())
            UnloadPack(&p);
    for (GVaultPack& p : mPacks) {
        // MeasurePacks stores an allocator even for a pack whose vault did not load, so allocators
        // are looked for apart from loaded packs.
        if (p.allocator)
            DestroyAttribAllocator(p.allocator);
        p.allocator = nullptr;
    }
    for (Slot& s : mSlots)
        if (s.buffer)
            bFree(s.buffer);
    if (mLoadingBuffer)
        bFree(mLoadingBuffer);
    // Set only while AllocateLoadingBuffers has not taken the table down. The class is moved to
    // other storage before the memory under it is freed.
    if (mBootCollectionTable) {
        if (Attrib::Class* cls = GameplayClass())
            cls->SetCollectionStorage(nullptr, Attrib::Class::GetCollectionEntrySize() * (cls->GetNumCollections() + 16));
        bFree(mBootCollectionTable);
    }
    FreeGameplayFile(mImage);
    // The pack names point into this block and unloading uses them, so it goes after the packs.
    delete[] mNames;
}

// ---------------------------------------------------------------- the file

uint8_t* GVaultPacks::LoadGameplayFile(const char* binName, size_t* imageSize)
{
    // Cleared first, so every failure path leaves a size of 0.
    if (imageSize)
        *imageSize = 0;
    if (!binName)
        return nullptr;
    std::string name = binName;
    // The extension must end the name and be in capitals: "A.BIN" becomes "A.LZC", while "A.bin"
    // and "A.BIN.OLD" are refused.
    const size_t at = name.rfind(".BIN");
    if (at == std::string::npos || at + 4 != name.size()) {
        Say("Gameplay file %s has no \".BIN\" to turn into \".LZC\"\n", binName);
        return nullptr;
    }
    name.replace(at, 4, ".LZC");
    int packedSize = 0;
    auto* packed = static_cast<uint8_t*>(bGetFile(name.c_str(), &packedSize, 0));
    if (!packed) {
        Say("Gameplay file %s cannot be read\n", name.c_str());
        return nullptr;
    }
    bCompressedHeader header{};
    uint8_t* image = nullptr;
    // A header that claims more than any gameplay image unpacks to is refused before anything
    // is allocated for it.
    if (packedSize > 0 && bIsValidCompressedBlock(packed, size_t(packedSize)) &&
        bReadCompressedHeader(packed, size_t(packedSize), header) && header.unpackedSize > 0 &&
        header.unpackedSize <= kMaxImageBytes && uint64_t(header.unpackedSize) <= uint64_t(packedSize) * kMaxPackRatio) {
        image = static_cast<uint8_t*>(bMalloc(header.unpackedSize, kImageFlags, 0));
        // Unpacking to any other size than the header claims counts as failure.
        if (image && bDecompress(packed, size_t(packedSize), image, header.unpackedSize) != header.unpackedSize) {
            bFree(image);
            image = nullptr;
        }
    }
    bFree(packed);
    if (!image) {
        Say("Gameplay file %s does not unpack\n", name.c_str());
        return nullptr;
    }
    if (imageSize)
        *imageSize = header.unpackedSize;
    // The caller owns the image until Load accepts it; otherwise it goes back through
    // FreeGameplayFile.
    return image;
}

void GVaultPacks::FreeGameplayFile(uint8_t* image)
{
    if (image)
        bFree(image);
}

// Load and the pack loaders index the image without further tests, so every offset they use is
// checked here. The sums are 64-bit, so large 32-bit fields cannot wrap past a comparison.
bool GVaultPacks::CheckImage(const uint8_t* image, size_t size, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (!image || size < kHeaderBytes)
        return fail("the gameplay file is shorter than its header");
    const uint64_t n = R32(image + 4);
    const uint64_t namesAt = R32(image + 8);
    const uint64_t namesSize = R32(image + 12);
    // Three packs, for example, need 16 + 3 * 20 = 76 bytes.
    if (kHeaderBytes + n * kEntryBytes > size)
        return fail("the pack table runs past the end of the gameplay file");
    if (namesAt + namesSize > size || (n > 0 && namesSize == 0))
        return fail("the name block runs past the end of the gameplay file");
    const char* names = reinterpret_cast<const char*>(image + namesAt);
    const char* previous = nullptr;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* e = image + kHeaderBytes + kEntryBytes * i;
        const uint64_t nameAt = R32(e);
        // The terminator must lie inside the block too, so that the string functions below and
        // later stop within it.
        if (nameAt >= namesSize || !std::memchr(names + nameAt, 0, size_t(namesSize - nameAt)))
            return fail("a pack name lies outside the name block");
        const char* name = names + nameAt;
        if (!*name)
            return fail("a pack has an empty name");
        // 48 characters, a dot, a three-letter extension and the terminator make 53 bytes, which
        // fits the 64-byte name buffers of the loaders.
        if (std::strlen(name) > 48)
            return fail("a pack name is longer than 48 characters");
        // FindPack searches by halves and depends on this order. Equal neighbours are refused as
        // well, so each name is unique.
        if (previous && std::strcmp(previous, name) >= 0)
            return fail("the pack table is not sorted by name");
        previous = name;
        const uint64_t binSize = R32(e + 4), vltSize = R32(e + 8), binAt = R32(e + 12), vltAt = R32(e + 16);
        // The padded sizes are tested because streaming reads the padding along with the data.
        if (binAt + Round16(binSize) > size || vltAt + Round16(vltSize) > size)
            return fail("a pack's data runs past the end of the gameplay file");
    }
    return true;
}

// ---------------------------------------------------------------- boot

bool GVaultPacks::Load(const char* binName, uint8_t* image, size_t imageSize)
{
    std::string why;
    // On refusal nothing has been stored and the image still belongs to the caller; past this
    // point this object frees it.
    if (!CheckImage(image, imageSize, &why)) {
        Say("Gameplay file %s refused: %s\n", binName ? binName : "", why.c_str());
        return false;
    }
    mFileName = binName ? binName : "";
    mImage = image;
    mImageSize = imageSize;

    // 2. The boot collection table of the gameplay class.
    if (Attrib::Class* cls = GameplayClass()) {
        // The class gets its larger table before any pack is loaded, since the resident pack and
        // the measuring below put the collections of all packs into it. If the allocation fails,
        // the class keeps the storage it has.
        const size_t bytes = Attrib::Class::GetCollectionEntrySize() * kBootCollectionEntries;
        mBootCollectionTable = static_cast<uint8_t*>(bMallocCore(bytes, "Gameplay collection table", 0, 0));
        if (mBootCollectionTable)
            cls->SetCollectionStorage(mBootCollectionTable, bytes);
    }

    // 3. The pack table.
    const uint32_t n = R32(image + 4);
    mNamesSize = R32(image + 12);
    // The names are copied because the image is freed once the streaming buffers exist, while the
    // packs are looked up by name for as long as they live. The extra byte ends the block with a
    // zero.
    mNames = new char[mNamesSize + 1];
    std::memcpy(mNames, image + R32(image + 8), mNamesSize);
    mNames[mNamesSize] = 0;
    // The array gets its final size here. mResident and the slot occupants are pointers into it,
    // so it must not be resized while they are in use.
    mPacks.assign(n, GVaultPack{});
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = image + kHeaderBytes + kEntryBytes * i;
        GVaultPack& p = mPacks[i];
        p.name = mNames + R32(e);
        p.binBytes = R32(e + 4);
        p.vltBytes = R32(e + 8);
        // Two sizes are kept: the exact one is what the vault loader is given, the rounded one is
        // what buffers and file reads use.
        p.binSize = uint32_t(Round16(p.binBytes));
        p.vltSize = uint32_t(Round16(p.vltBytes));
        p.binOffset = R32(e + 12);
        p.vltOffset = R32(e + 16);
    }

    // 4. The resident pack.
    mResident = FindPack(kResidentPackName);
    // A resident pack that fails to load does not fail the whole call; the rest runs without one.
    // It comes before the measuring because streamed records derive from its templates.
    if (mResident && !LoadResident(mResident))
        mResident = nullptr;

    // 5-7.
    MeasurePacks();
    // This and the connection shift examine the collections of every pack, so both must run while
    // the measured packs are still loaded.
    SizeInstances();
    if (GInstanceTable* table = GInstanceTable::GetActive())
        table->SetShift(0);
    ComputeConnectionShift();
    return true;
}

bool GVaultPacks::LoadResident(GVaultPack* p)
{
    char binName[64], vltName[64];
    PackFileName(binName, sizeof binName, p->name, "bin");
    PackFileName(vltName, sizeof vltName, p->name, "vlt");
    // The .bin part gets memory of its own because it stays in use after the image is freed. The
    // .vlt part is read straight from the image, as it is needed only during the load.
    p->residentBin = p->binSize ? static_cast<uint8_t*>(bMallocCore(p->binSize, "Gameplay resident pack", 0, 0)) : nullptr;
    if (p->binSize && !p->residentBin)
        return false;
    if (p->binSize) {
        // Clears the padding between the exact and the rounded size.
        std::memset(p->residentBin, 0, p->binSize);
        std::memcpy(p->residentBin, mImage + p->binOffset, p->binBytes);
    }
    // The .bin is registered under its name before the .vlt is loaded; the other two loaders keep
    // the same order.
    if (!Attrib::RegisterMemoryFile(binName, p->residentBin, p->binBytes)) {
        if (p->residentBin)
            bFree(p->residentBin);
        p->residentBin = nullptr;
        return false;
    }
    uint32_t collections = 0;
    p->vault = Attrib::LoadVault(vltName, mImage + p->vltOffset, p->vltBytes, &collections);
    if (!p->vault) {
        Say("Gameplay pack %s does not load: %s\n", p->name, Attrib::GetLastVaultError());
        // The registration is taken back before the memory it refers to is freed.
        Attrib::UnregisterMemoryFile(binName);
        if (p->residentBin)
            bFree(p->residentBin);
        p->residentBin = nullptr;
        return false;
    }
    p->collectionCount = collections;
    p->vaultNameKey = Attrib::StringToKey(vltName);
    p->flags |= GVaultPack::kResident;
    // Setting the lowest bit keeps the time from being 0, the value UnloadPack stores for a pack
    // that is gone.
    p->loadTime = bGetTicker() | 1u;
    return true;
}

// Loads each remaining pack once, straight from the image, to learn how many attribute bytes and
// collections it needs. The packs stay loaded for the steps after this and are released by
// UnloadPreloadedPacks.
void GVaultPacks::MeasurePacks()
{
    for (GVaultPack& p : mPacks) {
        if (p.IsLoaded())
            continue;
        char binName[64], vltName[64];
        PackFileName(binName, sizeof binName, p.name, "bin");
        PackFileName(vltName, sizeof vltName, p.name, "vlt");
        PreloadingAttribAllocator* allocator = PreloadingAttribAllocator::Create();
        // A fresh allocator for each pack keeps the byte counts apart. The previous hooks come
        // back whether or not the load succeeds.
        const Attrib::AllocatorHooks previous = SetAttribAllocator(allocator);
        uint32_t collections = 0;
        Attrib::Vault* vault = nullptr;
        // Registered in place without a copy, so the image must outlive these packs.
        if (Attrib::RegisterMemoryFile(binName, mImage + p.binOffset, p.binBytes)) {
            vault = Attrib::LoadVault(vltName, mImage + p.vltOffset, p.vltBytes, &collections);
            if (!vault) {
                Say("Gameplay pack %s does not load: %s\n", p.name, Attrib::GetLastVaultError());
                Attrib::UnregisterMemoryFile(binName);
            }
        }
        RestoreAttribAllocator(previous);
        p.vault = vault;
        p.collectionCount = collections;
        // Kept with the pack because its collections must be given back through this same
        // allocator.
        p.allocator = allocator;
        // 100 measured bytes reserve 112, so that the instance block placed behind them keeps its
        // 16-byte step.
        p.attribBytes = uint32_t(Round16(allocator->GetAllocatedBytes()));
        p.measured = allocator->GetAllocatedBytes();
        p.instanceBytes = 0;
        p.vaultNameKey = Attrib::StringToKey(vltName);
        if (vault)
            p.loadTime = bGetTicker() | 1u;
    }
}

// Adds up per pack the instance slots and connections its records need, then sets each pack's
// instance count and block size. Templates and records without a runtime type take no room.
void GVaultPacks::SizeInstances()
{
    std::vector<uint64_t> sums(mPacks.size(), 0);
    std::vector<uint32_t> counts(mPacks.size(), 0);
    if (Attrib::Class* cls = GameplayClass()) {
        uint32_t left = cls->GetNumCollections();
        // The countdown ends the walk even if the iteration does not come back to 0.
        for (uint32_t k = cls->GetFirstCollection(); k && left; k = cls->GetNextCollection(k), --left) {
            const Attrib::Collection* c = cls->GetCollection(k);
            if (!c)
                continue;
            Attrib::Gen::gameplay record(const_cast<Attrib::Collection*>(c));
            if (Attrib::Gen::gameplay::IsTemplate(c))
                continue;
            const int type = GInstanceBlock::TypeOfKind(record.GetU8(GameplayKeys::kRuntimeKind));
            if (type < 0)
                continue;
            // A record belongs to the pack whose vault it came from; records of other vaults are
            // passed over.
            const int index = [&] {
                for (size_t i = 0; i < mPacks.size(); ++i)
                    if (mPacks[i].vault && c->IsFromVault(mPacks[i].vault))
                        return int(i);
                return -1;
            }();
            if (index < 0)
                continue;
            sums[size_t(index)] += GInstanceBlock::SlotSize(type) + sizeof(GConnection) * GRuntimeInstance::CountConnections(c);
            ++counts[size_t(index)];
        }
    }
    for (size_t i = 0; i < mPacks.size(); ++i) {
        GVaultPack& p = mPacks[i];
        // The building rule measured as well: records whose kind byte and template disagree still
        // find room, so a measured block always holds what Build makes of it.
        uint32_t built = 0;
        const uint64_t rule = p.vault ? GInstanceBlock::MeasureVault(p.vault, &built) : 0;
        const uint64_t sum = std::max<uint64_t>(Round16(sums[i]), rule);
        p.instanceCount = std::max(counts[i], built);
        // A pack without instances gets 0 and thus no block; otherwise the header slot is added.
        // The cap lies below the 32-bit limit and is a multiple of 16.
        p.instanceBytes = p.instanceCount || sum ? uint32_t(std::min<uint64_t>(sum + kHeaderSlot, 0xFFFFFFF0u)) : 0;
    }
    // Only the resident pack gets a block of its own here; a streamed pack's instances live in its
    // slot buffer.
    if (mResident && mResident->instanceBytes) {
        mResident->instanceBlock = static_cast<uint8_t*>(bMallocCore(mResident->instanceBytes, "Gameplay instances", 0, 0));
        // With size and pointer both zero, BuildInstances passes over the pack.
        if (!mResident->instanceBlock)
            mResident->instanceBytes = 0;
    }
}

// Finds the largest shift from 8 down to 0 at which the 24 bits above it differ for all keys. Keys
// 1 and 2 give 0 and 0 from shift 8 down to 2, then 0 and 1 at shift 1, so the result is 1. The
// result is also 0 when no shift separates them.
uint32_t GVaultPacks::FindKeyShift(std::vector<uint32_t> keys)
{
    std::sort(keys.begin(), keys.end());
    // A repeated key would collide with itself at every shift.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() < 2)
        return 0;
    std::vector<uint32_t> bits(keys.size());
    for (int s = 8; s >= 0; --s) {
        for (size_t i = 0; i < keys.size(); ++i)
            bits[i] = (keys[i] >> s) & 0xFFFFFFu;
        // Sorting brings equal values side by side, so comparing neighbours is enough.
        std::sort(bits.begin(), bits.end());
        if (std::adjacent_find(bits.begin(), bits.end()) == bits.end())
            return uint32_t(s);
    }
    return 0;
}

// Gathers every key that has to stay distinct after the shift: attribute definitions, the
// attributes present in each collection, and the hashed short names of the records. It sees only
// what is loaded, hence its place after the measuring.
void GVaultPacks::ComputeConnectionShift()
{
    std::vector<uint32_t> keys;
    if (Attrib::Class* cls = GameplayClass()) {
        for (uint32_t i = 0; i < cls->GetNumDefinitions(); ++i)
            keys.push_back(cls->GetDefinitions()[i].mKey);
        uint32_t left = cls->GetNumCollections();
        for (uint32_t k = cls->GetFirstCollection(); k && left; k = cls->GetNextCollection(k), --left) {
            const Attrib::Collection* c = cls->GetCollection(k);
            if (!c)
                continue;
            const Attrib::NodeTable& nodes = c->GetTable();
            for (int s = nodes.NextUsed(0); s >= 0; s = nodes.NextUsed(s + 1))
                keys.push_back(nodes.mTable[s].mKey);
            const Attrib::Gen::gameplay record(const_cast<Attrib::Collection*>(c));
            const char* name = Attrib::Gen::gameplay::ShortName(record.GetRecordName());
            // Records without a name would all add the same hash and are left out.
            if (*name)
                keys.push_back(UCrc32::HashString(name));
        }
    }
    GInstanceShifts::SetConnectionShift(FindKeyShift(std::move(keys)));
}

uint32_t GVaultPacks::InstanceHeaderBytes() { return kHeaderSlot; }

uint32_t GVaultPacks::SlotBytes(const GVaultPack& pack)
{
    // The three parts a streamed pack lays out in its slot. The sum is 64-bit and capped, so it
    // cannot wrap to a small size.
    return uint32_t(std::min<uint64_t>(uint64_t(pack.instanceBytes) + pack.attribBytes + pack.binSize, 0xFFFFFFF0u));
}

// Ends the boot phase: sizes the slots by the largest pack each may hold, sizes the tables for
// what can be loaded at once, then lets go of the measured packs and the image. From here on pack
// data comes from the file.
void GVaultPacks::AllocateLoadingBuffers(const std::vector<GVaultPack*>& slot0Packs, const std::vector<GVaultPack*>& slot2Packs,
                                         const std::vector<GVaultPack*>& slot3Packs)
{
    auto largest = [](const std::vector<GVaultPack*>& list) {
        uint32_t most = 0;
        // Null entries and the resident pack take no slot and do not count.
        for (const GVaultPack* p : list)
            if (p && !p->IsResident())
                most = std::max(most, SlotBytes(*p));
        return most;
    };
    mSlots[0].size = largest(slot0Packs);
    // Slot 1 gets no buffer; SlotForFlags does not return it either.
    mSlots[1].size = 0;
    mSlots[2].size = largest(slot2Packs);
    mSlots[3].size = largest(slot3Packs);
    for (Slot& s : mSlots) {
        if (s.buffer)
            bFree(s.buffer);
        s.buffer = s.size ? static_cast<uint8_t*>(bMallocCore(s.size, "Gameplay streamed slots", 0, 0x400)) : nullptr;
        // A failed allocation leaves a slot of size 0, and AssignStreamedSlot then refuses it.
        if (!s.buffer)
            s.size = 0;
        s.occupant = nullptr;
    }
    // One loading buffer serves all slots, so it must hold the largest .vlt of any streamed pack.
    // Its content matters only while a vault loads, and each load overwrites the last.
    uint32_t vlt = 0, mostInstances = 0, mostCollections = 0;
    for (const GVaultPack& p : mPacks) {
        if (p.IsResident())
            continue;
        vlt = std::max(vlt, p.vltSize);
        mostInstances = std::max(mostInstances, p.instanceCount);
        mostCollections = std::max(mostCollections, p.collectionCount);
    }
    if (mLoadingBuffer)
        bFree(mLoadingBuffer);
    mLoadingBufferSize = vlt;
    mLoadingBuffer = vlt ? static_cast<uint8_t*>(bMallocCore(vlt, "Gameplay vault loading buffer", 0, 0x400)) : nullptr;
    if (!mLoadingBuffer)
        mLoadingBufferSize = 0;

    // The worst case: the resident pack plus the largest streamed pack in every slot at the same
    // time.
    const uint64_t capacity = uint64_t(mResident ? mResident->instanceCount : 0) + uint64_t(kStreamedSlotCount) * mostInstances;
    const uint64_t collections = uint64_t(mResident ? mResident->collectionCount : 0) + uint64_t(kStreamedSlotCount) * mostCollections;
    mInstanceCapacity = uint32_t(std::min<uint64_t>(capacity, 0x7FFFFFFF));
    if (GInstanceTable* table = GInstanceTable::GetActive())
        table->Allocate(mInstanceCapacity);

    // Must come before the image is freed, since the .bin parts of these packs lie in it, and
    // before the new table is sized by the collections that remain.
    UnloadPreloadedPacks();

    // The collection table for what can be loaded at once, through the attribute allocator.
    mCollectionTotal = uint32_t(std::min<uint64_t>(collections, 0x7FFFFFFF));
    if (Attrib::Class* cls = GameplayClass()) {
        // Half as many entries again as collections, rounded: 1000 collections give 1500 entries,
        // 3 give 5. The second term leaves room for at least one more than are present now.
        const uint64_t entries = std::max<uint64_t>((uint64_t(mCollectionTotal) * 3 + 1) / 2, cls->GetNumCollections() + 1);
        cls->SetCollectionStorage(nullptr, size_t(entries * Attrib::Class::GetCollectionEntrySize()));
    }
    // Freed only after the class has been given other storage.
    if (mBootCollectionTable)
        bFree(mBootCollectionTable);
    mBootCollectionTable = nullptr;
    FreeGameplayFile(mImage);
    mImage = nullptr;
    mImageSize = 0;
}

void GVaultPacks::AllocateLoadingBuffers()
{
    std::vector<GVaultPack*> all;
    for (GVaultPack& p : mPacks)
        if (!p.IsResident())
            all.push_back(&p);
    // Without separate lists every slot is made large enough for any streamed pack.
    AllocateLoadingBuffers(all, all, all);
}

void GVaultPacks::UnloadPreloadedPacks()
{
    for (GVaultPack& p : mPacks) {
        if (p.IsResident() || !p.IsLoaded())
            continue;
        UnloadPack(&p);
    }
}

// ---------------------------------------------------------------- look-up

GVaultPack* GVaultPacks::FindPack(const char* name)
{
    if (!name)
        return nullptr;
    // Uses the same comparison as the order check in CheckImage; the two must stay alike.
    auto it = std::lower_bound(mPacks.begin(), mPacks.end(), name,
                               [](const GVaultPack& p, const char* n) { return std::strcmp(p.name, n) < 0; });
    return it != mPacks.end() && std::strcmp(it->name, name) == 0 ? &*it : nullptr;
}

GVaultPack* GVaultPacks::FindPackOfCollection(uint32_t collectionKey)
{
    // Only loaded collections can be found, so a key from a pack that is not loaded gives null.
    const Attrib::Collection* c = Attrib::FindCollection(Attrib::Gen::gameplay::kClassKey, collectionKey);
    if (!c)
        return nullptr;
    for (GVaultPack& p : mPacks)
        if (p.vault && c->IsFromVault(p.vault))
            return &p;
    return nullptr;
}

int GVaultPacks::IndexOf(const GVaultPack* pack) const
{
    // The pointer must lie inside the pack array; null or a pack from elsewhere gives -1.
    if (!pack || mPacks.empty() || pack < mPacks.data() || pack >= mPacks.data() + mPacks.size())
        return -1;
    return int(pack - mPacks.data());
}

// ---------------------------------------------------------------- streaming

bool GVaultPacks::ReadPackData(GVaultPack* pack, void* binDestination, void* vltDestination)
{
    if (!pack || mFileName.empty())
        return false;
    bFile* file = bOpen(mFileName.c_str(), BFILE_READ);
    if (!file)
        return false;
    const int64_t size = bFileGetSize(file);
    // Both parts must lie within the file, padding included, and each size must fit the int that
    // bRead takes.
    bool ok = size >= 0 && int64_t(pack->binOffset) + pack->binSize <= size &&
              int64_t(pack->vltOffset) + pack->vltSize <= size && pack->binSize <= 0x7FFFFFFF && pack->vltSize <= 0x7FFFFFFF;
    if (ok && pack->binSize) {
        bSeek(file, int(pack->binOffset), 0);
        // A short read counts as failure, and the .vlt part is then not read.
        ok = bRead(file, binDestination, int(pack->binSize)) == int(pack->binSize);
    }
    if (ok && pack->vltSize) {
        bSeek(file, int(pack->vltOffset), 0);
        ok = bRead(file, vltDestination, int(pack->vltSize)) == int(pack->vltSize);
    }
    bClose(file);
    return ok;
}

// With several bits set, slot 3 wins over 2 and 2 over 0. No slot bit gives -1, meaning the pack
// cannot be streamed.
int GVaultPacks::SlotForFlags(uint32_t flags)
{
    if (flags & GVaultPack::kSlot3)
        return 3;
    if (flags & GVaultPack::kSlot2)
        return 2;
    if (flags & GVaultPack::kSlot0)
        return 0;
    return -1;
}

uint8_t* GVaultPacks::AssignStreamedSlot(GVaultPack* pack)
{
    const int index = pack ? SlotForFlags(pack->flags) : -1;
    if (index < 0)
        return nullptr;
    Slot& slot = mSlots[index];
    if (!slot.buffer)
        return nullptr;
    // The occupant's data, attributes and instances all lie in this buffer, so it must be unloaded
    // before the buffer is overwritten.
    if (slot.occupant && slot.occupant != pack && slot.occupant->IsLoaded())
        UnloadPack(slot.occupant);
    // The slot is taken before the load, because LoadIntoSlot reads the slot index; callers clear
    // the occupant again if the load fails.
    slot.occupant = pack;
    pack->slot = index;
    return slot.buffer;
}

// Expects AssignStreamedSlot to have chosen the slot and returned this buffer. Reads the pack,
// loads its vault with attribute memory taken from the slot, and in gameplay builds its instances.
bool GVaultPacks::LoadIntoSlot(GVaultPack* p, uint8_t* buffer)
{
    const Slot& slot = mSlots[p->slot];
    // The pack must fit the slot and its .vlt the loading buffer (a pack measured larger than the
    // slot it names is not loaded).
    if (uint64_t(p->binSize) + p->attribBytes + p->instanceBytes > slot.size || p->vltSize > mLoadingBufferSize) {
        Say("Gameplay pack %s does not fit its slot%s\n", p->name, "");
        return false;
    }
    if (!ReadPackData(p, buffer, mLoadingBuffer)) {
        Say("Gameplay pack %s cannot be read from %s\n", p->name, mFileName.c_str());
        return false;
    }
    // The slot holds the .bin, then the attributes, then the instances. With a binSize of 4096 and
    // 1008 attribute bytes they start at 0, 4096 and 5104.
    p->attribBlock = buffer + p->binSize;
    p->instanceBlock = p->attribBlock + p->attribBytes;
    char binName[64], vltName[64];
    PackFileName(binName, sizeof binName, p->name, "bin");
    PackFileName(vltName, sizeof vltName, p->name, "vlt");
    // Hands out memory from the attribute part only, whose size was measured at boot.
    BlockLoadingAttribAllocator* allocator = BlockLoadingAttribAllocator::Create(p->attribBlock, p->attribBytes);
    const Attrib::AllocatorHooks previous = SetAttribAllocator(allocator);
    uint32_t collections = 0;
    Attrib::Vault* vault = nullptr;
    if (Attrib::RegisterMemoryFile(binName, buffer, p->binBytes)) {
        vault = Attrib::LoadVault(vltName, mLoadingBuffer, p->vltBytes, &collections);
        if (!vault) {
            Say("Gameplay pack %s does not load: %s\n", p->name, Attrib::GetLastVaultError());
            Attrib::UnregisterMemoryFile(binName);
        }
    }
    RestoreAttribAllocator(previous);
    if (!vault) {
        BlockLoadingAttribAllocator::Destroy(allocator);
        return false;
    }
    // The old allocator is replaced only after a successful load.
    if (p->allocator)
        DestroyAttribAllocator(p->allocator);
    p->allocator = allocator;
    p->vault = vault;
    p->collectionCount = collections;
    // Outside gameplay the pack is loaded without instances; BuildInstances can be called for it
    // later.
    if (mHost->IsInGameplay())
        BuildInstances(p);
    // The host hears of the pack once its vault and any instances are in place.
    mHost->OnPackLoaded(p);
    p->loadTime = bGetTicker() | 1u;
    return true;
}

int GVaultPacks::LoadPacks(GVaultPack* const* packs, int n)
{
    if (!packs || n <= 0)
        return 0;
    // The pin makes UnloadStreamedSlots pass over these packs for the length of this call.
    for (int i = 0; i < n; ++i)
        if (packs[i])
            packs[i]->flags |= GVaultPack::kPinned;
    int loaded = 0;
    for (int i = 0; i < n; ++i) {
        GVaultPack* p = packs[i];
        // Packs already loaded are left as they are and are not counted in the result.
        if (!p || p->IsLoaded())
            continue;
        uint8_t* buffer = AssignStreamedSlot(p);
        if (!buffer) {
            Say("Gameplay pack %s has no streamed slot%s\n", p->name, "");
            continue;
        }
        if (LoadIntoSlot(p, buffer))
            ++loaded;
        else if (mSlots[p->slot].occupant == p)
            mSlots[p->slot].occupant = nullptr;
    }
    for (int i = 0; i < n; ++i)
        if (packs[i])
            packs[i]->flags &= ~GVaultPack::kPinned;
    // Linking waits until the whole batch is in, so connections between packs of the same call can
    // be found in one pass.
    if (loaded && mHost->IsInGameplay())
        mHost->RelinkConnections();
    return loaded;
}

bool GVaultPacks::LoadPack(GVaultPack* pack)
{
    if (!pack)
        return false;
    // An already loaded pack counts as success and keeps its slot; nothing is linked again.
    if (pack->IsLoaded())
        return true;
    uint8_t* buffer = AssignStreamedSlot(pack);
    if (!buffer)
        return false;
    const bool loaded = LoadIntoSlot(pack, buffer);
    if (!loaded && mSlots[pack->slot].occupant == pack)
        mSlots[pack->slot].occupant = nullptr;
    // As LoadPacks: the new instances are linked at once in gameplay.
    if (loaded && mHost->IsInGameplay())
        mHost->RelinkConnections();
    return loaded;
}

// The listed packs are the ones to keep: they are pinned for this call, and the chosen slots are
// emptied unless a pinned pack occupies them.
void GVaultPacks::UnloadStreamedSlots(GVaultPack* const* packs, int n, uint32_t slotMask)
{
    for (int i = 0; packs && i < n; ++i)
        if (packs[i])
            packs[i]->flags |= GVaultPack::kPinned;
    // Fixes the order in which slots are emptied: 2, then 3, then 0.
    static constexpr struct {
        uint32_t bit;
        int slot;
    } kOrder[] = {{GVaultPack::kSlot2, 2}, {GVaultPack::kSlot3, 3}, {GVaultPack::kSlot0, 0}};
    for (const auto& o : kOrder) {
        if ((slotMask & o.bit) == 0)
            continue;
        GVaultPack* occupant = mSlots[o.slot].occupant;
        if (!occupant || (occupant->flags & GVaultPack::kPinned))
            continue;
        if (occupant->IsLoaded())
            UnloadPack(occupant);
        // Also clears an occupant that was no longer loaded.
        mSlots[o.slot].occupant = nullptr;
    }
    for (int i = 0; packs && i < n; ++i)
        if (packs[i])
            packs[i]->flags &= ~GVaultPack::kPinned;
    // Runs even if no slot was emptied.
    if (mHost->IsInGameplay())
        mHost->RelinkConnections();
}

// Takes a pack down in reverse: the host is told while the instances still exist, then instances,
// vault and memory go, and last the slot. A pack that is not loaded is left alone, so a second
// call does nothing.
void GVaultPacks::UnloadPack(GVaultPack* p)
{
    if (!p || !p->IsLoaded())
        return;
    mHost->OnPackUnloading(p);
    // Noted beforehand, as DestroyInstances clears the pointer.
    const bool hadInstances = p->instanceHeader != nullptr;
    DestroyInstances(p);
    // No surviving instance may keep a connection to the instances just destroyed: another pack's
    // activity stopping before the next link pass would walk them.
    if (hadInstances && mHost->IsInGameplay())
        mHost->RelinkConnections();
    // Remembered because the flag is cleared below, while later steps still depend on it.
    const bool resident = p->IsResident();
    // Only the resident pack owns its instance block. A streamed pack's lies inside the slot
    // buffer, so there just the pointer is dropped.
    if (resident && p->instanceBlock) {
        bFree(p->instanceBlock);
        p->instanceBlock = nullptr;
    }
    p->loadTime = 0;
    // The vault goes before the memory it uses: the resident .bin or the allocator, both freed
    // below.
    ReleasePackCollections(p);
    if (resident) {
        if (p->residentBin)
            bFree(p->residentBin);
        p->residentBin = nullptr;
        p->flags &= ~GVaultPack::kResident;
        if (mResident == p)
            mResident = nullptr;
    } else if (p->allocator) {
        DestroyAttribAllocator(p->allocator);
        p->allocator = nullptr;
    }
    // The slot may have been given to another pack meanwhile, so it is cleared only if this one
    // still holds it.
    if (p->slot >= 0 && mSlots[p->slot].occupant == p)
        mSlots[p->slot].occupant = nullptr;
    p->slot = -1;
    p->attribBlock = nullptr;
    if (!resident)
        p->instanceBlock = nullptr;
    p->loadTime = 0;
}

// Needs a loaded vault, which is used without a test. The file names are built just as at load
// time, so that the same registrations are removed.
void GVaultPacks::ReleasePackCollections(GVaultPack* p)
{
    char binName[64], vltName[64];
    PackFileName(binName, sizeof binName, p->name, "bin");
    PackFileName(vltName, sizeof vltName, p->name, "vlt");
    // Streamed and preloaded packs give their blocks back to the allocator they came from.
    const bool own = !p->IsResident() && p->allocator;
    Attrib::AllocatorHooks previous{};
    // Memory is freed through whichever hooks are set, so the pack's own allocator must be in
    // place until the last garbage collection has run.
    if (own)
        previous = SetAttribAllocator(p->allocator);
    Attrib::Vault* vault = p->vault;
    vault->Unbind(0);
    Attrib::CollectGarbage();
    vault->Release();
    Attrib::UnregisterMemoryFile(binName);
    Attrib::UnregisterVault(vltName);
    Attrib::CollectGarbage();
    p->vault = nullptr;
    if (own)
        RestoreAttribAllocator(previous);
}

// ---------------------------------------------------------------- instances

void GVaultPacks::BuildInstances(GVaultPack* p)
{
    // A pack without a vault, or without room for the header slot, gets no instances.
    if (!p || !p->vault || !p->instanceBlock || p->instanceBytes < kHeaderSlot)
        return;
    // Building twice is allowed; the earlier instances go first.
    DestroyInstances(p);
    // The header object is placed inside the pack's block, so it must never be deleted, only
    // destroyed in place.
    auto* header = new (p->instanceBlock) GInstanceBlock();
    header->pack = p;
    header->block = p->instanceBlock + kHeaderSlot;
    header->size = p->instanceBytes - kHeaderSlot;
    // A result of 0 is normal for a vault without instances. It is reported only if measuring says
    // there should be some.
    if (header->Build(p->vault) == 0 && GInstanceBlock::MeasureVault(p->vault) != 0)
        Say("Gameplay pack %s: its instances do not fit their block%s\n", p->name, "");
    p->instanceHeader = header;
}

// Removes the activities and keeps the header and the other instances.
void GVaultPacks::DestroyActivities(GVaultPack* p)
{
    if (p && p->instanceHeader)
        p->instanceHeader->DestroyKind(GRuntimeInstance::kActivity);
}

void GVaultPacks::DestroyInstances(GVaultPack* p)
{
    if (!p || !p->instanceHeader)
        return;
    p->instanceHeader->Destroy();
    p->instanceHeader->pack = nullptr;
    p->instanceHeader->block = nullptr;
    // Ends the object without freeing its memory, so the block can be used for the next build.
    p->instanceHeader->~GInstanceBlock();
    p->instanceHeader = nullptr;
}
