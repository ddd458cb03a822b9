/*
 * Builds a module image in one growing byte vector. Space for the header and the object records is
 * reserved first, and their fields are patched once the offsets they hold are known. While the
 * objects are written, the places that need a fix-up or a binding are collected in lists, which
 * become three tables after the resident part. Places are kept as offsets from the image start,
 * since growth of the vector would invalidate pointers.
 */
#include "formats/ulmt/ModuleImageWriter.h"

#include "formats/soundevents/DreskBlockWriter.h"

namespace nrtools {
namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Stores the low byte first, so the image does not depend on the host's byte order: 0x58 becomes
// 58 00 00 00. The four bytes must already exist, as nothing here grows the vector.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, v);
}

// A name binding held back until its table is written. handleOffset counts from the image start,
// whether the handle lies in an object record or in an instance template.
struct PendingBinding {
    uint32_t handleOffset;
    uint8_t kind;
    std::string name;
    uint16_t blockId;
};

} // namespace

std::vector<uint8_t> WriteModuleImage(const ModuleImageSpec& spec, ModuleImageLayout* layoutOut)
{
    ModuleImageLayout layout;
    std::vector<uint8_t> out(0x58, 0);
    PutU16(out, 0x0A, static_cast<uint32_t>(spec.objects.size()));
    PutU32(out, 0x14, spec.alignment);
    PutU32(out, 0x1C, 0x58);
    // Object records first, then each object's code and template.
    for (const auto& o : spec.objects) {
        layout.recordOffsets.push_back(static_cast<uint32_t>(out.size()));
        // Reserving every record before any code keeps them contiguous, although their sizes
        // differ with the slot counts. A single object without slots takes 0x58 up to 0x94.
        out.resize(out.size() + 0x3C + 4 * (o.soundSlots.size() + o.eventSlots.size()), 0);
    }
    std::vector<uint32_t> callFixups, addressFixups;
    std::vector<PendingBinding> bindings;
    for (size_t i = 0; i < spec.objects.size(); ++i) {
        const auto& o = spec.objects[i];
        const uint32_t code = static_cast<uint32_t>(out.size());
        AppendU32(out, o.codeId);
        for (uint32_t s : o.services) {
            // Noted before the append, so the table entry points at the operand itself.
            callFixups.push_back(static_cast<uint32_t>(out.size()));
            AppendU32(out, s);
        }
        // With code at 0x94 and one service, the operand ends at 0x9C and the template starts at
        // 0xA0.
        while (out.size() % 16)
            out.push_back(0);
        const uint32_t tmpl = static_cast<uint32_t>(out.size());
        out.insert(out.end(), o.instanceTemplate.begin(), o.instanceTemplate.end());
        layout.codeOffsets.push_back(code);
        layout.templateOffsets.push_back(tmpl);
        const uint32_t r = layout.recordOffsets[i];
        PutU16(out, r + 0x1E, o.instanceLimit);
        PutU16(out, r + 0x20, o.parameterBlocks);
        PutU16(out, r + 0x22, o.messageBlocks);
        // Both slot counts get one byte each while the record was sized from the full counts, so a
        // list may hold at most 255 entries.
        out[r + 0x24] = static_cast<uint8_t>(o.soundSlots.size());
        out[r + 0x25] = o.stopBlock ? 1 : 0;
        out[r + 0x26] = o.notifyBlock ? 1 : 0;
        out[r + 0x27] = static_cast<uint8_t>(o.eventSlots.size());
        PutU32(out, r + 0x28, code);
        PutU32(out, r + 0x2C, tmpl);
        PutU32(out, r + 0x30, static_cast<uint32_t>(o.instanceTemplate.size()));
        PutU32(out, r + 0x34, o.controlOffset);
        size_t at = r + 0x3C;
        // Advances the position but writes at its former value; the event slots then continue
        // where the sound slots end.
        for (uint32_t s : o.soundSlots)
            PutU32(out, (at += 4) - 4, s);
        for (uint32_t s : o.eventSlots)
            PutU32(out, (at += 4) - 4, s);
        // The handle of the followed event lies in the object's record, not in its template.
        if (!o.event.empty())
            bindings.push_back({r + 0x04, 1, o.event, o.eventBlockId});
        for (const auto& b : o.bindings)
            bindings.push_back({tmpl + b.offsetInInstance, b.kind, b.name, b.blockId});
        for (uint32_t f : o.addressFixups)
            addressFixups.push_back(tmpl + f);
    }
    layout.residentSize = static_cast<uint32_t>(out.size());
    PutU32(out, 0x18, layout.residentSize);

    layout.callFixupTable = static_cast<uint32_t>(out.size());
    AppendU32(out, static_cast<uint32_t>(callFixups.size()));
    for (uint32_t f : callFixups)
        AppendU32(out, f);
    layout.addressFixupTable = static_cast<uint32_t>(out.size());
    AppendU32(out, static_cast<uint32_t>(addressFixups.size()));
    for (uint32_t f : addressFixups)
        AppendU32(out, f);
    layout.bindingTable = static_cast<uint32_t>(out.size());
    AppendU32(out, static_cast<uint32_t>(bindings.size()));
    const size_t records = out.size();
    // The fixed 12-byte entries are reserved together so that the keys, whose length varies with
    // the name, can follow them. The last three bytes of an entry stay zero.
    out.resize(out.size() + 12 * bindings.size(), 0);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const auto& b = bindings[i];
        const uint32_t key = static_cast<uint32_t>(out.size());
        out.resize(out.size() + 4);
        PutU16(out, key, b.blockId);
        PutU16(out, key + 2, DreskNameHash(b.name));
        out.insert(out.end(), b.name.begin(), b.name.end());
        out.push_back(0);
        PutU32(out, records + 12 * i, b.handleOffset);
        PutU32(out, records + 12 * i + 4, key);
        out[records + 12 * i + 8] = b.kind;
    }
    PutU32(out, 0x30, layout.callFixupTable);
    PutU32(out, 0x34, layout.addressFixupTable);
    PutU32(out, 0x38, layout.bindingTable);
    // Without a bank, the header's bank offset and size stay zero and no padding is added.
    if (!spec.bank.empty()) {
        while (out.size() % 16)
            out.push_back(0);
        layout.bankOffset = static_cast<uint32_t>(out.size());
        PutU32(out, 0x20, layout.bankOffset);
        PutU32(out, 0x24, static_cast<uint32_t>(spec.bank.size()));
        out.insert(out.end(), spec.bank.begin(), spec.bank.end());
    }
    if (layoutOut)
        *layoutOut = layout;
    return out;
}

} // namespace nrtools
