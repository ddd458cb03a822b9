#pragma once
// Look-ups over the records of the hull merge's wrap (its bridge records, each with a left and a
// right end half-edge, the third corner of the triangle that produced it and a key), for wraps
// that follow ties and make hundreds of records a step.
#include <cstdint>

#include "physics/base/container/hkArray.h"

// The records one wrap step has made so far, chained by their two end vertices and third corner
// once the step has made many (ties followed on both sides make hundreds a step): a new record
// is compared only with the earlier records of its chain, in the order they were made, instead
// of with every record of the step. Records with other vertices or corner never repeat it, so
// the comparisons that matter are the same and come in the same order. A chain may hold records
// of other vertices that share its slot; the comparison itself tells them apart.
class StepRecordChains {
public:
    // Below this many records of a step the step's records are compared one by one.
    static constexpr int kFrom = 16;

    static uint32_t hashOf(uint32_t lv, uint32_t rv, uint32_t corner)
    {
        return (lv * 0x9E3779B1u) ^ (rv * 0x85EBCA77u) ^ (corner * 0xC2B2AE3Du);
    }
    // Whether the chains hold the records of the step that starts at record `begin`.
    bool holdsStep(int begin) const { return m_begin == begin; }
    // Chains the records of the step that starts at `begin` made so far (up to end), each hashed
    // by hashAt(i), forgetting those of earlier steps.
    template <class HashAt>
    void build(int begin, int end, HashAt hashAt)
    {
        m_begin = begin;
        int slots = 64;
        while (slots < 4 * (end - m_begin)) {
            slots *= 2;
        }
        rehash(slots, end, hashAt);
    }
    // The first record of the chain for hash h, or -1.
    int first(uint32_t h) const { return m_head[int(h & m_mask)]; }
    // The record after record i in its chain, or -1.
    int next(int i) const { return m_next[i - m_begin]; }
    // Appends record i (the step's next) to its chain; grows the table when it is half full.
    template <class HashAt>
    void add(int i, uint32_t h, HashAt hashAt)
    {
        if (2 * (i + 1 - m_begin) > m_mask + 1) {
            rehash(2 * (m_mask + 1), i, hashAt);
        }
        link(i, h);
    }

private:
    template <class HashAt>
    void rehash(int slots, int end, HashAt hashAt)
    {
        m_mask = slots - 1;
        m_head.setSize(slots);
        m_tail.setSize(slots);
        for (int k = 0; k < slots; ++k) {
            m_head[k] = -1;
        }
        m_next.clear();
        m_count = 0;
        for (int i = m_begin; i < end; ++i) {
            link(i, hashAt(i));
        }
    }
    void link(int i, uint32_t h)
    {
        const int slot = int(h & m_mask);
        if (m_count >= m_next.getSize()) {
            m_next.setSize(m_count + 1);
        }
        m_next[m_count++] = -1;
        if (m_head[slot] < 0) {
            m_head[slot] = i;
        } else {
            m_next[m_tail[slot] - m_begin] = i;
        }
        m_tail[slot] = i;
    }

    int m_begin = -1;
    int m_count = 0;
    int m_mask = 0;
    hkArray<int> m_head;
    hkArray<int> m_tail;
    hkArray<int> m_next;
};

// The set of (left end, right end, third corner) of the records of a wrap's finished steps, kept
// once a wrap has made many records. A record can close the wrap only when an ancestor has its
// two ends and third corner, and every ancestor belongs to a finished step: a record whose three
// values no finished step holds needs no walk back over its ancestors. (The counts per pair of
// ends rule out most walks of an ordinary wrap; where ties are followed on both sides, hundreds
// of records a step share their ends with records of the same step, which are not ancestors.)
class FinishedRecordSet {
public:
    // Kept once the finished steps hold this many records.
    static constexpr int kFrom = 1024;

    static uint64_t keyOf(int left, int right, uint32_t corner)
    {
        return uint64_t(uint16_t(left)) | uint64_t(uint16_t(right)) << 16 | uint64_t(corner) << 32;
    }
    // Adds the key of every record not added yet up to end (the finished steps' records).
    template <class KeyAt>
    void addUpTo(int end, KeyAt keyAt)
    {
        for (; m_added < end; ++m_added) {
            insert(keyAt(m_added));
        }
    }
    bool contains(uint64_t key) const
    {
        for (uint32_t i = slotOf(key);; i = (i + 1) & m_mask) {
            const uint64_t k = m_keys[int(i)];
            if (k == key) {
                return true;
            }
            if (k == kEmpty) {
                return false;
            }
        }
    }

private:
    // No key has all ones in its low 32 bits (half-edge indices are below 65,535).
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    uint32_t slotOf(uint64_t key) const
    {
        const uint64_t h = key * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32) & m_mask;
    }
    void insert(uint64_t key)
    {
        if (2 * (m_count + 1) > m_keys.getSize()) {
            grow();
        }
        for (uint32_t i = slotOf(key);; i = (i + 1) & m_mask) {
            uint64_t& k = m_keys[int(i)];
            if (k == key) {
                return;
            }
            if (k == kEmpty) {
                k = key;
                ++m_count;
                return;
            }
        }
    }
    void grow()
    {
        hkArray<uint64_t> old;
        old.swap(m_keys);
        const int slots = old.getSize() > 0 ? 2 * old.getSize() : 4096;
        m_keys.setSize(slots);
        for (int i = 0; i < slots; ++i) {
            m_keys[i] = kEmpty;
        }
        m_mask = uint32_t(slots - 1);
        m_count = 0;
        for (int i = 0; i < old.getSize(); ++i) {
            if (old[i] != kEmpty) {
                insert(old[i]);
            }
        }
    }

    hkArray<uint64_t> m_keys;
    uint32_t m_mask = 0;
    int m_count = 0;
    int m_added = 0;
};
