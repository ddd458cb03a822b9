// Speech banks and phrase sets on arbitrary bytes: registration checks both against their sizes,
// and whatever is accepted is posted, built and played without a read outside either.
// Input: u16 bank size, the bank, then one phrase set.
// fuzz least_cov: 480
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packages/audiolibs/speech/SpeechSched.h"

namespace {

void Play(const SpeechSched::PartRecord*) {}
void* Allocate(size_t n) { return std::malloc(n); }
void Free(void* p) { std::free(p); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t bankSize = size_t(data[0] | data[1] << 8);
    if (bankSize > size - 2)
        return 0;
    // Exact-size copies, so a read past either end is caught.
    std::vector<uint8_t> bank(data + 2, data + 2 + bankSize);
    std::vector<uint8_t> set(data + 2 + bankSize, data + size);
    SpeechSched::ShutdownForTest();
    SpeechSched::SetAllocFunctions(&Allocate, &Free);
    SpeechSched::Init(&Play, uint32_t(size), 4410);
    SpeechSched::TableEntry table[8];
    SpeechSched::InitTable(8, table);
    SpeechSched::AddRequest(set.data(), set.size());
    if (SpeechSched::LoadHeader(bank.data(), bank.size(), 0) == 1) {
        const uint16_t definitions = uint16_t(bank[0x10] | bank[0x11] << 8);
        for (int round = 0; round < 3; ++round) {
            for (uint16_t i = 0; i < definitions && i < 8; ++i) {
                const size_t at = 4 * size_t(bank[0x18 + 2 * i] | bank[0x19 + 2 * i] << 8);
                const uint16_t id = uint16_t(bank[at] | bank[at + 1] << 8);
                const int32_t values[4] = {round, 1 << round, -1, int32_t(size)};
                SpeechSched::PostRequestArgs(SpeechSched::MakeRequestKey(bank[8], bank[9], id), 4, values);
                SpeechSched::Service(0);
            }
        }
    }
    SpeechSched::ShutdownForTest();
    return 0;
}
