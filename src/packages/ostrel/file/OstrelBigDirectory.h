#pragma once
// Directories of BIG-family archives as the platform core reads them. All numbers are big-endian.
//
//   type 1: bytes 0xC0 0xFB; directory size = 16-bit at 2, plus 4; file count 16-bit at 4;
//           entries from 6; 3-byte offsets and sizes
//   type 2: "BIGF", or "Shp" and any fourth byte; size 32-bit at 12; count 32-bit at 8; entries
//           from 16; 4-byte offsets and sizes
//   type 3: "BIG" and another fourth byte d: as type 2 with (d - '0')-byte offsets and sizes of
//           (d - '0') bytes when below 5, else 4 (d must give a width of 1 to 8)
//
// Each entry is { offset, size, zero-terminated name }. The directory may end with an 8-byte tag
// (a letter, three decimal digits giving a version, a 32-bit value); entries stop before it.
//
// Which first bytes name which type is this reader's own; the fields, the tag and the entries are
// read as the core package's archive directories are (zt::core::BigDirectory).
//
// Every call takes the bytes present (`available`): nothing beyond them or beyond the directory
// size is read, an entry that does not end inside both is not an entry, and a directory that
// claims to be smaller than its own fixed part has no type.
#include <cstddef>
#include <cstdint>

// 0 when the bytes are no known directory.
int ostrel_fs_big_type(const void* header, size_t available);
// Bytes from the start of the archive to the end of the directory; 0 for no directory.
uint32_t ostrel_fs_big_header_size(const void* header, size_t available);
// The count the directory states (entries actually readable may be fewer: see big_find).
uint32_t ostrel_fs_big_file_count(const void* header, size_t available);
// The version of the directory's tag, or -1 without one.
int ostrel_fs_big_version(const void* header, size_t available);

// By index (name null) or by name (compared without regard to case): the entry's name in the
// directory, offset and size. False when there is no such entry.
bool ostrel_fs_big_find(const void* header, size_t available, uint32_t index, const char* name,
                        const char** nameOut, uint64_t* offset, uint64_t* size);
// The entry's offset, or -1 when it is missing.
int64_t ostrel_fs_big_offset(const void* header, size_t available, const char* name);
int64_t ostrel_fs_big_offset_by_index(const void* header, size_t available, uint32_t index);
// For an archive held whole in memory (`available` bytes of it): the entry's data, or null when it
// is missing or its bytes are not all present.
const void* ostrel_fs_big_data(const void* archive, size_t available, const char* name, uint64_t* size);
const void* ostrel_fs_big_data_by_index(const void* archive, size_t available, uint32_t index, uint64_t* size);
const char* ostrel_fs_big_name(const void* header, size_t available, uint32_t index);
// Offsets of a comma-separated list of names into offsets[0..capacity-1] (-1 for a missing name);
// returns the number of names in the list.
int ostrel_fs_big_offsets(const void* header, size_t available, const char* names, int64_t* offsets, int capacity);

// Whether every entry the directory states can be read and its data lies inside an archive of
// `archiveSize` bytes, and the directory itself fits the archive.
bool ostrel_fs_big_check(const void* header, size_t available, uint64_t archiveSize);
