// The XML reader on arbitrary text: finding, skipping, sibling walks and content readers never
// read past the terminating NUL and always end.
// fuzz least_cov: 170
#include <string>

#include "packages/net/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    const char* t = text.c_str();
    char out[64];
    for (const char* path : {"root.device.serviceList.service", "%*:Envelope.%*:Body.", ".%*:Body", "a.b"}) {
        const char* e = XmlFind(t, path);
        for (int guard = 0; e != nullptr && guard < 1000; ++guard) {
            XmlContentText(e, out, sizeof(out), "d");
            XmlContentInteger(e, 0);
            XmlContentAddress(e, 0);
            XmlFind(e, ".%*Type");
            e = XmlNextSibling(e);
        }
    }
    for (const char* p = t; p != nullptr && *p != 0;) {
        while (*p != 0 && *p != '<')
            ++p;
        if (*p == 0)
            break;
        const char* next = XmlSkipElement(p);
        if (next != nullptr && next <= p)
            __builtin_trap();
        p = next;
    }
    return 0;
}
