// The attachment reader on arbitrary packet bodies: counts from the body never size an allocation
// beyond what the body can hold, every stored entry has a key and a type, and what was read
// writes out again.
// fuzz least_cov: 580
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

const bool gInstalled = (Vorn::Allocator::Init(nullptr, nullptr), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gInstalled;
    std::vector<char> body(data, data + size);
    body.push_back(0);
    Vorn::FieldPacket in;
    in.SetReceivedBody(body.data(), uint32_t(size));
    Vorn::Attachments* a = Vorn::CreateAttachments(0);
    if (a == nullptr)
        return 0;
    a->ReadFromPacket(in, "");
    a->ReadFromPacket(in, "msg.");
    if (size_t(a->Count()) > size)
        __builtin_trap();
    for (int k = 0; k < a->Count(); ++k) {
        const char* key = a->KeyAt(k);
        if (key == nullptr || a->At(k).type[0] == 0)
            __builtin_trap();
        uint32_t n = 0;
        const uint8_t* d = a->GetData(key, &n);
        if ((d == nullptr) != (n == 0))
            __builtin_trap();
    }
    Vorn::FieldPacket out;
    a->WriteToPacket(out, "attachments");
    Vorn::Attachments* b = Vorn::CreateAttachments(a->Count());
    b->ReadFromPacket(out, "");
    delete b;
    delete a;
    return 0;
}
