#pragma once
// Filling large blocks without touching memory that has not been touched yet. A category that
// fills every new block with a byte would otherwise bring every page of a large block into
// memory at once (a page fault and the kernel's zeroing, then the fill), long before the block's
// owner uses it. Here the whole pages of a large fill that are not resident are replaced by
// copy-on-write mappings of a shared page run that already holds the byte (fresh anonymous
// memory for the byte 0): they read as filled and take memory only once written.
#include <cstddef>
#include <cstdint>

namespace MemoryFramework {

// Sets `count` bytes at `address` to `byte`, as memset does. For use on memory of private
// anonymous mappings that the caller owns and never decommits with madvise (the replaced pages
// are private mappings of their own, released with the rest when the region is unmapped). Small
// fills, pages that hold written data and anything the system refuses are filled with memset.
void FillBlock(void* address, uint8_t byte, size_t count);

// Fills of at least this many bytes of non-resident whole pages are mapped instead of written.
constexpr size_t kMappedFillThreshold = size_t(64) << 10;

} // namespace MemoryFramework
