#pragma once
// The fixed records of a binary packfile: the 64-byte file header and the 48-byte section
// header. Every integer is stored in the byte order of the file's layout rules.
#include <cstddef>
#include <cstdint>

struct hkPackfileHeader {
    enum : int32_t { MAGIC0 = 0x57e0e057, MAGIC1 = 0x10c0c010, FILE_VERSION = 5 };

    int32_t m_magic[2];
    int32_t m_userTag;
    int32_t m_fileVersion;
    uint8_t m_layoutRules[4]; // pointer size, little endian, reuse tail padding, empty base optimisation
    int32_t m_numSections;
    int32_t m_contentsSectionIndex;
    int32_t m_contentsSectionOffset;
    int32_t m_contentsClassNameSectionIndex;
    int32_t m_contentsClassNameSectionOffset;
    char m_contentsVersion[16];
    int32_t m_pad[2];
};
static_assert(sizeof(hkPackfileHeader) == 64);
static_assert(offsetof(hkPackfileHeader, m_layoutRules) == 16 && offsetof(hkPackfileHeader, m_contentsVersion) == 40);

struct hkPackfileSectionHeader {
    char m_sectionTag[19];
    char m_nullByte;
    int32_t m_absoluteDataStart;
    // Section-relative starts of the tables, in file order; each table ends where the next
    // begins, the last at endOffset.
    int32_t m_localFixupsOffset;
    int32_t m_globalFixupsOffset;
    int32_t m_virtualFixupsOffset;
    int32_t m_exportsOffset;
    int32_t m_importsOffset;
    int32_t m_endOffset;
};
static_assert(sizeof(hkPackfileSectionHeader) == 48);
static_assert(offsetof(hkPackfileSectionHeader, m_absoluteDataStart) == 20);

// The version text of data written by this SDK.
constexpr const char* HK_PACKFILE_CONTENTS_VERSION = "Rudar-5.5.0-r1";
