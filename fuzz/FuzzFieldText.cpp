// Key=value readers and writers on arbitrary text: never out of bounds, writers stay inside their
// capacity and keep the text terminated, and a failed write leaves the text as it was.
// fuzz least_cov: 260
#include <cstring>
#include <string>

#include "packages/net/FieldText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int capacity = 1 + data[0] % 200;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = input.substr(0, input.find('\0'));
    // Readers.
    char out[256];
    for (const char* name : {"a", "NAME", "x", "modulus"}) {
        const char* value = FieldTextFind(text.c_str(), name);
        FieldTextGetString(value, out, sizeof(out), "");
        FieldTextGetString(value, nullptr, 0, "");
        FieldTextCopyRaw(value, out, sizeof(out), "");
        FieldTextGetNumber(value, 0);
        FieldTextGetAddress(value, 0);
    }
    char name[32];
    int guard = 0;
    for (const char* p = FieldTextNextName(text.c_str(), name, sizeof(name)); p != nullptr && guard < 10000;
         p = FieldTextNextName(p, name, sizeof(name)), ++guard) {
    }
    const char* p = text.c_str();
    while (FieldTextNextToken(&p, out, sizeof(out), 0) > 0) {
    }
    uint32_t word = 0;
    ParseHexFieldAsWord(&word, 4, text.c_str());
    // Writers on a buffer of the given capacity holding (a prefix of) the text.
    std::string buffer(size_t(capacity) + 16, '\x7e');
    const size_t keep = text.size() < size_t(capacity) ? text.size() : size_t(capacity) - 1;
    std::memcpy(buffer.data(), text.data(), keep);
    buffer[keep] = 0;
    const std::string before(buffer.c_str());
    const std::string value = text.substr(0, text.size() / 2);
    const int r = FieldTextSetString(buffer.data(), capacity, "a", value.c_str());
    if (r < 0 && before != buffer.c_str())
        __builtin_trap();
    if (r >= capacity || std::strlen(buffer.c_str()) >= size_t(capacity))
        __builtin_trap();
    for (size_t k = size_t(capacity); k < buffer.size(); ++k)
        if (buffer[k] != '\x7e')
            __builtin_trap();
    FieldTextSetNumber(buffer.data(), capacity, "NAME", int(size));
    FieldTextSetBinary(buffer.data(), capacity, "x", data, int(size % 40));
    FieldTextDelete(buffer.data(), "a");
    if (std::strlen(buffer.c_str()) >= size_t(capacity))
        __builtin_trap();
    return 0;
}
