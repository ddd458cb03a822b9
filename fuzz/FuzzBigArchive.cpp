// Every query of the archive directory reader on arbitrary directories.
// fuzz least_cov: 110
#include "packages/zt/filesys/BigView.h"

using zt::core::BigView;

// Looks entries up by index and again by the name read back, passing one Walk through the
// ascending index lookups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BigView v(data, size);
    v.GetFormat();
    v.GetHeaderSize();
    v.GetVersion();
    const uint32_t count = v.GetEntryCount();
    BigView::Walk walk;
    char name[64];
    // The count comes from the input, so the cap bounds the loop whatever it claims.
    for (uint32_t i = 0; i < count && i < 4096; ++i) {
        uint64_t offset, length;
        if (!v.FindEntry(i, &offset, &length, &walk))
            break;
        v.GetEntryName(i, name, sizeof name);
        v.FindEntry(name);
    }
    uint64_t a, b, c;
    v.FindHashedEntry(0x12345678, &a, &b, &c);
    return 0;
}
