#pragma once
// The box-box collider: a record built on the stack for one query of two boxes (half extents grown by their convex
// radius). A separating-axis test over the 15 axes finds the closest features; a vertex against a face or an edge
// against an edge becomes a contact point, kept in an hkpBoxPairManifold from step to step so its id stays with the
// feature pair.
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"
#include "physics/agents/primitive/hkpBoxPairManifold.h"
#include "physics/base/math/hkTransform.h"

// The working result of one candidate feature pair (A's frame unless said otherwise).
struct alignas(16) hkpBoxFeatureContact {
    hkVector4 m_pointInA;
    hkVector4 m_pointInB; // B's frame
    hkVector4 m_normal; // edge pairs: from B towards A
    float m_side;
    float m_distance;
    int m_featureA;
    int m_featureB;
};

class alignas(16) hkpBoxPairCollider {
public:
    // Fills the collider for the pair; input, contact manager and output are null for the static queries, which pass
    // their tolerance here.
    void init(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput* input,
              hkpContactMgr* contactMgr, hkpProcessCollisionOutput* output, float tolerance);

    // offsetInA = t, offsetInB = R^T t.
    void prepareOffsets();
    // 1 when a face axis separates by more than faceTolerance or an edge axis by more than the tolerance; 0 otherwise,
    // with the 15 separations stored.
    int findSeparatingAxis(const hkVector4& faceTolerance);
    // The edge-edge contact of contact's two edge ids: both edges hit strictly inside, not parallel, no further apart
    // than the tolerance.
    bool calcFeatureContact(hkpBoxFeatureContact& contact) const;
    // 0 none found, 1 the best feature pair is in the manifold, 2 a new pair (pairOut, contact).
    int findClosestFeatures(const hkpBoxPairManifold& manifold, hkpBoxFeaturePair& pairOut,
                            hkpBoxFeatureContact& contact);
    // The closest point of the pair (world space, on B's surface), when the boxes are within the tolerance and a
    // feature pair is found.
    void getClosestPoint(bool& foundOut, hkContactPoint& pointOut);
    // One step of the pair's manifold: refresh, reference-normal check, search, new point and face-face completion;
    // points go to the output with their ids.
    void collideManifold(hkpBoxPairManifold& manifold);

    // A stored feature pair evaluated at the current poses (the refresh test): false when it no longer holds (or names
    // no feature); otherwise the contact and its world point.
    bool evaluatePair(const hkpBoxFeaturePair& pair, hkpBoxFeatureContact& contact) const;
    // The world point of a feature pair's contact, as collide writes it.
    void writeContact(const hkpBoxFeatureContact& contact, hkContactPoint& out) const;

    const hkpCdBody* m_bodyA;
    const hkpCdBody* m_bodyB;
    const hkpProcessCollisionInput* m_input;
    hkpContactMgr* m_contactMgr;
    hkpProcessCollisionOutput* m_output;
    const hkTransform* m_transformA;
    const hkTransform* m_transformB;
    // rotation R: B's axes in A's frame; translation t: B's centre in A's frame
    hkTransform m_bInA;
    hkVector4 m_extentsA;
    hkVector4 m_extentsB;
    hkVector4 m_tolerance4;
    hkVector4 m_grownExtentsA;
    hkVector4 m_grownExtentsB;
    float m_tolerance;
    float m_minEdgeCrossLength;
    hkVector4 m_offsetInA;
    hkVector4 m_offsetInB;
    hkVector4 m_faceSeparationA;
    hkVector4 m_faceSeparationB;
    hkVector4 m_edgeSeparation[3]; // row i: A's axis i, lane j: B's axis j

private:
    enum class AddResult { NoEntry, Opposed, Refused, Added };

    bool proximityToFacePoint(const hkpBoxPairManifold& manifold, const hkpProcessCdPoint* points,
                              const hkVector4& position) const;
    // Appends a new entry's point (written at the output's free point) and asks the contact manager for its id; the
    // entry is removed again when refused or when its normal opposes the previous point's. NoEntry: no room in the
    // manifold or the output.
    AddResult addNewPoint(hkpBoxPairManifold& manifold, const hkpBoxFeaturePair& pair,
                          const hkpBoxFeatureContact& contact, const hkpProcessCdPoint* points);
    void removeEntryAndPoint(hkpBoxPairManifold& manifold, hkpProcessCdPoint* points, int i);
};
