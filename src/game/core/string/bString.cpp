#include "game/core/string/bString.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Characters compare as signed bytes.
inline int SignedChar(char c) { return static_cast<signed char>(c); }

inline char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c & ~0x20) : c; }

inline bool IsHexDigit(char c, unsigned* value)
{
    if (c >= '0' && c <= '9') { *value = static_cast<unsigned>(c - '0'); return true; }
    if (c >= 'a' && c <= 'f') { *value = static_cast<unsigned>(c - 'a' + 10); return true; }
    if (c >= 'A' && c <= 'F') { *value = static_cast<unsigned>(c - 'A' + 10); return true; }
    return false;
}

template <bool Fold>
int CompareWhole(const char* a, const char* b)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    for (;; ++a, ++b) {
        char ca = Fold ? FoldUpper(*a) : *a;
        char cb = Fold ? FoldUpper(*b) : *b;
        if (ca != cb) return SignedChar(ca) - SignedChar(cb);
        if (ca == 0) return 0;
    }
}

template <bool Fold>
int CompareBounded(const char* a, const char* b, int n)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    int lastA = 0;
    int lastB = 0;
    bool differed = false;
    while (n > 0) {
        char ca = *a;
        char cb = *b;
        if (ca == 0 || cb == 0) break;
        ++a;
        ++b;
        --n;
        if (Fold) { ca = FoldUpper(ca); cb = FoldUpper(cb); }
        lastA = SignedChar(ca);
        lastB = SignedChar(cb);
        if (ca != cb) { differed = true; break; }
    }
    if (!differed && n <= 0) return 0;
    if (*a != 0) return 1;
    if (*b != 0) return -1;
    return lastA - lastB;
}

template <bool Fold>
char* Find(const char* s, const char* p)
{
    const int len = bStrLen(p);
    for (; *s; ++s) {
        const int r = Fold ? bStrNICmp(s, p, len) : bStrNCmp(s, p, len);
        if (r == 0) return const_cast<char*>(s);
    }
    return nullptr;
}

// Readability probe: the kernel reports EFAULT instead of delivering a fault when a system
// call is handed memory it cannot read. process_vm_readv on our own process is the cheap form;
// where it is not permitted, writing one byte into a private pipe does the same job. The
// process id is kept (and forgotten in a child after fork) rather than asked for every time.
class ReadProbe {
public:
    ReadProbe() { pthread_atfork(nullptr, nullptr, [] { gPid.store(0, std::memory_order_relaxed); }); }

    bool Readable(const void* p)
    {
        char byte;
        iovec local{&byte, 1};
        iovec remote{const_cast<void*>(p), 1};
        if (!mPipeOnly.load(std::memory_order_relaxed)) {
            pid_t pid = gPid.load(std::memory_order_relaxed);
            if (pid == 0) {
                pid = getpid();
                gPid.store(pid, std::memory_order_relaxed);
            }
            const ssize_t r = process_vm_readv(pid, &local, 1, &remote, 1, 0);
            if (r == 1) return true;
            if (r < 0 && errno == EFAULT) return false;
            mPipeOnly.store(true, std::memory_order_relaxed);
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFds[0] < 0 && pipe2(mFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            mFds[0] = mFds[1] = -1;
            return false;
        }
        ssize_t w;
        do { w = write(mFds[1], p, 1); } while (w < 0 && errno == EINTR);
        if (w != 1) return false;
        ssize_t r;
        do { r = read(mFds[0], &byte, 1); } while (r < 0 && errno == EINTR);
        (void)r;
        return true;
    }

private:
    static inline std::atomic<pid_t> gPid{0};
    std::mutex mMutex;
    int mFds[2] = {-1, -1};
    std::atomic<bool> mPipeOnly{false};
};

ReadProbe& Probe()
{
    static ReadProbe probe;
    return probe;
}

// The ranges the program has noted as readable. Readers take no lock: a sequence count, odd while
// a writer changes the table, tells them whether what they read was a consistent table (a reader
// that overlapped a change leaves the question to the probe). Writers take the lock.
class NotedRanges {
public:
    static constexpr int kMax = 64;

    static bool Contains(std::uintptr_t address)
    {
        const std::uint32_t before = gSequence.load(std::memory_order_acquire);
        if (before & 1u) return false;
        bool found = false;
        const int count = gCount.load(std::memory_order_relaxed);
        for (int i = 0; i < count && i < kMax; ++i) {
            if (address >= gBegin[i].load(std::memory_order_relaxed) && address < gEnd[i].load(std::memory_order_relaxed)) {
                found = true;
                break;
            }
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        return found && gSequence.load(std::memory_order_relaxed) == before;
    }

    static void Note(std::uintptr_t begin, std::uintptr_t end)
    {
        std::lock_guard<std::mutex> lock(gLock);
        const int count = gCount.load(std::memory_order_relaxed);
        if (count == kMax) return;
        Change([&] {
            gBegin[count].store(begin, std::memory_order_relaxed);
            gEnd[count].store(end, std::memory_order_relaxed);
            gCount.store(count + 1, std::memory_order_relaxed);
        });
    }

    static void Forget(std::uintptr_t begin)
    {
        std::lock_guard<std::mutex> lock(gLock);
        const int count = gCount.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            if (gBegin[i].load(std::memory_order_relaxed) != begin) continue;
            Change([&] {
                gBegin[i].store(gBegin[count - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
                gEnd[i].store(gEnd[count - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
                gCount.store(count - 1, std::memory_order_relaxed);
            });
            return;
        }
    }

private:
    template <class Edit>
    static void Change(Edit edit)
    {
        const std::uint32_t sequence = gSequence.load(std::memory_order_relaxed);
        gSequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        edit();
        gSequence.store(sequence + 2, std::memory_order_release);
    }

    // Constant-initialised: usable by the first allocation of the process.
    static constinit inline std::mutex gLock{};
    static constinit inline std::atomic<std::uint32_t> gSequence{0};
    static constinit inline std::atomic<int> gCount{0};
    static constinit inline std::atomic<std::uintptr_t> gBegin[kMax]{};
    static constinit inline std::atomic<std::uintptr_t> gEnd[kMax]{};
};

// Memory that is readable for as long as the question can be asked, known without the kernel:
// the loaded segments of the program itself (its literals and globals), the calling thread's
// stack from the current frame up, the C heap's break area (where the C library keeps the main
// thread's small blocks) and the ranges the program noted. Everything else goes to the probe.
class KnownReadable {
public:
    static bool Contains(std::uintptr_t address)
    {
        return Image().Contains(address) || InStack(address) || InBreakArea(address) ||
               NotedRanges::Contains(address);
    }

private:
    // The program's readable segments, collected once; the program is never unloaded.
    struct Segments {
        static constexpr int kMax = 16;
        std::uintptr_t begin[kMax] = {};
        std::uintptr_t end[kMax] = {};
        int count = 0;

        bool Contains(std::uintptr_t address) const
        {
            for (int i = 0; i < count; ++i)
                if (address >= begin[i] && address < end[i]) return true;
            return false;
        }
    };

    static const Segments& Image()
    {
        static const Segments segments = [] {
            Segments s;
            dl_iterate_phdr(
                [](dl_phdr_info* info, std::size_t, void* data) {
                    auto& out = *static_cast<Segments*>(data);
                    for (int i = 0; i < info->dlpi_phnum && out.count < Segments::kMax; ++i) {
                        const auto& ph = info->dlpi_phdr[i];
                        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_R) || ph.p_memsz == 0) continue;
                        out.begin[out.count] = info->dlpi_addr + ph.p_vaddr;
                        out.end[out.count] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
                        ++out.count;
                    }
                    return 1; // the first object is the program; shared objects may be unloaded
                },
                &s);
            return s;
        }();
        return segments;
    }

    // Between the current frame and the top of the thread's stack every page is mapped and
    // readable. The stack's bounds are asked for once per thread, the first time they matter; a
    // frame outside them (a signal stack, a coroutine's) trusts nothing.
    static bool InStack(std::uintptr_t address)
    {
        const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (address < frame) return false;
        thread_local std::uintptr_t low = 0;
        thread_local std::uintptr_t top = 0;
        thread_local bool known = false;
        if (!known) {
            known = true;
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                void* bottom = nullptr;
                std::size_t size = 0;
                if (pthread_attr_getstack(&attributes, &bottom, &size) == 0) {
                    low = reinterpret_cast<std::uintptr_t>(bottom);
                    top = low + size;
                }
                pthread_attr_destroy(&attributes);
            }
        }
        return frame >= low && address < top;
    }

    // The break area runs from its start, which never moves, to the current break, which the C
    // library keeps (asking for it makes no system call once the heap is in use). Every page
    // between the two is mapped read-write. The start is read once from the process's status
    // line; where it cannot be read the area is left to the probe.
    static bool InBreakArea(std::uintptr_t address)
    {
        static const std::uintptr_t start = BreakStart();
        if (start == 0 || address < start) return false;
        void* current = sbrk(0);
        return current != reinterpret_cast<void*>(-1) && address < reinterpret_cast<std::uintptr_t>(current);
    }

    // Field 47 of /proc/self/stat (start_brk), counted from the third field, which follows the
    // last ')' (the program name in field 2 may hold spaces and parentheses). 0 when unknown.
    static std::uintptr_t BreakStart()
    {
        char text[2048];
        const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        std::size_t length = 0;
        for (;;) {
            const ssize_t r = read(fd, text + length, sizeof text - 1 - length);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            length += static_cast<std::size_t>(r);
            if (length == sizeof text - 1) break;
        }
        close(fd);
        text[length] = 0;
        const char* at = std::strrchr(text, ')');
        if (!at) return 0;
        ++at;
        for (int field = 3; field < 47; ++field) {
            while (*at == ' ') ++at;
            while (*at && *at != ' ') ++at;
            if (!*at) return 0;
        }
        while (*at == ' ') ++at;
        std::uintptr_t value = 0;
        for (; *at >= '0' && *at <= '9'; ++at) value = value * 10 + static_cast<std::uintptr_t>(*at - '0');
        return *at == ' ' || *at == '\n' || *at == 0 ? value : 0;
    }
};

// Addresses that no user-space mapping can have: the first page (below the lowest address the
// kernel maps) and everything from 2^56 up (kernel space, or non-canonical with 4- and 5-level
// paging alike).
bool NeverMapped(std::uintptr_t address)
{
    return address < 0x1000 || address >= (std::uintptr_t(1) << 56);
}

} // namespace

char bToUpperChar(char ch) { return FoldUpper(ch); }

int bStrLen(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int bStrSize(const char* s) { return s ? static_cast<int>(std::strlen(s)) + 1 : 0; }

char* bStrCpy(char* dst, const char* src)
{
    if (!dst) return dst;
    if (!src) { *dst = 0; return dst; }
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

char* bStrNCpy(char* dst, const char* src, int n)
{
    if (!dst) return dst;
    if (!src) src = "";
    for (int i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i] == 0) break;
    }
    return dst;
}

void bSafeStrCpy(char* dst, const char* src, int size)
{
    if (!dst || size <= 0) return;
    int i = 0;
    if (src) {
        for (; i < size - 1 && src[i] != 0; ++i) dst[i] = src[i];
    }
    dst[i] = 0;
}

char* bStrCat(char* dst, const char* a, const char* b)
{
    if (!dst) return dst;
    const std::size_t la = a ? std::strlen(a) : 0;
    const std::size_t lb = b ? std::strlen(b) : 0;
    // b first: when dst is a, a is already in place; when dst overlaps b, b moves before a
    // overwrites it.
    if (lb) std::memmove(dst + la, b, lb);
    if (la && dst != a) std::memmove(dst, a, la);
    dst[la + lb] = 0;
    return dst;
}

char* bStrChr(const char* s, int ch)
{
    if (!s) return nullptr;
    const char c = static_cast<char>(ch);
    for (;; ++s) {
        if (*s == c) return const_cast<char*>(s);
        if (*s == 0) return nullptr;
    }
}

int bStrCmp(const char* a, const char* b) { return CompareWhole<false>(a, b); }
int bStrICmp(const char* a, const char* b) { return CompareWhole<true>(a, b); }
bool bStrIEqual(const char* a, const char* b) { return bStrICmp(a, b) == 0; }
int bStrNCmp(const char* a, const char* b, int n) { return CompareBounded<false>(a, b, n); }
int bStrNICmp(const char* a, const char* b, int n) { return CompareBounded<true>(a, b, n); }

char* bStrStr(const char* s, const char* p)
{
    if (!s || !p || *s == 0 || *p == 0) return nullptr;
    return Find<false>(s, p);
}

char* bStrIStr(const char* s, const char* p)
{
    if (!s || !p || *s == 0) return nullptr;
    if (*p == 0) return const_cast<char*>(s);
    return Find<true>(s, p);
}

char* bToUpper(char* s)
{
    if (s)
        for (char* c = s; *c; ++c) *c = FoldUpper(*c);
    return s;
}

char* bToLower(char* s)
{
    if (s)
        for (char* c = s; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c | 0x20);
    return s;
}

bool bMatchWildcard(const char* pattern, const char* s)
{
    const char* p = pattern ? pattern : "";
    s = s ? s : "";
    const char* afterStar = nullptr; // pattern position after the last '*'
    const char* retry = nullptr;     // where s restarts when the text after that '*' fails
    while (*s) {
        if (*p == '*') {
            ++p;
            if (*p == 0) return true;
            afterStar = p;
            retry = s + 1;
        } else if (*p != 0 && (*p == '?' || FoldUpper(*p) == FoldUpper(*s))) {
            ++p;
            ++s;
        } else {
            if (!afterStar) return false;
            p = afterStar;
            s = retry++;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

int bAtoI(const char* s)
{
    if (!s) return 0;
    unsigned value = 0;
    if (s[0] == '0' && s[1] == 'x') {
        unsigned digit;
        for (s += 2; IsHexDigit(*s, &digit); ++s) value = value * 16u + digit;
        return static_cast<int>(value);
    }
    bool negative = false;
    if (*s == '-' || *s == '+') negative = (*s++ == '-');
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + static_cast<unsigned>(*s - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

float bAtoF(const char* s, const char** end)
{
    if (!s) {
        if (end) *end = s;
        return 0.0f;
    }
    bool negative = false;
    if (*s == '-' || *s == '+') negative = (*s++ == '-');
    float value = 0.0f;
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10.0f + static_cast<float>(*s - '0');
    if (*s == '.') {
        float fraction = 0.0f;
        float scale = 1.0f;
        for (++s; *s >= '0' && *s <= '9'; ++s) {
            scale *= 0.1f;
            fraction += static_cast<float>(*s - '0') * scale;
        }
        if (fraction != 0.0f) fraction = std::nextafter(fraction, HUGE_VALF);
        value += fraction;
    }
    if (*s == 'e' || *s == 'E') {
        ++s;
        long long count = bAtoI(s);
        const float step = count < 0 ? 0.1f : 10.0f;
        if (count < 0) count = -count;
        // Once the value is 0 or infinite further steps change nothing, so a huge exponent
        // from data ends early with the same result.
        for (; count > 0 && value != 0.0f && std::isfinite(value); --count) value *= step;
    }
    if (end) *end = s;
    return negative ? -value : value;
}

int bWideStrLen(const char16_t* s)
{
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* bWideStrCpy(char16_t* dst, const char16_t* src)
{
    if (!dst) return dst;
    if (!src) { *dst = 0; return dst; }
    std::memmove(dst, src, (static_cast<std::size_t>(bWideStrLen(src)) + 1) * sizeof(char16_t));
    return dst;
}

char16_t* bWideStrNCpy(char16_t* dst, const char16_t* src, int n)
{
    if (!dst) return dst;
    if (!src) src = u"";
    for (int i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i] == 0) break;
    }
    return dst;
}

void bOverlappedMemCpy(void* dst, const void* src, int n)
{
    // A destination inside [src, src + n) must be copied from the back; memmove makes that
    // choice (and gives the plain forward copy for every other layout).
    if (!dst || !src || n <= 0) return;
    std::memmove(dst, src, static_cast<std::size_t>(n));
}

bool bIsValidPointer(const void* p, unsigned alignment)
{
    if (alignment == 0) alignment = 1;
    if (reinterpret_cast<std::uintptr_t>(p) % alignment != 0) return false;
    if (!p) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    if (NeverMapped(address)) return false;
    if (KnownReadable::Contains(address)) return true;
    return Probe().Readable(p);
}

void bNoteReadableRange(const void* begin, std::size_t size)
{
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    if (!begin || size == 0 || size > UINTPTR_MAX - first) return;
    NotedRanges::Note(first, first + size);
}

void bForgetReadableRange(const void* begin)
{
    if (begin) NotedRanges::Forget(reinterpret_cast<std::uintptr_t>(begin));
}

void bSwap32InPlace(void* p)
{
    if (!p) return;
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

void bSwap16InPlace(void* p)
{
    if (!p) return;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}
