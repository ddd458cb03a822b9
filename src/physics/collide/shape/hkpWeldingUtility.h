#pragma once
// Edge welding: each triangle edge carries a 5-bit code for the angle to its neighbour; the
// process-wide sector table turns a code into the cosine limits that accept, snap or reject a
// contact normal near that edge.
#include <cstdint>

struct hkpWeldingUtility {
    enum WeldingType : uint8_t {
        WELDING_TYPE_ANTICLOCKWISE = 0,
        WELDING_TYPE_CLOCKWISE = 4,
        WELDING_TYPE_TWO_SIDED = 5,
        WELDING_TYPE_NONE = 6,
    };
    enum SectorType : int {
        SNAP_0 = 0,
        ACCEPT_0 = 1,
        REJECT = 2,
        ACCEPT_1 = 3,
        SNAP_1 = 4,
    };
    enum NumAngles : int { NUM_ANGLES = 31 };

    // One row per edge code; the four limits descend: snap0Cos >= snap0Limit >= rejectLimit >=
    // snap1Cos. (snap0Cos, snap0Sin) and (snap1Cos, snap1Sin) are the two snap directions,
    // measured from the triangle normal towards the edge's outward direction.
    struct SectorRow {
        float m_snap0Cos;
        float m_snap0Sin;
        float m_snap0Limit;
        float m_rejectLimit;
        float m_snap1Cos;
        float m_snap1Sin;
    };

    // The 5-bit code of an edge (0, 1, 2) in a triangle's welding word.
    static int getEdgeWeldingCode(uint16_t weldingInfo, int edge) { return (weldingInfo >> (5 * edge)) & 31; }
    // The sector of a contact whose normal makes cosine cosB with the triangle normal: NaN falls
    // into ACCEPT_1.
    static SectorType getSector(const SectorRow& row, float cosB);
};

static_assert(sizeof(hkpWeldingUtility::SectorRow) == 24, "six floats a row");

// The table the triangle welding reads; all zero until the world fills it.
extern hkpWeldingUtility::SectorRow weldingSectorTable[hkpWeldingUtility::NUM_ANGLES];

// Fills weldingSectorTable for the world's convex and concave snap thresholds (radians); the row
// of code c stands for the edge angle c·12 degrees - 180 degrees.
void buildWeldingSectorTable(float convexThreshold, float concaveThreshold);
