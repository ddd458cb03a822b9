#pragma once
// The licence plates every car type shares: "CARS\PLATES\GEOMETRY.BIN" (a solid bundle of the plate
// models) and "CARS\PLATES\TEXTURES.BIN" (a texture pack bundle of their textures). The boot's car
// pack stage queues both as whole-file reads; each file, once in, is checked, handed to the chunk
// loaders (its solids and textures stay resident: the plate part is not streamed with a car's
// part models) and kept until the process ends. A file that is missing or does not hold what it
// should is named and left out; the cars then carry no plates.
#include <cstddef>
#include <cstdint>

constexpr const char* kCarPlateGeometryFile = "CARS\\PLATES\\GEOMETRY.BIN";
constexpr const char* kCarPlateTexturesFile = "CARS\\PLATES\\TEXTURES.BIN";

// Why the bytes of a plate file cannot be loaded, or null when they can: the chunks must tile the
// file, every container's children must tile it (at most 10 levels deep), and the top-level chunks
// are padding (id 0) and at least one chunk of `contentChunk` (the solid bundle 0x80134000 or the
// texture pack bundle 0xb3300000), nothing else.
const char* CarPlateFileFault(const uint8_t* bytes, size_t size, uint32_t contentChunk);

// Queues the reads of both files (once; later calls do nothing).
void QueueCarPlateFiles();
// Reads queued and not come back yet.
int CarPlateFilesPending();
// The files loaded (0, 1 or 2).
int CarPlateFilesLoaded();
