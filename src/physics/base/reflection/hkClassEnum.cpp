/*
 * Looks up enum items and attributes from the front of their lists, so the first match wins, and
 * reduces an enum record to signature bytes. getSignature runs the stream overload, which runs the
 * archive one, so checksum and written bytes come from a single routine.
 */
#include "physics/base/reflection/hkClassEnum.h"

#include "physics/base/stream/hkArchive.h"
#include "physics/base/stream/hkCrc32StreamWriter.h"
#include "physics/base/string/hkString.h"

const hkVariant* hkCustomAttributes::getAttribute(const char* name) const
{
    for (int i = 0; i < m_numAttributes; ++i) {
        if (hkStringCompare(m_attributes[i].m_name, name) == 0) {
            return &m_attributes[i].m_value;
        }
    }
    return nullptr;
}

hkResult hkClassEnum::getNameOfValue(int value, const char** nameOut) const
{
    for (int i = 0; i < m_numItems; ++i) {
        if (m_items[i].m_value == value) {
            *nameOut = m_items[i].m_name;
            return HK_SUCCESS;
        }
    }
    return HK_FAILURE;
}

hkResult hkClassEnum::getValueOfName(const char* name, int* valueOut) const
{
    for (int i = 0; i < m_numItems; ++i) {
        if (hkStringCompareNoCase(m_items[i].m_name, name) == 0) {
            *valueOut = m_items[i].m_value;
            return HK_SUCCESS;
        }
    }
    return HK_FAILURE;
}

// Taking the last item first lets a combined item win over its parts when it is listed after them.
// With items 1, 2 and 3, value 7 yields the name of 3 and leaves 4, which neither 2 nor 1 matches,
// so it fails with leftover 4. A value of 0 gives no names and succeeds.
hkResult hkClassEnum::decomposeFlags(int value, hkArray<const char*>& bits, int& leftover) const
{
    bits.clear();
    for (int i = m_numItems - 1; i >= 0 && value != 0; --i) {
        int item = m_items[i].m_value;
        if ((item & value) == item) {
            bits.pushBack(m_items[i].m_name);
            value &= ~item;
        }
    }
    leftover = value;
    return value == 0 ? HK_SUCCESS : HK_FAILURE;
}

// Items are written in list order, so reordering or renaming them changes the bytes.
void hkClassEnum::writeSignature(hkOArchive& archive) const
{
    archive.writeBytes(m_name, hkStringLength(m_name));
    for (int i = 0; i < m_numItems; ++i) {
        archive.writeBytes(m_items[i].m_name, hkStringLength(m_items[i].m_name));
        archive.writeInt32(m_items[i].m_value);
    }
    archive.writeInt32(m_numItems);
}

void hkClassEnum::writeSignature(hkStreamWriter* writer) const
{
    hkOArchive archive(writer, 0);
    writeSignature(archive);
}

uint32_t hkClassEnum::getSignature() const
{
    hkCrc32StreamWriter crc;
    writeSignature(&crc);
    return crc.getCrc();
}

const hkVariant* hkClassEnum::getAttribute(const char* name) const
{
    return m_attributes ? m_attributes->getAttribute(name) : nullptr;
}
