#pragma once
// The 32-bit allocation flags word of bMalloc and the operator new forms:
//   bits 0-4   pool index (0-31)
//   bit 6      temporary block (clear = permanent)
//   bit 7      best fit in a memory pool (clear = first fit)
//   bits 8-18  alignment in units of 4 bytes (0 = the pool's default)
//   bits 19-29 alignment offset in units of 4 bytes: the address at this offset into the block
//              is the aligned one
// So 0x400 asks for 16-byte alignment and 0x2000 for 128-byte alignment.
#include <cstdint>

namespace bAllocFlags {

constexpr uint32_t kPoolMask = 0x1F;
constexpr int kNumPools = 32;
constexpr uint32_t kTemporary = 1u << 6;
constexpr uint32_t kBestFit = 1u << 7;
constexpr int kAlignShift = 8;
constexpr int kOffsetShift = 19;
constexpr uint32_t kFieldMask = 0x7FF;
constexpr uint32_t kAlignMask = kFieldMask << kAlignShift;
constexpr uint32_t kOffsetMask = kFieldMask << kOffsetShift;

constexpr int PoolIndex(uint32_t flags) { return static_cast<int>(flags & kPoolMask); }
constexpr bool IsTemporary(uint32_t flags) { return (flags & kTemporary) != 0; }
constexpr bool IsBestFit(uint32_t flags) { return (flags & kBestFit) != 0; }
// Alignment in bytes; 0 when the flags leave it to the pool.
constexpr uint32_t Alignment(uint32_t flags) { return ((flags >> kAlignShift) & kFieldMask) * 4; }
// Alignment offset in bytes.
constexpr uint32_t AlignmentOffset(uint32_t flags) { return ((flags >> kOffsetShift) & kFieldMask) * 4; }

// Field encoders (bytes are divided by 4; values beyond the field are cut to it).
constexpr uint32_t FromAlignment(uint32_t bytes) { return ((bytes / 4) & kFieldMask) << kAlignShift; }
constexpr uint32_t FromAlignmentOffset(uint32_t bytes) { return ((bytes / 4) & kFieldMask) << kOffsetShift; }

} // namespace bAllocFlags
