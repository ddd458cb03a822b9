#include "physics/collide/mopp/hkpMoppCommands.h"

#include <emmintrin.h>
#include <cmath>

#include "physics/base/system/hkError.h"

namespace hkpMopp {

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

bool WalkGuard::rescale(int levelShift, int n)
{
    if (levelShift + n > 16) {
        fail(OUT_OF_RANGE_TEXT);
        return false;
    }
    return true;
}

} // namespace hkpMopp
