#pragma once
// Rewrites a binary packfile of the current file version the way the older file versions stored
// the same objects, so the reader's handling of those versions is tested on files made here:
//  - before version 5 class records use the older layout (the record without custom attributes,
//    flags and described version, with a has-vtable byte; 20-byte members and 12-byte enums
//    under 4-byte pointers);
//  - before version 4 sections carry no export or import tables (the import-table word ends the
//    section; the other two words are left as junk) and the class records are listed by a
//    "__classindex__" section instead of being named as objects;
//  - before version 3 the header names the top-level class by its class record;
//  - versions 1 and 2 may leave the version text unset (first byte 0xFF).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"

namespace physics_test {

struct OldPackfileOptions {
    int fileVersion = 4;
    bool unsetContentsVersion = false;
    bool listRecords = true; // before version 4: the class index lists the records
};

class OldPackfileRewriter {
public:
    explicit OldPackfileRewriter(std::vector<char>& f)
        : m_f(f), m_swap(f[17] == 0), m_pointer(uint8_t(f[16])),
          m_writer(hkStructureLayout::LayoutRules{uint8_t(f[16]), uint8_t(f[17]), uint8_t(f[18]), uint8_t(f[19])})
    {
    }

    // False when the file holds what the older versions could not store (export or import
    // tables) or is not laid out as expected.
    bool rewrite(const OldPackfileOptions& o)
    {
        const int n = get(20);
        std::vector<Record> records;
        for (int s = 0; s < n; ++s) {
            for (int64_t e = table(s, 2); e + 12 <= table(s, 3); e += 12) {
                const int from = get(start(s) + e);
                if (from == -1 || std::strcmp(text(get(start(s) + e + 4), get(start(s) + e + 8)), "hkClass") != 0) {
                    continue;
                }
                records.push_back({s, from, e});
            }
        }
        const hkClass* cur = m_writer.convertClass(hkClassClass);
        const hkClass* old = m_writer.convertClass(hkClass_36AClass);
        const hkClass* curMember = m_writer.convertClass(hkClassMemberClass);
        const hkClass* oldMember = m_writer.convertClass(hkClassMember_20Class);
        const hkClass* curEnum = m_writer.convertClass(hkClassEnumClass);
        const hkClass* oldEnum = m_writer.convertClass(hkClassEnum_12Class);
        if (!isPrefix(*old, *cur) || !isPrefix(*oldMember, *curMember) || !isPrefix(*oldEnum, *curEnum)) {
            return false;
        }
        const int hasVtableAt = old->getMemberByName("hasVtable")->m_offset;
        for (const Record& r : records) {
            const int64_t at = start(r.section) + r.from;
            const char* name = pointedText(r.section, r.from + cur->getMemberByName("name")->m_offset);
            const hkClass* running =
                name ? hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(name) : nullptr;
            m_f[size_t(at + hasVtableAt)] = char(running && running->hasVtable() ? 1 : 0);
            std::memset(m_f.data() + at + hasVtableAt + 1, 0, size_t(cur->getObjectSize() - hasVtableAt - 1));
            dropSources(r.section, r.from + old->getObjectSize(), r.from + cur->getObjectSize());
            restride(r.section, r.from + cur->getMemberByName("declaredMembers")->m_offset, curMember->getObjectSize(),
                     oldMember->getObjectSize());
            restride(r.section, r.from + cur->getMemberByName("declaredEnums")->m_offset, curEnum->getObjectSize(),
                     oldEnum->getObjectSize());
        }
        if (o.fileVersion < 3 && get(32) >= 0 && get(36) >= 0) {
            const std::string top = text(get(32), get(36));
            for (const Record& r : records) {
                const char* name = pointedText(r.section, r.from + cur->getMemberByName("name")->m_offset);
                if (name && top == name) {
                    set(32, r.section);
                    set(36, r.from);
                }
            }
        }
        if (o.fileVersion < 4) {
            for (int s = 0; s < n; ++s) {
                if (table(s, 3) != table(s, 4) || table(s, 4) != table(s, 5)) {
                    return false;
                }
            }
            for (const Record& r : records) {
                set(start(r.section) + r.entry, -1); // listed by the index instead
            }
            std::vector<int32_t> index;
            if (o.listRecords) {
                for (const Record& r : records) {
                    index.insert(index.end(), {r.section, r.from});
                }
            }
            index.insert(index.end(), {-1, 0});
            addSection("__classindex__", index);
            for (int s = 0; s < get(20); ++s) {
                set(64 + 48 * s + 20 + 4 * 4, -1); // the export-table word: junk
                set(64 + 48 * s + 20 + 4 * 6, -1); // the end word: junk
            }
        }
        if (o.unsetContentsVersion) {
            std::memset(m_f.data() + 40, 0xFF, 16);
        }
        set(12, o.fileVersion);
        return true;
    }

private:
    struct Record {
        int section;
        int from;
        int64_t entry; // its virtual fixup, section-relative
    };

    int32_t get(int64_t at) const
    {
        uint32_t v;
        std::memcpy(&v, m_f.data() + at, 4);
        return int32_t(m_swap ? __builtin_bswap32(v) : v);
    }
    void set(int64_t at, int32_t v)
    {
        uint32_t u = m_swap ? __builtin_bswap32(uint32_t(v)) : uint32_t(v);
        std::memcpy(m_f.data() + at, &u, 4);
    }
    int start(int s) const { return get(64 + 48 * s + 20); }
    int table(int s, int k) const { return get(64 + 48 * s + 24 + 4 * k); }
    const char* text(int s, int offset) const { return m_f.data() + start(s) + offset; }

    // The text a pointer slot's local fixup leads to; null without one.
    const char* pointedText(int s, int slot) const
    {
        for (int64_t e = table(s, 0); e + 8 <= table(s, 1); e += 8) {
            if (get(start(s) + e) == slot) {
                return text(s, get(start(s) + e + 4));
            }
        }
        return nullptr;
    }

    // Every member of the older record sits where the current record keeps its namesake (the
    // has-vtable byte, last, sits where the current record keeps padding or its unstored
    // defaults).
    static bool isPrefix(const hkClass& old, const hkClass& cur)
    {
        for (int i = 0; i < old.getNumMembers(); ++i) {
            const hkClassMember& m = old.getMember(i);
            if (std::strcmp(m.m_name, "hasVtable") == 0) {
                continue;
            }
            const hkClassMember* c = cur.getMemberByName(m.m_name);
            if (!c || c->m_offset != m.m_offset) {
                return false;
            }
        }
        return old.getObjectSize() <= cur.getObjectSize();
    }

    // Local and global fixups whose source lies in [from, to) of the section are dropped.
    void dropSources(int s, int from, int to)
    {
        for (int k = 0; k < 2; ++k) {
            const int step = k == 0 ? 8 : 12;
            for (int64_t e = table(s, k); e + step <= table(s, k + 1); e += step) {
                const int source = get(start(s) + e);
                if (source != -1 && source >= from && source < to) {
                    set(start(s) + e, -1);
                }
            }
        }
    }

    // The array whose slot is at slot, of elements curSize bytes apart, packed curSize ->
    // oldSize bytes apart (each older element is the current one's first bytes); fixups inside
    // move with their elements, those of the dropped tails are dropped.
    void restride(int s, int slot, int curSize, int oldSize)
    {
        int target = -1;
        for (int64_t e = table(s, 0); e + 8 <= table(s, 1); e += 8) {
            if (get(start(s) + e) == slot) {
                target = get(start(s) + e + 4);
            }
        }
        const int count = get(start(s) + slot + m_pointer);
        if (target < 0 || count <= 0) {
            return;
        }
        for (int k = 0; k < 2; ++k) {
            const int step = k == 0 ? 8 : 12;
            for (int64_t e = table(s, k); e + step <= table(s, k + 1); e += step) {
                const int source = get(start(s) + e);
                if (source == -1 || source < target || source >= target + count * curSize) {
                    continue;
                }
                const int element = (source - target) / curSize;
                const int inside = (source - target) % curSize;
                set(start(s) + e, inside < oldSize ? target + element * oldSize + inside : -1);
            }
        }
        char* base = m_f.data() + start(s) + target;
        for (int k = 0; k < count; ++k) {
            std::memmove(base + k * oldSize, base + k * curSize, size_t(oldSize));
        }
        std::memset(base + count * oldSize, 0, size_t(count * (curSize - oldSize)));
    }

    // A section of 32-bit words with no fixups, after the others; every section moves 48 bytes on
    // for the new header.
    void addSection(const char* tag, const std::vector<int32_t>& words)
    {
        const int n = get(20);
        const int64_t headersEnd = 64 + 48 * int64_t(n);
        m_f.insert(m_f.begin() + headersEnd, 48, char(0));
        for (int s = 0; s < n; ++s) {
            set(64 + 48 * s + 20, start(s) + 48);
        }
        while (m_f.size() % 16 != 0) {
            m_f.push_back(char(0xFF));
        }
        const int at = int(m_f.size());
        const int bytes = int(words.size()) * 4;
        m_f.resize(m_f.size() + size_t((bytes + 15) & ~15), char(0xFF));
        for (size_t i = 0; i < words.size(); ++i) {
            set(at + int64_t(4 * i), words[i]);
        }
        char* h = m_f.data() + headersEnd;
        std::strncpy(h, tag, 19);
        set(headersEnd + 20, at);
        const int size = (bytes + 15) & ~15;
        for (int k = 0; k < 6; ++k) {
            set(headersEnd + 24 + 4 * k, size);
        }
        set(20, n + 1);
    }

    std::vector<char>& m_f;
    bool m_swap;
    int m_pointer;
    hkPlatformObjectWriter m_writer;
};

inline bool writeOldPackfile(std::vector<char>& f, const OldPackfileOptions& o)
{
    return OldPackfileRewriter(f).rewrite(o);
}

} // namespace physics_test
