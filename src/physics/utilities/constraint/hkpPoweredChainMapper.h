#pragma once
// Drives a ragdoll-like set of bodies through powered chains: built from ordinary constraints and
// pairs of chain end bodies, it turns the path between each pair into one powered chain and keeps,
// per given constraint (a link), where its copies sit inside the chains, so that motors, target
// orientations and force limits set per link reach every chain that contains it.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpConstraintChainInstance;
class hkpConstraintInstance;
class hkpConstraintMotor;
class hkpEntity;
class hkpPoweredChainData;
class hkQuaternion;

struct hkpPoweredChainMapperLinkInfo {
    int32_t m_firstTargetIdx;
    int32_t m_numTargets;
    hkpConstraintInstance* m_limitConstraint; // counted, or null
};

struct hkpPoweredChainMapperTarget {
    hkpPoweredChainData* m_chain;
    int32_t m_infoIndex;
};

class hkpPoweredChainMapper : public hkReferencedObject {
public:
    struct Config {
        bool m_createLimitConstraints = false;
        bool m_cloneMotors = false;
    };
    struct ChainEndpoints {
        hkpEntity* m_start;
        hkpEntity* m_end;
    };

    hkpPoweredChainMapper() = default;
    explicit hkpPoweredChainMapper(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_links(f), m_targets(f), m_chains(f) {}
    ~hkpPoweredChainMapper() override;

    // A new mapper, or null (with a warning) when a pair has no path or a chain cannot be built.
    // Constraints no path uses are appended to unusedOut when given.
    static hkpPoweredChainMapper* buildChainMapper(const Config& config,
                                                   const hkArray<hkpConstraintInstance*>& constraints,
                                                   const hkArray<ChainEndpoints>& pairs,
                                                   hkArray<hkpConstraintInstance*>* unusedOut);

    void setMotors(int linkIndex, int motorIndex, hkpConstraintMotor* motor);
    void setTargetOrientation(int linkIndex, const hkQuaternion& target);
    void getMotors(int linkIndex, int motorIndex, hkArray<hkpConstraintMotor*>& out) const;
    // Shares the limits among the link's motors of that index (each a limited-force motor).
    void setForceLimits(int linkIndex, int motorIndex, float minForce, float maxForce);

    hkArray<hkpPoweredChainMapperLinkInfo> m_links;
    hkArray<hkpPoweredChainMapperTarget> m_targets;
    hkArray<hkpConstraintChainInstance*> m_chains;
};
