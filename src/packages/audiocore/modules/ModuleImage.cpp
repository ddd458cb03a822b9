/*
 * Checks an audio module image and turns it into an ImageLayout of plain offsets. ReadModuleImage
 * takes the header first, then the three fix-up and binding tables, then the chain of object
 * records, where ReadObject hands back the offset of the next record. Sizes are checked before the
 * bytes they cover are read, in 64-bit arithmetic. The first failed check stores its message
 * through the shared Reader and ends the read, and the caller's layout is written only after the
 * last object has passed.
 */
#include "packages/audiocore/modules/ModuleImage.h"

#include <cstring>

namespace Ulmt {
namespace {

// True when [offset, offset + length) lies inside [0, limit), without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t limit)
{
    // Subtracts rather than adds, so a huge length cannot wrap. Offset 0x50 with length 0x10 and
    // limit 0x58 fails because 0x10 is more than the 8 bytes left; a zero length at the limit
    // itself passes.
    return offset <= limit && length <= limit - offset;
}

// Shared by the checks so that a failing one can store its message and return false in a single
// statement.
struct Reader {
    const uint8_t* image;
    size_t size;
    const char** error;
    bool Fail(const char* what)
    {
        *error = what;
        return false;
    }
};

// A table is a u32 count followed by its records. The product is 64-bit because 0x40000000 records
// of 4 bytes would come to 0 in 32 bits. No message is set here: the caller knows which table it
// asked for.
bool ReadTable(Reader& r, uint32_t at, uint32_t recordSize, uint32_t* count)
{
    if (!Inside(at, 4, r.size))
        return false;
    *count = ReadU32(r.image + at);
    return Inside(at + 4ull, static_cast<uint64_t>(*count) * recordSize, r.size);
}

bool ReadObject(Reader& r, const ImageLayout& image, uint32_t at, bool (*knownCode)(uint32_t), ObjectLayout* o,
                uint32_t* next)
{
    const uint32_t R = image.residentSize;
    // The fixed 0x3C bytes must fit before the slot counts inside them are read; the record is
    // then checked again at its full size. Two sound slots and one event slot give 0x3C + 12 =
    // 0x48 bytes.
    if (!Inside(at, 0x3C, R))
        return r.Fail("object record outside the resident part");
    const uint8_t* rec = r.image + at;
    const uint8_t soundSlots = rec[0x24], eventSlots = rec[0x27];
    const uint64_t recordSize = 0x3C + 4ull * (soundSlots + eventSlots);
    if (!Inside(at, recordSize, R))
        return r.Fail("object record slots outside the resident part");
    o->recordOffset = at;
    o->instanceLimit = ReadU16(rec + 0x1E);
    o->parameterBlocks = ReadU16(rec + 0x20);
    o->messageBlocks = ReadU16(rec + 0x22);
    o->hasStop = rec[0x25] == 1;
    o->hasNotify = rec[0x26] == 1;
    if (rec[0x25] > 1 || rec[0x26] > 1)
        return r.Fail("object stop or notify flag not 0 or 1");
    o->tickOffset = ReadU32(rec + 0x28);
    o->templateOffset = ReadU32(rec + 0x2C);
    o->instanceSize = ReadU32(rec + 0x30);
    o->controlOffset = ReadU32(rec + 0x34);
    // The code range needs at least 4 bytes, and with the template inside the resident part this
    // also makes the code id below readable.
    if (o->tickOffset + 4ull > o->templateOffset || o->templateOffset > R)
        return r.Fail("object code range empty or outside the resident part");
    o->codeId = ReadU32(r.image + o->tickOffset);
    if (!knownCode(o->codeId))
        return r.Fail("object code id names no built-in module implementation");
    const uint32_t size = o->instanceSize;
    if (size < kInstanceBlocksStart || !Inside(o->templateOffset, size, R))
        return r.Fail("instance template outside the resident part");
    if (!Inside(o->controlOffset, kControlBlockSize, size))
        return r.Fail("control block outside the instance");
    const uint8_t* tmpl = r.image + o->templateOffset;
    uint64_t pos = kInstanceBlocksStart;
    o->stopBlock = 0;
    if (o->hasStop) {
        // The 20 bytes are not compared with the size yet. The position only grows, so the checks
        // further down catch a stop block that does not fit.
        o->stopBlock = static_cast<uint32_t>(pos);
        pos += 20;
    }
    o->parameterBlockOffsets.clear();
    for (uint32_t i = 0; i < o->parameterBlocks; ++i, pos += 28) {
        if (pos + 28 > size)
            return r.Fail("instance blocks past the instance size");
        o->parameterBlockOffsets.push_back(static_cast<uint32_t>(pos));
    }
    o->notifyBlock = 0;
    o->notifyCount = 0;
    if (o->hasNotify) {
        // The block's fixed 20 bytes must fit before its value count at 0x10 is read. The values
        // behind it are covered by the next block's check or the final one.
        if (pos + 20 > size)
            return r.Fail("instance blocks past the instance size");
        o->notifyBlock = static_cast<uint32_t>(pos);
        o->notifyCount = tmpl[pos + 0x10];
        pos += 20 + 4ull * o->notifyCount;
    }
    o->messageBlockOffsets.clear();
    o->messageCounts.clear();
    for (uint32_t i = 0; i < o->messageBlocks; ++i) {
        if (pos + 28 > size)
            return r.Fail("instance blocks past the instance size");
        const uint8_t n = tmpl[pos + 0x18];
        o->messageBlockOffsets.push_back(static_cast<uint32_t>(pos));
        o->messageCounts.push_back(n);
        pos += 28 + 4ull * n;
    }
    // Ending exactly at the size is allowed. A 96-byte instance holds a stop block (24 to 44), one
    // parameter block (to 72) and a notify block with one value (to 96).
    if (pos > size)
        return r.Fail("instance blocks past the instance size");
    const uint8_t* slots = rec + 0x3C;
    o->soundSlots.clear();
    o->eventSlots.clear();
    for (uint32_t i = 0; i < soundSlots; ++i) {
        const uint32_t s = ReadU32(slots + 4 * i);
        if (!Inside(s, kSoundSlotMinSize, size))
            return r.Fail("sound slot outside the instance");
        o->soundSlots.push_back(s);
    }
    for (uint32_t i = 0; i < eventSlots; ++i) {
        // Event slot offsets follow the sound slot offsets in the same array.
        const uint32_t s = ReadU32(slots + 4 * (soundSlots + i));
        if (!Inside(s, 0x10, size))
            return r.Fail("event slot outside the instance");
        const uint8_t hasRanges = tmpl[s + 0x0C], n = tmpl[s + 0x0D];
        // With n = 3 the slot takes 16 + 24 + 8 + 12 = 60 bytes with ranges and 36 without.
        const uint64_t slotSize = 0x10 + (hasRanges ? 8ull * n : 0) + 8 + 4ull * n;
        if (!Inside(s, slotSize, size))
            return r.Fail("event slot values outside the instance");
        o->eventSlots.push_back(s);
    }
    *next = static_cast<uint32_t>(at + recordSize);
    return true;
}

} // namespace

bool ReadModuleImage(const uint8_t* image, size_t size, bool (*knownCode)(uint32_t), ImageLayout* out,
                     const char** error)
{
    Reader r{image, size, error};
    if (!image || size < kHeaderSize)
        return r.Fail("image shorter than its header");
    ImageLayout l;
    l.alignment = ReadU32(image + 0x14);
    if (l.alignment == 0)
        l.alignment = 1;
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32 and
    // is refused.
    if ((l.alignment & (l.alignment - 1)) != 0 || l.alignment > 4096)
        return r.Fail("alignment not a power of two up to 4096");
    l.residentSize = ReadU32(image + 0x18);
    if (l.residentSize < kHeaderSize || l.residentSize > size)
        return r.Fail("resident size outside the image");
    l.bankOffset = ReadU32(image + 0x20);
    l.bankSize = ReadU32(image + 0x24);
    if (l.bankOffset != 0 && (!Inside(l.bankOffset, l.bankSize, size) || l.bankSize < 12))
        return r.Fail("bank part outside the image");
    if (l.bankOffset == 0)
        l.bankSize = 0;
    // LoadModule adds these two sizes in 32 bits and relies on this limit.
    if (static_cast<uint64_t>(l.residentSize) + l.bankSize > 0xFFFFFFFFull)
        return r.Fail("placed size too large");

    uint32_t count = 0;
    const uint32_t calls = ReadU32(image + 0x30);
    if (!ReadTable(r, calls, 4, &count))
        return r.Fail("call fix-up table outside the image");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(image + calls + 4 + 4 * i);
        if (!Inside(at, 4, l.residentSize))
            return r.Fail("call fix-up outside the resident part");
        // The word to be fixed up holds a service index, which must be below kServiceCount. Only
        // its position is kept.
        if (ReadU32(image + at) >= kServiceCount)
            return r.Fail("call fix-up names no service");
        l.callFixups.push_back(at);
    }
    const uint32_t addresses = ReadU32(image + 0x34);
    if (!ReadTable(r, addresses, 4, &count))
        return r.Fail("address fix-up table outside the image");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(image + addresses + 4 + 4 * i);
        if (!Inside(at, 4, l.residentSize))
            return r.Fail("address fix-up outside the resident part");
        if (ReadU32(image + at) >= l.residentSize)
            return r.Fail("address fix-up value outside the resident part");
        l.addressFixups.push_back(at);
    }
    const uint32_t bindings = ReadU32(image + 0x38);
    if (!ReadTable(r, bindings, 12, &count))
        return r.Fail("binding table outside the image");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = image + bindings + 4 + 12 * i;
        BindingRecord b{ReadU32(rec), ReadU32(rec + 4), rec[8]};
        if (!Inside(b.handleOffset, 8, l.residentSize))
            return r.Fail("bound handle outside the resident part");
        // A key is two u16 values and a zero-terminated string. The terminator must lie inside the
        // image because LoadModule passes the string on as a C string.
        if (!Inside(b.keyOffset, 5, size) || !std::memchr(image + b.keyOffset + 4, 0, size - b.keyOffset - 4))
            return r.Fail("item key outside the image");
        l.bindings.push_back(b);
    }

    const uint16_t objects = ReadU16(image + 0x0A);
    uint32_t at = ReadU32(image + 0x1C);
    for (uint16_t i = 0; i < objects; ++i) {
        ObjectLayout o;
        // `at` goes in by value and is also the output, so each success moves it to the record
        // that follows.
        if (!ReadObject(r, l, at, knownCode, &o, &at))
            return false;
        l.objects.push_back(std::move(o));
    }
    *out = std::move(l);
    return true;
}

} // namespace Ulmt
