#pragma once
// Reading of an audio module image: every field the loader uses is checked against the image's
// size before anything is placed or linked. Layout (little-endian, offsets from the image start):
//   0x0A u16 object records, 0x14 u32 alignment, 0x18 u32 R (resident part, header included),
//   0x1C u32 first object record, 0x20 u32 bank part offset (0: none), 0x24 u32 bank size,
//   0x30/0x34/0x38 u32 offsets of the call fix-up, address fix-up and binding tables,
//   0x3C u32 module id, 0x44 u32 unloading flag, 0x4C u32 stream base offset (written by the
//   loader). The address and link words of the header are never written: the loader keeps the
//   placed bank, the stream path copy and the module list natively.
// An object's code is a 4-byte code id at its tick-function offset naming a built-in module
// implementation; the code range (tick function up to the template) is data, never executed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ulmt {

constexpr uint32_t kHeaderSize = 0x58;
constexpr uint32_t kServiceCount = 40;
constexpr uint32_t kInstanceBlocksStart = 0x18;
constexpr uint32_t kControlBlockSize = 16; // object record, instance, creating instance, stop flag
constexpr uint32_t kSoundSlotMinSize = 0x14;

struct BindingRecord {
    uint32_t handleOffset; // in the resident part
    uint32_t keyOffset;    // in the source image
    uint8_t kind;          // 0 parameter, 1 event, else message
};

struct ObjectLayout {
    uint32_t recordOffset;
    uint16_t instanceLimit;
    uint16_t parameterBlocks;
    uint16_t messageBlocks;
    bool hasStop;
    bool hasNotify;
    uint32_t codeId;
    uint32_t tickOffset;
    uint32_t templateOffset;
    uint32_t instanceSize;
    uint32_t controlOffset;
    std::vector<uint32_t> soundSlots; // offsets inside an instance
    std::vector<uint32_t> eventSlots;
    // Block positions inside an instance, packed from 0x18 in the order stop, parameters, notify,
    // messages.
    uint32_t stopBlock;
    std::vector<uint32_t> parameterBlockOffsets;
    uint32_t notifyBlock;
    uint8_t notifyCount;
    std::vector<uint32_t> messageBlockOffsets;
    std::vector<uint8_t> messageCounts;
};

struct ImageLayout {
    uint32_t alignment;
    uint32_t residentSize;
    uint32_t bankOffset;
    uint32_t bankSize;
    std::vector<uint32_t> callFixups;
    std::vector<uint32_t> addressFixups;
    std::vector<BindingRecord> bindings;
    std::vector<ObjectLayout> objects;
};

// Reads and checks an image of `size` bytes. False with a message naming the first bad field;
// `knownCode` says whether a code id names a built-in implementation.
bool ReadModuleImage(const uint8_t* image, size_t size, bool (*knownCode)(uint32_t codeId), ImageLayout* out,
                     const char** error);

// Little-endian field access.
inline uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace Ulmt
