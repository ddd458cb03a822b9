#pragma once
// Decodes a binary packfile written for another platform layout (4-byte pointers, the other byte
// order) or by an older file version into a packfile image of the running layout: every object of the file is read through
// its class record laid out for the file's rules and written anew as a running-layout object,
// with what its pointers, strings and arrays reach; the image's fixups point at the new objects.
// The file itself is never patched. The image then loads in place like any running-layout file,
// through every check the reader makes.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/system/hkBaseTypes.h"

namespace hkPackfileDecoder {

// The layout rules of the file's header; false when the bytes cannot be a packfile header.
bool readLayoutRules(const void* file, int size, hkStructureLayout::LayoutRules& rules);

// True for a packfile header whose file is decoded rather than loaded in place: another
// platform layout, or a file version before the current one (older class records, no export or
// import tables).
bool needsDecoding(const void* file, int size);

// True for rules this decoder reads: 4- or 8-byte pointers, either byte order, flags 0 or 1.
bool rulesSupported(const hkStructureLayout::LayoutRules& rules);

// Decodes the whole file (size bytes) into image (a complete running-layout packfile). Objects
// of classes the running program does not know are dropped (pointers to them become null).
// Class records of files before version 5 (the older record layout, listed by a class index
// before version 4) become current records in a "__types__" section added after the file's own.
// HK_FAILURE with a reported reason for a file whose header, sections, fixups or members do not
// fit its bytes, or which holds members this decoder does not read.
hkResult decode(const void* file, int size, hkArray<char>& image);

} // namespace hkPackfileDecoder
