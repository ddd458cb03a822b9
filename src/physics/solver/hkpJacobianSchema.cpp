/*
 * Holds two lookup tables indexed by a record's type code, and the append step that gives a
 * constraint header its entry in the per-solve header table.
 */
#include "physics/solver/hkpJacobianSchema.h"

#include "physics/base/system/hkError.h"

namespace hkpJacobianSchema {

const uint8_t schemaSizeTable[32] = {
    16, 16, 16, 16, 255,                      // 0-4
    48, 64, 64, 64, 80, 64, 32, 48, 48, 64,   // 5-14
    48, 48, 48, 48,                           // 15-18
    112, 112, 112, 144,                       // 19-22
    32, 32,                                   // 23-24
    255, 255, 255, 255,                       // 25-28
    0, 0, 0,                                  // 29-31
};

const uint8_t schemaTempCountTable[32] = {
    255, 255, 255, 255, 255,  // 0-4
    1, 1, 1, 2, 3, 1, 1, 1, 2, 3,
    1, 1, 1, 1,
    2, 2, 3, 4,
    0, 0,
    255, 255, 255, 255,
    0, 0, 0,
};

} // namespace hkpJacobianSchema

uint32_t hkpJacobianHeaderTable::add(void* solverResults, hkpConstraintInstance* instance)
{
    if (m_numEntries >= m_capacity || m_entries == nullptr) {
        hkError::report(hkError::MESSAGE_WARNING, 0x3b2c1a01,
                        "jacobian header table full: the constraint's solver results are not exported", __FILE__,
                        __LINE__);
        return hkpJacobianSchema::NO_HEADER_ENTRY;
    }
    m_entries[m_numEntries] = {solverResults, instance};
    // Returns the index across the whole table, then counts the entry: with an index base of 100
    // and three entries stored, the new one goes into slot 3 and gets index 103.
    return m_indexBase + m_numEntries++;
}
