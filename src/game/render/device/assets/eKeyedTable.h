#pragma once
// The keyed record tables (chunk 0x3bd00: 32-byte records with their key, a name hash, at offset
// 20; up to 4 tables loaded at once) and the bisection routines of the render-asset indexes.
#include <cstddef>
#include <cstdint>

class bChunk;

constexpr uint32_t kKeyedRecordChunkId = 0x3bd00;
constexpr int kKeyedTables = 4;
constexpr size_t kKeyedRecordSize = 32;
constexpr size_t kKeyedRecordKeyOffset = 20;

// table >= 1 searches that table only, <= 0 all tables in load order. A miss gives the first
// record of the first table, or null when no table is loaded.
const uint8_t* eFindKeyedRecord(uint32_t key, int table);
int eKeyedRecordChunkLoader(bChunk* chunk);
int eKeyedRecordChunkUnloader(bChunk* chunk);
int eKeyedTableCount();
int eKeyedTableRecordCount(int table); // table 1..4

// Bisection on the u32 at `keyOffset` of `count` records of `stride` bytes (unsigned order): the
// first record of the key, or null; with insert, the place the key would go (the first greater
// record, or the end). Null records, count <= 0 or a stride below keyOffset + 4 give null (with
// insert and count 0: the start).
const uint8_t* eBinarySearch(uint32_t key, const uint8_t* records, int count, size_t keyOffset, size_t stride,
                             bool insert);
// The same on a byte key, without insert.
const uint8_t* eBinarySearchByte(uint8_t key, const uint8_t* records, int count, size_t keyOffset, size_t stride);
