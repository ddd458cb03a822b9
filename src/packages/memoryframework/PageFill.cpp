#include "packages/memoryframework/PageFill.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace MemoryFramework {

namespace {

// A run of whole pages holding one byte value, mapped copy-on-write as often as a fill needs.
constexpr size_t kPatternSpan = size_t(2) << 20;

struct PatternFiles {
    std::mutex lock;
    int fd[256];
    bool failed[256] = {};
    PatternFiles() { std::fill(std::begin(fd), std::end(fd), -1); }
};

PatternFiles& Patterns()
{
    static PatternFiles files;
    return files;
}

size_t PageSize()
{
    static const size_t size = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t(4096);
    }();
    return size;
}

// The shared run of the byte (made on first use), or -1 when the system offers none.
int PatternFile(uint8_t byte)
{
    PatternFiles& files = Patterns();
    std::lock_guard<std::mutex> guard(files.lock);
    if (files.fd[byte] >= 0 || files.failed[byte])
        return files.fd[byte];
    int fd = memfd_create("memoryframework-fill", MFD_CLOEXEC);
    bool ready = fd >= 0 && ftruncate(fd, static_cast<off_t>(kPatternSpan)) == 0;
    if (ready) {
        void* p = mmap(nullptr, kPatternSpan, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ready = p != MAP_FAILED;
        if (ready) {
            std::memset(p, byte, kPatternSpan);
            munmap(p, kPatternSpan);
        }
    }
    if (!ready) {
        if (fd >= 0)
            close(fd);
        files.failed[byte] = true;
        return -1;
    }
    files.fd[byte] = fd;
    return fd;
}

// Replaces whole pages [address, address + size) by pages that read as `byte`. False, with the
// range untouched, when no replacement could be made at all.
bool MapFilled(char* address, size_t size, uint8_t byte)
{
    int fd = -1;
    if (byte != 0 && (fd = PatternFile(byte)) < 0)
        return false;
    for (size_t done = 0; done < size;) {
        const size_t step = byte == 0 ? size - done : std::min(kPatternSpan, size - done);
        void* r = byte == 0 ? mmap(address + done, step, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0)
                            : mmap(address + done, step, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
        if (r == MAP_FAILED) {
            if (done == 0)
                return false;
            // The rest may have lost its old mapping: make it ordinary memory again and write it.
            mmap(address + done, size - done, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
            std::memset(address + done, byte, size - done);
            return true;
        }
        done += step;
    }
    return true;
}

} // namespace

void FillBlock(void* address, uint8_t byte, size_t count)
{
    const size_t page = PageSize();
    char* const begin = static_cast<char*>(address);
    char* const end = begin + count;
    char* const first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1));
    char* const last = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(end) & ~(page - 1));
    if (count < kMappedFillThreshold || last <= first || static_cast<size_t>(last - first) < kMappedFillThreshold) {
        std::memset(address, byte, count);
        return;
    }
    std::memset(begin, byte, static_cast<size_t>(first - begin));
    std::memset(last, byte, static_cast<size_t>(end - last));
    // Whole pages: those that hold written private data are written; runs of at least the
    // threshold of the others (never touched, swapped out, or filled pages only read so far) are
    // mapped. The page map tells written pages apart from filled ones; without it, every resident
    // page counts as written.
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    constexpr size_t kBatch = 4096; // pages asked about at a time
    uint64_t entries[kBatch];
    unsigned char resident[kBatch];
    const size_t minimumPages = kMappedFillThreshold / page;
    for (char* p = first; p < last;) {
        const size_t pages = std::min(kBatch, static_cast<size_t>(last - p) / page);
        bool known = false;
        if (pagemap >= 0) {
            const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(p) / page * sizeof(uint64_t));
            known = pread(pagemap, entries, pages * sizeof(uint64_t), at) == static_cast<ssize_t>(pages * sizeof(uint64_t));
            // Written: present and not a page of a file (our filled pages are file pages until written).
            for (size_t i = 0; known && i < pages; ++i)
                resident[i] = ((entries[i] >> 63) & 1) && !((entries[i] >> 61) & 1);
        }
        if (!known && mincore(p, pages * page, resident) != 0) {
            std::memset(p, byte, static_cast<size_t>(last - p));
            break;
        }
        for (size_t i = 0; i < pages;) {
            const bool written = resident[i] & 1;
            size_t j = i + 1;
            while (j < pages && (resident[j] & 1) == written)
                ++j;
            char* run = p + i * page;
            const size_t length = (j - i) * page;
            if (written || j - i < minimumPages || !MapFilled(run, length, byte))
                std::memset(run, byte, length);
            i = j;
        }
        p += pages * page;
    }
    if (pagemap >= 0)
        close(pagemap);
}

} // namespace MemoryFramework
