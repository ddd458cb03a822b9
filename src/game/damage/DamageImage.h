#pragma once
// A car's damage system restored in one step from its prebuilt memory image,
// "CARS\Damage\<car>.damage" (see MemImage.h for the chunk and its header). The image is written
// and read by one walk over the system, `TransferDamageSystem`: raw state blocks A (992 bytes) and
// B (1692 bytes), then the data block of records, then the pointer words in a fixed order. In
// memory the system keeps native records; each record is turned into its 32-bit image layout
// field by field and back, so the file format never depends on the build's structure layouts.
//
// Record sizes in the data block, with the offsets of their pointer slots (pointer slots hold 0;
// the pointer words restore them):
//   part 512: 192 and 208 (vector-list headers: items, count, capacity, flags), 224 lattice,
//     368/369/370 count bytes (children, attachments, third list: always 0), 448 attachment list,
//     452 child list, 456 third list, 460 parent, 476 twin, 480 (unused, none), 484 skin,
//     488 zone-slot list header (count at 492), 504 fragment (written 0)
//   attachment 1056: 720 held part, 816 anchor part, 976 (unused, none), 980/984 BreakAfter
//     targets, 988 LinkDamageLevel target, 992/996/1000 DamageTarget targets
//   lattice 264: counts of particles, edges and faces at 0, 4, 8; arrays at 232 (particles),
//     236 (rest particles), 240 (edges), 244 (rest edges), 252 (faces), 256 (rest faces)
//   zone record 96: key at 0, point array at 4, point count at 8
//   skin 96: face count at 0; arrays at 56 (faces), 72 (rest inverses), 76 (face matrices),
//     80 (face damage)
//   slot entry 20: slot key, part key, extra model key, extra value, settings entry at 16
//   settings entry 332: name (128 bytes, NUL-padded), then the 51 settings words
//   socket 288: part index at 276, socket part index at 280
//   carried entry 72, body bounds 24, geometry holder 176 (two empty lists), query object 20
// Every other field of a record is placed by `RecordCodec` (DamageImage.cpp): fields in the order
// the record's field list names them, each at the next offset aligned to its size that overlaps
// no pointer slot or count. That field list is the one definition of the layout.
//
// The query object's first two words are our own: the data-block offset + 1 of the slot entries'
// car-slot ids (4 bytes each) and of the sockets' limit records (288 bytes each), 0 when there
// are none. They are checked like pointer words.
#include "game/damage/MemImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AttachSystemInPhysics;
struct bFile;

constexpr std::size_t kImagePartSize = 512;
constexpr std::size_t kImageAttachmentSize = 1056;
constexpr std::size_t kImageLatticeSize = 264;
constexpr std::size_t kImageSkinSize = 96;
constexpr std::size_t kImageZoneSize = 96;
constexpr std::size_t kImageSlotEntrySize = 20;
constexpr std::size_t kImageSettingsEntrySize = 332;
constexpr std::size_t kImageSocketSize = 288;
constexpr std::size_t kImageCarriedSize = 72;
constexpr std::size_t kImageBoundsSize = 24;
constexpr std::size_t kImageHolderSize = 176;
constexpr std::size_t kImageQuerySize = 20;

// The walk that defines the image. With a writer it emits the system (false when a record does not
// fit its image size, e.g. a part with more than 255 children); with a reader (`MemImageLoadObj`)
// it reads the image and rebuilds the system's parts, attachments, lattices, zones, skins and
// socket table, refusing (false, system left unloaded and empty) an image whose counts, pointer
// words or cross references do not hold together.
bool TransferDamageSystem(AttachSystemInPhysics& system, MemImageInterface& serializer);

// Reads an image held in memory into the system and finishes loading it: bounds from the vehicle,
// free and carried lists empty, fragments and latches cleared, car-slot ids assigned, the slot
// cache and snapshot requests dropped, deferred callbacks run. False (system unloaded) for a
// malformed image; nothing happens while damage is switched off.
bool LoadDamageImage(AttachSystemInPhysics& system, const uint8_t* data, std::size_t size);

// Where a car's damage system comes from: its prebuilt image (the built-in setting) or, switched
// to the source, its damage geometry and socket defaults built on the spot.
void SetDamageLoadFromSource(bool fromSource);
bool DamageLoadsFromSource();

// The queued read of a system's image file: the file and the buffer it arrives in. The buffer is
// let go once the image has been read into native records.
struct DamageImageRead {
    bFile* file = nullptr; // closed when the system goes away
    std::vector<uint8_t> data;
    bool arrived = false;
    bool cancelled = false;
};

// Opens the image file and queues its read through the file layer; the completion
// (`OnDamageImageArrived`) runs on the thread that services reads. False, nothing queued, when the
// file cannot be opened or is empty.
bool QueueDamageImageRead(AttachSystemInPhysics& system, const char* path);
// The completion of that read: the image is loaded into the system (see LoadDamageImage) and its
// buffer let go, whatever the result. A read whose system is going away is dropped.
void OnDamageImageArrived(void* system);
// When a system goes away: a read still in flight is waited for and dropped, and the file closed.
void CancelDamageImageRead(AttachSystemInPhysics& system);
