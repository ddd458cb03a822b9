/*
 * Builds powered chains between pairs of bodies and then routes per-link settings to every place a
 * link occupies in them. Building has two stages: the pairs are walked to create chains and count
 * targets per link, then the targets are laid out in one flat array grouped by link. Each link
 * afterwards finds its targets as the run of m_numTargets entries from m_firstTargetIdx, and the
 * setters and getMotors walk that run. Link indices are positions in the constraints array given
 * to buildChainMapper.
 */
#include "physics/utilities/constraint/hkpPoweredChainMapper.h"

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/utilities/constraint/hkpConstraintChainUtil.h"
#include "physics/utilities/constraint/hkpConstraintUtils.h"

namespace {

const char* const kMapperPath = ".\\Constraint\\Chain\\hkpPoweredChainMapper";

void warn(int id, const char* text, int line)
{
    hkError::report(hkError::MESSAGE_WARNING, id, text, kMapperPath, line);
}

// One use of a link by a chain, kept in discovery order until the counts per link are final and
// its slot in m_targets can be worked out.
struct PendingTarget {
    hkpPoweredChainData* chain;
    int infoIndex;
    int link;
};

} // namespace

// Releases the limit constraints and chains the mapper owns. The chain pointers in m_targets are
// not counted, so they are valid only as long as m_chains holds the chains.
hkpPoweredChainMapper::~hkpPoweredChainMapper()
{
    for (int i = 0; i < m_links.getSize(); ++i) {
        if (m_links[i].m_limitConstraint) {
            m_links[i].m_limitConstraint->removeReference();
        }
    }
    for (int i = 0; i < m_chains.getSize(); ++i) {
        if (m_chains[i]) {
            m_chains[i]->removeReference();
        }
    }
}

hkpPoweredChainMapper* hkpPoweredChainMapper::buildChainMapper(const Config& config,
                                                               const hkArray<hkpConstraintInstance*>& constraints,
                                                               const hkArray<ChainEndpoints>& pairs,
                                                               hkArray<hkpConstraintInstance*>* unusedOut)
{
    hkpPoweredChainMapper* mapper = hkCreateObject<hkpPoweredChainMapper>();
    mapper->m_links.setSize(constraints.getSize(), hkpPoweredChainMapperLinkInfo{0, 0, nullptr});
    hkArray<PendingTarget> pending;
    // Dropping the mapper's only reference runs its destructor, which releases the chains and
    // limit constraints gathered so far.
    const auto giveUp = [&]() -> hkpPoweredChainMapper* {
        mapper->removeReference();
        return nullptr;
    };

    for (int p = 0; p < pairs.getSize(); ++p) {
        hkArray<hkpEntity*> entities;
        hkArray<hkpConstraintInstance*> path;
        if (hkpConstraintChainUtil::findPath(constraints, pairs[p].m_start, pairs[p].m_end, entities, path) !=
            HK_SUCCESS) {
            warn(0xabbaaa88, "Cannot find a chain of constraints linking one of the entity pairs.", 68);
            return giveUp();
        }
        hkpConstraintChainInstance* chain = hkpConstraintChainUtil::makePoweredChain(path, config.m_cloneMotors);
        if (!chain) {
            warn(0xabbaddaa, "Failed to build a chain.", 78);
            return giveUp();
        }
        // Stored at once, so that the mapper owns the chain's creation reference and a later
        // giveUp releases it too.
        mapper->m_chains.pushBack(chain);
        for (int i = 0; i < path.getSize(); ++i) {
            const int link = constraints.indexOf(path[i]);
            if (link < 0) {
                warn(0xabba99dd, "Internal error.", 93);
                return giveUp();
            }
            hkpConstraintData* data = chain->getData();
            if (!data || data->getType() != hkpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN) {
                warn(0xabba9d6d, "Internal error; invalid chain type.", 108);
                return giveUp();
            }
            // The position in the path doubles as the index into the chain's m_infos, so the chain
            // must keep its infos in path order.
            pending.pushBack(PendingTarget{static_cast<hkpPoweredChainData*>(data), i, link});
            mapper->m_links[link].m_numTargets++;
            // A link shared by several chains gets one limit constraint, made the first time a
            // path uses it. It stays null for kinds makeLimitsCopy does not support.
            if (config.m_createLimitConstraints && !mapper->m_links[link].m_limitConstraint) {
                mapper->m_links[link].m_limitConstraint = hkpConstraintUtils::makeLimitsCopy(constraints[link]);
            }
        }
    }

    // Running sum of the counts: links with 2, 0 and 1 targets start at 0, 2 and 2, and m_targets
    // gets 3 entries.
    int running = 0;
    for (int i = 0; i < mapper->m_links.getSize(); ++i) {
        mapper->m_links[i].m_firstTargetIdx = running;
        running += mapper->m_links[i].m_numTargets;
    }
    mapper->m_targets.setSize(running, hkpPoweredChainMapperTarget{nullptr, 0});
    // Counts the entries already filled per link, so each link's targets keep the order in which
    // the pairs were processed.
    hkArray<int> placed;
    placed.setSize(mapper->m_links.getSize(), 0);
    for (int i = 0; i < pending.getSize(); ++i) {
        const PendingTarget& t = pending[i];
        const int at = mapper->m_links[t.link].m_firstTargetIdx + placed[t.link]++;
        mapper->m_targets[at] = hkpPoweredChainMapperTarget{t.chain, t.infoIndex};
    }
    if (unusedOut) {
        for (int i = 0; i < mapper->m_links.getSize(); ++i) {
            if (mapper->m_links[i].m_numTargets == 0) {
                unusedOut->pushBack(constraints[i]);
            }
        }
    }
    return mapper;
}

// An index out of range is ignored without a warning; motorIndex runs from 0 to 2. A null motor
// empties the slots.
void hkpPoweredChainMapper::setMotors(int linkIndex, int motorIndex, hkpConstraintMotor* motor)
{
    if (linkIndex < 0 || linkIndex >= m_links.getSize() || motorIndex < 0 || motorIndex > 2) {
        return;
    }
    const hkpPoweredChainMapperLinkInfo& l = m_links[linkIndex];
    for (int i = 0; i < l.m_numTargets; ++i) {
        const hkpPoweredChainMapperTarget& t = m_targets[l.m_firstTargetIdx + i];
        hkpConstraintMotor*& slot = t.m_chain->m_infos[t.m_infoIndex].m_motors[motorIndex];
        // The new motor is referenced before the old one is released. If both are the same object
        // and the slot holds its last reference, the reverse order would destroy it.
        if (motor) {
            motor->addReference();
        }
        if (slot) {
            slot->removeReference();
        }
        slot = motor;
    }
}

void hkpPoweredChainMapper::setTargetOrientation(int linkIndex, const hkQuaternion& target)
{
    if (linkIndex < 0 || linkIndex >= m_links.getSize()) {
        return;
    }
    const hkpPoweredChainMapperLinkInfo& l = m_links[linkIndex];
    for (int i = 0; i < l.m_numTargets; ++i) {
        const hkpPoweredChainMapperTarget& t = m_targets[l.m_firstTargetIdx + i];
        // Every chain containing the link receives the same target, undivided, unlike the force
        // limits.
        t.m_chain->m_infos[t.m_infoIndex].m_aTc = target;
    }
}

// Appends to out without clearing it and adds no references. Empty slots are skipped, and a motor
// shared by several chains is listed once per chain.
void hkpPoweredChainMapper::getMotors(int linkIndex, int motorIndex, hkArray<hkpConstraintMotor*>& out) const
{
    if (linkIndex < 0 || linkIndex >= m_links.getSize() || motorIndex < 0 || motorIndex > 2) {
        return;
    }
    const hkpPoweredChainMapperLinkInfo& l = m_links[linkIndex];
    for (int i = 0; i < l.m_numTargets; ++i) {
        const hkpPoweredChainMapperTarget& t = m_targets[l.m_firstTargetIdx + i];
        if (hkpConstraintMotor* m = t.m_chain->m_infos[t.m_infoIndex].m_motors[motorIndex]) {
            out.pushBack(m);
        }
    }
}

// Splits the limits evenly over the filled slots, so that the chains together stay within the
// given range: -100 to 100 over two chains becomes -50 to 50 in each. The values are written into
// the motor objects, so any other slot using the same motor is affected as well.
void hkpPoweredChainMapper::setForceLimits(int linkIndex, int motorIndex, float minForce, float maxForce)
{
    hkArray<hkpConstraintMotor*> motors;
    getMotors(linkIndex, motorIndex, motors);
    const int n = motors.getSize();
    if (n == 0) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The cast is unchecked; the caller must make sure that the link's motors are of the
        // limited-force kind.
        hkpLimitedForceConstraintMotor* m = static_cast<hkpLimitedForceConstraintMotor*>(motors[i]);
        m->m_minForce = minForce / float(n);
        m->m_maxForce = maxForce / float(n);
    }
}
