// The disc directory reader on arbitrary bytes: parse, then look every entry up again and form a
// name key from the same bytes.
// fuzz least_cov: 280
#include <cstdlib>
#include <string>

#include "game/core/file/DiscDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscDirectory dir;
    size_t bad = 0;
    if (dir.Parse(data, size, &bad) == DiscDirectory::kOk) {
        if (dir.Count() != size / DiscDirectory::kEntryBytes)
            std::abort();
        for (size_t i = 0; i < dir.Count(); ++i) {
            const DiscDirectory::Entry& e = dir.At(i);
            if (e.archive >= DiscDirectory::kArchiveSlots || (i && dir.At(i - 1).key > e.key))
                std::abort();
            const DiscDirectory::Entry* found = dir.Find(e.key, e.sector);
            if (!found || found->key != e.key)
                std::abort();
        }
    } else if (dir.Count() != 0) {
        std::abort();
    }
    std::string path(reinterpret_cast<const char*>(data), size);
    uint32_t key = 0;
    DiscDirectory::NameKey(path.c_str(), &key);
    return 0;
}
