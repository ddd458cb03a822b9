// Car part database chunks on arbitrary bytes: the input is loaded as a car-type chunk, slot
// templates, a part pack or a kept table (its first byte picks which); whatever loads is looked up
// through every naming rule, then unloaded. The demo part pack seed is about 15 kB.
// fuzz max_len: 32768
// fuzz least_cov: 1440
#include "FuzzChunkInput.h"
#include "game/render/cars/CarPartDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20))
        return 0;
    // The input's first byte (its id's low byte in a written chunk) picks the chunk id.
    static const uint32_t ids[] = {kCarTypeChunkId, kCarPartTable9ChunkId, kCarPartPackChunkId, kCarSlotTemplateChunkId};
    const FuzzChunkInput input(ids[data[0] % 4], data, size);
    bChunk* chunk = input.Chunk();
    CarPartDatabase::LoadChunk(chunk);
    volatile uint32_t sink = 0;
    for (const CarTypeRecord& t : CarPartDatabase::CarTypes()) {
        sink = sink + uint32_t(CarPartDatabase::GetCarTypeFromHash(t.key)) + CarPartDatabase::GetCarTypeBaseNameHash(t.key);
        for (int slot = 0; slot < 4; ++slot)
            if (const uint32_t* keys = CarPartDatabase::GetSlotModelKeys(slot, t.key))
                sink = sink + keys[31];
    }
    for (int slot = 0; slot < 116; slot += 5)
        if (const uint32_t* keys = CarPartDatabase::GetSlotModelKeys(slot, 1))
            sink = sink + keys[0];
    for (uint32_t i = 0; i < CarPartDatabase::PartCount() && i < 256; ++i) {
        const CarPart* p = CarPartDatabase::GetPart(i);
        sink = sink + p->GetPartNameHash() + p->GetCarTypeKey() + p->GetSpokeCount();
        for (int lod = 0; lod < 5; ++lod)
            sink = sink + p->GetModelNameHash(lod % 4, lod, lod % 3);
        int walked = 0;
        for (const CarPartAttribute* a = p->FindAttribute(0); a != nullptr && walked < 64; a = p->FindAttribute(0, a), ++walked)
            sink = sink + a->value;
        if (const char* name = p->GetNameString())
            sink = sink + uint32_t(name[0]);
        sink = sink + LiveryNameHash(p->GetCarTypeKey(), p);
    }
    CarPartDatabase::UnloadChunk(chunk);
    CarPartDatabase::Reset();
    return 0;
}
