/*
 * Two pure functions that meet only in RamKind: ClassifyRam sorts a contact by how far the cars
 * face the same way, and RamLineFor turns that kind and a strength into a line, where strength
 * outranks kind.
 */
#include "game/speech/SpeechRam.h"

#include <cmath>

namespace Speech {

RamKind ClassifyRam(const RamGeometry& g)
{
    const float d = g.forwardDot;
    if (d >= 0.7f) {
        if (std::fabs(g.lateral[0]) > 0.75f * g.halfWidth[0] && std::fabs(g.lateral[1]) > 0.75f * g.halfWidth[1] &&
            !(g.closingSpeed[0] < g.closingSpeed[1]))
            return RamKind::SideSwipe;
        if (g.rammerFront >= 0.75f * g.rammerHalfLength && g.rammedRear <= -0.75f * g.rammedHalfLength)
            return RamKind::RearEnd;
        return RamKind::Unclassified;
    }
    if (d > -0.7f)
        return std::fabs(g.sideOffset) >= 0.7f * g.sideHalfWidth ? RamKind::TBone : RamKind::Unclassified;
    // Equal closing speeds give None, which stays silent at any strength, while Unclassified can
    // still speak above 0.5.
    return g.closingSpeed[1] > g.closingSpeed[0] ? RamKind::HeadOn : RamKind::None;
}

RamLine RamLineFor(RamKind kind, float s)
{
    // The negated comparison also turns a NaN strength into no line.
    if (kind == RamKind::None || !(s > 0.15f))
        return {};
    if (s > 0.75f)
        return {5, "InterruptRamHigh", 0};
    const int variant = s > 0.5f ? 2 : 1;
    switch (kind) {
    case RamKind::RearEnd: return {108, "InterruptRam_RE", variant};
    case RamKind::HeadOn: return {109, "InterruptRam_HO", variant};
    case RamKind::SideSwipe: return {110, "InterruptRam_SS", variant};
    case RamKind::TBone: return {111, "InterruptRam_TB", variant};
    default: break;
    }
    return variant == 2 ? RamLine{4, "InterruptRam", 0} : RamLine{};
}

} // namespace Speech
