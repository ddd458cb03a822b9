// The damage memory image reader on arbitrary bytes: the header is checked, the raw blocks are
// copied within bounds and every pointer word that is accepted names a record inside the data
// block; then the whole image is read into a damage system, which either refuses it or holds
// records whose links and indices stay inside it (one tick of the system runs over them). It starts
// from the demo car's image (about 27.5 kB), so its inputs may be twice that long.
// fuzz max_len: 65536
// fuzz least_cov: 3210
#include <cstdint>
#include <vector>

#include "game/damage/DamageImage.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/MemImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    MemImageLoadObj reader;
    if (!reader.Open(bytes.data(), bytes.size()))
        return 0;
    std::vector<uint8_t> a(kDamageImageBlockA), b(kDamageImageBlockB);
    if (!reader.Transfer(a.data(), a.size()) || !reader.Transfer(b.data(), b.size()))
        return 0;
    reader.BeginDataBlock();
    if (!reader.Skipped())
        return 0;
    reader.BeginPointers();
    static const std::size_t kSizes[] = {4, 20, 72, 96, 176, 264, 512, 1056};
    unsigned sum = 0;
    for (std::size_t i = 0;; ++i) {
        bool present = false;
        uint32_t offset = 0;
        const std::size_t recordSize = kSizes[i % 8];
        if (!reader.ReadPointer(recordSize, present, offset))
            break;
        if (present)
            sum += reader.DataAt(offset)[0] + reader.DataAt(offset)[recordSize - 1];
    }

    AttachSystemInPhysics system(nullptr);
    if (LoadDamageImage(system, bytes.data(), bytes.size())) {
        const bMatrix4 body = IdentityMatrix();
        system.Update(body, 1.0f / 60.0f, false);
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
