/*
 * Writes a block whose tables are sized and zeroed up front, so names can be appended behind them
 * while the entries are filled in. Each entry receives the offset that AppendName returns and the
 * hash of the same name. Offsets rather than pointers are kept throughout, because appending may
 * move the buffer.
 */
#include "formats/soundevents/DreskBlockWriter.h"

namespace nrtools {
namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t AppendName(std::vector<uint8_t>& out, const std::string& name)
{
    const auto at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return at;
}

} // namespace

uint16_t DreskNameHash(std::string_view name)
{
    uint32_t h = 2166136261u; // FNV-1a, folded to 16 bits
    // Reading the characters as unsigned keeps bytes from 0x80 up from being sign-extended into
    // the hash. An empty name skips the loop and folds 0x811C9DC5 to 0x1CD9.
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return static_cast<uint16_t>(h ^ (h >> 16));
}

std::vector<uint8_t> WriteDreskBlock(const DreskBlockSpec& spec)
{
    const size_t m = spec.messages.size(), e = spec.events.size(), p = spec.parameters.size();
    std::vector<uint8_t> out(0x28 + 12 * (m + e) + 16 * p, 0);
    PutU16(out, 0x0A, static_cast<uint16_t>(m));
    PutU16(out, 0x0C, static_cast<uint16_t>(e));
    PutU16(out, 0x0E, static_cast<uint16_t>(p));
    PutU16(out, 0x10, spec.blockId);
    for (size_t i = 0; i < m; ++i) {
        const size_t at = DreskMessageEntry(i);
        // AppendName runs before PutU32 touches the buffer, so the entry is written into the
        // already grown vector. With one message, one event and one parameter the first name lies
        // at 40 + 24 + 16 = 80.
        PutU32(out, at + 4, AppendName(out, spec.messages[i]));
        PutU16(out, at + 8, DreskNameHash(spec.messages[i]));
    }
    for (size_t i = 0; i < e; ++i) {
        const size_t at = DreskEventEntry(spec, i);
        PutU32(out, at + 4, AppendName(out, spec.events[i]));
        PutU16(out, at + 8, DreskNameHash(spec.events[i]));
    }
    for (size_t i = 0; i < p; ++i) {
        const size_t at = DreskParameterEntry(spec, i);
        PutU32(out, at + 4, spec.parameters[i].value);
        PutU32(out, at + 8, AppendName(out, spec.parameters[i].name));
        PutU16(out, at + 12, DreskNameHash(spec.parameters[i].name));
    }
    return out;
}

} // namespace nrtools
