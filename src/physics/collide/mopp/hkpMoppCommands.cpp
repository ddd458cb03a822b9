#include "physics/collide/mopp/hkpMoppCommands.h"

#include <emmintrin.h>
#include <cmath>

#include "physics/base/system/hkError.h"

namespace hkpMopp {

namespace {
constexpr uint8_t VERIFIED_WITH_CHUNK_SUPPORT_BITS = hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT;
constexpr uint8_t VERIFIED_ALL_BITS =
    hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT | hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT;
} // namespace

const char* const UNKNOWN_COMMAND_TEXT =
    "Unknown command - This mopp data has been corrupted (check for memory trashing), or an hkpMoppBvTreeShape "
    "has been pointed at invalid mopp data.\n";
const char* const OUT_OF_RANGE_TEXT =
    "Corrupt mopp data - a command, jump or chunk lies outside the code, or the tree nests too deep.\n";

// Command sizes by opcode (0: not a command).
constexpr uint8_t g_commandSizes[256] = {
    1, 4, 4, 4, 4, 2, 3, 4, 0, 2, 3, 5, 3, 5, 0, 0,  // 0x00
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0,  // 0x10
    3, 3, 3, 7, 7, 7, 3, 3, 3, 7, 7, 7, 0, 0, 0, 0,  // 0x20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
    2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
    2, 2, 2, 2, 3, 3, 3, 3, 5, 5, 5, 5, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xC0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xD0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xE0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xF0
};

namespace {

const Diagonal g_diagonals[10] = {
    {{0, 1, 1}, 2, 0},     // y + z
    {{0, 1, -1}, 2, -255}, // y - z
    {{1, 0, 1}, 2, 0},     // x + z
    {{1, 0, -1}, 2, -255}, // x - z
    {{1, 1, 0}, 2, 0},     // x + y
    {{1, -1, 0}, 2, -255}, // x - y
    {{1, 1, 1}, 3, 0},     // x + y + z
    {{1, 1, -1}, 3, -255}, // x + y - z
    {{1, -1, 1}, 3, -255}, // x - y + z
    {{1, -1, -1}, 3, -510} // x - y - z
};
} // namespace


const Diagonal& diagonal(uint8_t op)
{
    return g_diagonals[op - CMD_SPLIT_YZ];
}

int32_t roundClamped(float v)
{
    if (!(v == v)) {
        return 0;
    }
    const float limit = 1073741824.0f;
    v = v < -limit ? -limit : v > limit ? limit : v;
    // |v| <= 2^30: the processor's conversion rounds it as nearbyint does (to nearest, ties to
    // even, in the current rounding mode) without a call into libm
    return int32_t(_mm_cvtss_si32(_mm_set_ss(v)));
}

namespace {
// The command sizes of a walk without chunk support: the chunk commands are no commands there.
struct SizesWithoutChunks {
    uint8_t sizes[256] = {};
    constexpr SizesWithoutChunks()
    {
        for (int op = 0; op < 256; ++op) {
            sizes[op] = op == CMD_GOTO_CHUNK || op == CMD_CHUNK_HEADER ? 0 : g_commandSizes[op];
        }
    }
};
constexpr SizesWithoutChunks g_sizesWithoutChunks;
} // namespace

WalkGuard::WalkGuard(const hkpMoppCode* code, bool chunkSupport)
    : m_begin(code->m_data.begin()),
      m_length(uint64_t(code->m_data.getSize())),
      m_sizes(chunkSupport ? g_commandSizes : g_sizesWithoutChunks.sizes),
      m_budget(int64_t(code->m_data.getSize()) * 4 + 256),
      m_chunkMask(code->isChunked() ? 0xFFFFFFFFu : 0u),
      m_chunkSupport(chunkSupport),
      m_stopped(false)
{
}

void WalkGuard::fail(const char* text)
{
    if (!m_stopped) {
        stop();
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID, text, __FILE__, __LINE__);
    }
}

int WalkGuard::fetchFailed(const uint8_t* p)
{
    if (m_stopped) {
        return -1;
    }
    if (offsetOf(p) >= m_length || m_budget < 0) {
        fail(OUT_OF_RANGE_TEXT);
    } else if (commandSize(*p, m_chunkSupport) == 0) {
        fail(UNKNOWN_COMMAND_TEXT);
    } else {
        fail(OUT_OF_RANGE_TEXT);
    }
    return -1;
}

const uint8_t* WalkGuard::chunk(const uint8_t* from, uint32_t k)
{
    const uint64_t at = uint64_t(k) * hkpMoppCode::CHUNK_SIZE;
    if (at >= m_length || at <= offsetOf(from)) {
        fail(OUT_OF_RANGE_TEXT);
        return nullptr;
    }
    return m_begin + at;
}

uint8_t verifyCode(const hkpMoppCode* code)
{
    const uint8_t* const data = code->m_data.begin();
    const int size = code->m_data.getSize();
    if (size <= 0 || data == nullptr) {
        return 0;
    }
    const uint64_t length = uint64_t(size);
    // the budget of every checked walk (WalkGuard): no query's walk reads more commands than
    // this walk over every branch does
    int64_t budget = int64_t(size) * 4 + 256;
    struct Branch {
        uint64_t at;
        int levelShift;
        int depth;
    };
    Branch pending[MAX_DEPTH + 1]; // one second child waits per two-child node on the path
    int waiting = 0;
    bool chunkCommands = false;
    uint64_t at = 0;
    int levelShift = 0, depth = 0;
    for (;;) {
        if (at >= length || --budget < 0) {
            return 0;
        }
        const uint8_t* p = data + at;
        const uint64_t commandBytes = g_commandSizes[*p];
        if (commandBytes == 0 || commandBytes > length - at) {
            return 0;
        }
        const uint64_t next = at + commandBytes;
        bool pathEnds = false;
        uint64_t d = 0, dFirst = 0, dSecond = 0;
        bool twoChildren = false;
        switch (*p) {
        case CMD_END: pathEnds = true; break;
        case CMD_RESCALE_1:
        case CMD_RESCALE_2:
        case CMD_RESCALE_3:
        case CMD_RESCALE_4:
            levelShift += *p;
            if (levelShift > 16) {
                return 0;
            }
            at = next;
            continue;
        case CMD_JUMP_8: d = p[1]; break;
        case CMD_JUMP_16: d = u16(p + 1); break;
        case CMD_JUMP_24: d = u24(p + 1); break;
        case CMD_GOTO_CHUNK: {
            chunkCommands = true;
            const uint64_t chunk = uint64_t(u16(p + 1)) * hkpMoppCode::CHUNK_SIZE;
            if (chunk >= length || chunk <= at) {
                return 0;
            }
            at = chunk;
            continue;
        }
        case CMD_CHUNK_HEADER:
            chunkCommands = true;
            at = next;
            continue;
        case CMD_PLANE_X:
        case CMD_PLANE_Y:
        case CMD_PLANE_Z:
            twoChildren = true;
            dSecond = p[2];
            break;
        case CMD_FAR_SPLIT_X:
        case CMD_FAR_SPLIT_Y:
        case CMD_FAR_SPLIT_Z:
            twoChildren = true;
            dFirst = u16(p + 3);
            dSecond = u16(p + 5);
            break;
        default:
            if (*p >= CMD_SPLIT_X && *p <= CMD_SPLIT_X_MINUS_Y_MINUS_Z) {
                twoChildren = true;
                dSecond = p[3];
                break;
            }
            if (*p >= CMD_TERMINAL_0 && *p <= CMD_TERMINAL_32) {
                pathEnds = true;
                break;
            }
            // terminal bases, bounds and properties: the walk goes on after the command
            at = next;
            continue;
        }
        if (pathEnds) {
            if (waiting == 0) {
                return chunkCommands ? VERIFIED_WITH_CHUNK_SUPPORT_BITS : VERIFIED_ALL_BITS;
            }
            --waiting;
            at = pending[waiting].at;
            levelShift = pending[waiting].levelShift;
            depth = pending[waiting].depth;
            continue;
        }
        if (!twoChildren) { // a jump
            if (next > length || length - next <= d) {
                return 0;
            }
            at = next + d;
            continue;
        }
        // both children are targets inside the data, each one level deeper
        if (next > length || length - next <= dFirst || length - next <= dSecond || depth + 1 > MAX_DEPTH) {
            return 0;
        }
        ++depth;
        pending[waiting++] = Branch{next + dSecond, levelShift, depth};
        at = next + dFirst;
    }
}

bool WalkGuard::rescale(int levelShift, int n)
{
    if (levelShift + n > 16) {
        fail(OUT_OF_RANGE_TEXT);
        return false;
    }
    return true;
}

} // namespace hkpMopp
