// Field-packet readers on arbitrary received bodies, and the writers on packets of both storage
// modes: reads stay inside the body, writes inside their storage, and the length always matches
// the text.
// fuzz least_cov: 480
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

// The comma expression makes the allocator's Init run during static initialization, before the
// first input arrives; the constant itself is always true.
const bool gInstalled = (Vorn::Allocator::Init(nullptr, nullptr), true);

// Measures the text a second way and traps if Length() disagrees. The flat buffer has one byte
// more than the length, for the terminating NUL, and a packet of length 0 is allowed to have no
// text at all.
void CheckLength(const Vorn::FieldPacket& p)
{
    std::vector<char> flat(p.Length() + 1);
    if (p.Length() > 0 && p.Flatten(flat.data(), uint32_t(flat.size())) == nullptr)
        __builtin_trap();
    if (p.IsChunked()) {
        uint32_t sum = 0;
        for (const Vorn::FieldChunk* c = p.FirstChunk(); c != nullptr; c = c->next) {
            // A chunk must keep used below capacity so that its NUL still fits; strlen then also
            // catches a NUL written in the middle of the text.
            if (c->used >= c->capacity || std::strlen(c->Data()) != c->used)
                __builtin_trap();
            sum += c->used;
        }
        if (sum != p.Length())
            __builtin_trap();
    } else if (p.Text() != nullptr && std::strlen(p.Text()) != p.Length()) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gInstalled;
    if (size < 1)
        return 0;
    // One byte steers the whole run. With 69, GetBase64 may write 5 bytes, GetListCount gets 6,
    // the fixed storage is 277 bytes and the first line is written by case 2.
    const uint8_t mode = data[0];
    std::vector<char> body(data + 1, data + size);
    // This NUL lies outside the length given to the packet, and the strlen calls on the body at
    // the end rely on it.
    body.push_back(0);
    Vorn::FieldPacket in;
    in.SetReceivedBody(body.data(), uint32_t(size - 1));
    char text[256];
    uint8_t bytes[64];
    for (const char* name : {"TID", "errorCode", "a", "blob", "hex", "id", "localizedMessage", "list.[]"}) {
        in.GetInt(name, 0);
        in.GetInt64(name, 0);
        in.GetString(name, text, sizeof(text));
        in.GetStringLength(name);
        in.GetBase64(name, bytes, int(mode % 64));
        in.GetListCount(name, 1 + mode % 16);
    }
    Vorn::AccountPolicy::Instance().GetErrorText(in, text, sizeof(text));
    Vorn::AccountPolicy::Instance().GetDecodedSize(in);
    for (const char* prefix : {"", "achiDefs.0.attribs.{", "list.0.", "m"}) {
        // Only the attribute prefix, the one starting with 'a', gets a closing suffix.
        Vorn::ListReader r(in, prefix, prefix[0] == 'a' ? "}" : nullptr);
        char key[64];
        auto p = r.First();
        int guard = 0;
        while (r.Next(p, key, sizeof(key)) && ++guard < 100000)
            r.GetString(key, text, sizeof(text));
    }
    // The body's lines written again into a packet of each storage mode.
    std::vector<char> storage(1 + mode * 4);
    // The storage runs from 1 to 1021 bytes, so a long body can fill it while the chunked packet
    // takes the same writes.
    Vorn::FieldPacket fixed(storage.data(), uint32_t(storage.size()));
    Vorn::FieldPacket chunked;
    Vorn::ListReader all(in, nullptr, nullptr);
    char key[64];
    auto p = all.First();
    int guard = 0;
    while (all.Next(p, key, sizeof(key)) && ++guard < 2000) {
        std::string value(size, '\0');
        in.GetString(key, value.data(), int(value.size()));
        for (Vorn::FieldPacket* out : {&fixed, &chunked}) {
            // The guard was already raised for this line, so successive lines rotate through the
            // four writers, and both packets get the same call.
            switch ((mode + guard) % 4) {
            case 0:
                out->SetString(key, value.c_str());
                break;
            case 1:
                out->SetIntField(key, in.GetInt(key, 0));
                break;
            case 2:
                // The string spans its whole buffer, so the value's length is taken up to its
                // first NUL.
                out->SetBase64(key, value.data(), int(std::strlen(value.c_str())));
                break;
            default:
                out->SetBinary(key, value.data(), int(std::strlen(value.c_str()) % 50));
                break;
            }
        }
    }
    fixed.AppendRaw(body.data(), uint32_t(std::strlen(body.data())));
    CheckLength(fixed);
    CheckLength(chunked);
    // The chunked packet is checked before and after the raw append, which separates an error of
    // the field writers from one of AppendRaw.
    chunked.AppendRaw(body.data(), uint32_t(std::strlen(body.data())));
    CheckLength(chunked);
    return 0;
}
