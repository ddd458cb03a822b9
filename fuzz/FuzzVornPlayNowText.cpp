// PlayNow options text on arbitrary bytes: the tokenizer and every statement parser stay within
// the bytes and always end (a lone '/', an unterminated comment, a text cut anywhere); options
// that parse print a text that, when it parses again, prints the same.
// fuzz least_cov: 1580
#include <cstdint>
#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/playnow/PlayNowOptions.h"

namespace {

const bool gPlayNowInstalled = (Vorn::Allocator::Init(nullptr, nullptr), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gPlayNowInstalled;
    Vorn::PlayNowOptions* options = Vorn::PlayNowOptions::CreateFromString(reinterpret_cast<const char*>(data), size);
    if (options == nullptr)
        return 0;
    Vorn::PlayNowText first;
    options->PrintText(first);
    Vorn::PlayNowOptions again(Vorn::PlayNowSessionType::FindServer, "", 1);
    if (again.InitFromString(first.data(), first.size())) {
        Vorn::PlayNowText second;
        again.PrintText(second);
        if (second != first)
            __builtin_trap();
    }
    Vorn::PlayNowOptions::Destroy(options);
    return 0;
}
