/*
 * Builds each pursuit formation as a list of slots and makes it by class name. A prototype's
 * creator news the class, whose constructor fills fSlots and the car limits; First and Next then
 * walk those slots. The plain formations keep their offsets fixed, while box in and the rolling
 * blocks also fill fBase, from which Update rewrites the offsets as the pursuit's formationReady
 * changes. Tightness is read once, in the AIFormationClosing constructor, which runs before the
 * derived constructors work out their aims from it.
 */
#include "game/ai/AIFormation.h"

#include "game/ai/AIPursuit.h"
#include "game/core/UCrc32.h"

#include <initializer_list>
#include <iterator>

// Null params give a formation without a pursuit, which the closing code accepts. The name must
// outlive the formation because only its pointer is kept; the classes below pass string literals.
AIFormation::AIFormation(AIFormationParams* params, const char* name)
    : fPursuit(params != nullptr ? params->pursuit : nullptr), fKey(UCrc32::HashString(name)), fName(name)
{
}

// The iterator belongs to the formation, so two walks at once disturb each other. The pointer
// returned refers into fSlots: CloseIn changes its offset in place, and adding a slot could leave
// it dangling.
const FormationSlot* AIFormation::First()
{
    fIterator = 0;
    return fSlots.empty() ? nullptr : &fSlots[0];
}

const FormationSlot* AIFormation::Next()
{
    // The iterator stops at the slot count, so further calls keep answering null rather than
    // wrapping. With two slots, First gives slot 0, then Next gives slot 1, null, null. On a new
    // formation, Next without First skips slot 0.
    if (fIterator < fSlots.size())
        ++fIterator;
    return fIterator < fSlots.size() ? &fSlots[fIterator] : nullptr;
}

const char* AIFormation::ClassName(int32_t index)
{
    // The position in this table is the formation's index, so reordering it changes which
    // formation an index selects. The spelling must match the prototype names below for the
    // factory to find the class.
    static const char* const kNames[kFormationCount] = {
        "AIFormationFollow",
        "AIChaseUpFront",
        "AIChaseDiagonal",
        "AIChaseRightTriangle",
        "AIChaseTriangle",
        "AIChaseReverseTriangle",
        "AIFormationBoxIn",
        "AIFormationPit",
        "AIFormationRollingBlockSmall",
        "AIFormationRollingBlockLarge",
        "AIFormationRamRear",
        "AIFormationRamSide",
        "AIFormationRamFront",
    };
    return index >= 0 && index < kFormationCount ? kNames[index] : nullptr;
}

namespace {

// One slot as the formations list them: offset, aim, order, goal name (null for none).
struct FormationSlotRow {
    bVector3 offset;
    bVector3 aim;
    int32_t order;
    const char* goal;
};

// A null goal becomes key 0, the "no goal" value of FormationSlot, without reaching the hash.
uint32_t FormationGoalKey(const char* goal) { return goal != nullptr ? UCrc32::HashString(goal) : 0u; }

// Appends rows in the order listed. That order matters: ChooseSlots walks slots from the front, so
// lists here go from low order to high.
void FormationAddSlots(std::vector<FormationSlot>& slots, std::initializer_list<FormationSlotRow> rows)
{
    for (const FormationSlotRow& r : rows)
        slots.push_back(FormationSlot{r.offset, r.aim, r.order, FormationGoalKey(r.goal)});
}

constexpr bVector3 kFormationNoAim{0.0f, 0.0f, 0.0f};
constexpr const char* kFormationRam = "AIGoalRam";
constexpr const char* kFormationPit = "AIGoalPit";

// ---- the follow and chase shapes: no attack ----

class AIFormationFollow final : public AIFormation {
public:
    explicit AIFormationFollow(AIFormationParams* p) : AIFormation(p, "AIFormationFollow")
    {
        // The limit equals the number of slots, so a full formation uses them all. fMinCars stays
        // at its default of 1 and fAttacks at false.
        fMaxCars = 6;
        FormationAddSlots(fSlots, {{{-3.5f, 0.0f, 1.0f}, kFormationNoAim, 1, nullptr},
                                   {{3.5f, 0.0f, 1.0f}, kFormationNoAim, 1, nullptr},
                                   {{0.0f, 0.0f, -12.0f}, kFormationNoAim, 3, nullptr},
                                   {{3.5f, 0.0f, -15.0f}, kFormationNoAim, 4, nullptr},
                                   {{-3.5f, 0.0f, -15.0f}, kFormationNoAim, 4, nullptr},
                                   {{0.0f, 0.0f, -17.0f}, kFormationNoAim, 5, nullptr}});
    }
};

class AIChaseUpFront final : public AIFormation {
public:
    explicit AIChaseUpFront(AIFormationParams* p) : AIFormation(p, "AIChaseUpFront")
    {
        fMaxCars = 2;
        FormationAddSlots(fSlots, {{{3.0f, 0.0f, 8.0f}, kFormationNoAim, 1, nullptr},
                                   {{-4.0f, 0.0f, 1.0f}, kFormationNoAim, 2, nullptr}});
    }
};

class AIChaseDiagonal final : public AIFormation {
public:
    explicit AIChaseDiagonal(AIFormationParams* p) : AIFormation(p, "AIChaseDiagonal")
    {
        fMaxCars = 2;
        FormationAddSlots(fSlots, {{{3.0f, 0.0f, 5.0f}, kFormationNoAim, 1, nullptr},
                                   {{-3.0f, 0.0f, -5.0f}, kFormationNoAim, 2, nullptr}});
    }
};

// Two cars line up on one side and the third stands wide on the other, level with the suspect.
class AIChaseRightTriangle final : public AIFormation {
public:
    explicit AIChaseRightTriangle(AIFormationParams* p) : AIFormation(p, "AIChaseRightTriangle")
    {
        fMaxCars = 3;
        FormationAddSlots(fSlots, {{{3.0f, 0.0f, 12.0f}, kFormationNoAim, 1, nullptr},
                                   {{3.0f, 0.0f, 0.0f}, kFormationNoAim, 2, nullptr},
                                   {{-8.0f, 0.0f, 0.0f}, kFormationNoAim, 3, nullptr}});
    }
};

class AIChaseTriangle final : public AIFormation {
public:
    explicit AIChaseTriangle(AIFormationParams* p) : AIFormation(p, "AIChaseTriangle")
    {
        fMaxCars = 3;
        FormationAddSlots(fSlots, {{{0.0f, 0.0f, 13.0f}, kFormationNoAim, 1, nullptr},
                                   {{4.0f, 0.0f, -3.0f}, kFormationNoAim, 2, nullptr},
                                   {{-4.0f, 0.0f, -3.0f}, kFormationNoAim, 3, nullptr}});
    }
};

class AIChaseReverseTriangle final : public AIFormation {
public:
    explicit AIChaseReverseTriangle(AIFormationParams* p) : AIFormation(p, "AIChaseReverseTriangle")
    {
        fMaxCars = 3;
        FormationAddSlots(fSlots, {{{4.0f, 0.0f, 13.0f}, kFormationNoAim, 1, nullptr},
                                   {{-4.0f, 0.0f, 13.0f}, kFormationNoAim, 2, nullptr},
                                   {{0.0f, 0.0f, -8.0f}, kFormationNoAim, 3, nullptr}});
    }
};

// ---- box in and the rolling blocks: close in, then ram ----

class AIFormationBoxIn final : public AIFormationClosing {
public:
    // Passing true selects the level's box-in tightness and hold time, and the box-in closing
    // weight.
    explicit AIFormationBoxIn(AIFormationParams* p) : AIFormationClosing(p, "AIFormationBoxIn", true)
    {
        fMaxCars = 4;
        fMinCars = 2;
        fAttacks = true;
        const float a = fTightness;
        // Tighter settings aim closer to the suspect. At the default a = 0.5, k is 0.45: the side
        // aims are at x = -1.575 and 1.575, the rear aim at z = -3.375, and the front aim at 2 -
        // 2.5 = -0.5.
        const float k = 0.7f - 0.5f * a;
        FormationAddSlots(fSlots, {{{0.0f, 0.0f, 14.0f}, {0.0f, 0.0f, 2.0f - 5.0f * a}, 1, kFormationRam},
                                   {{-3.5f, 0.0f, 0.0f}, {-3.5f * k, 0.0f, 0.0f}, 2, kFormationRam},
                                   {{3.5f, 0.0f, 0.0f}, {3.5f * k, 0.0f, 0.0f}, 2, kFormationRam},
                                   {{0.0f, 0.0f, -7.5f}, {0.0f, 0.0f, -7.5f * k}, 4, kFormationRam}});
        // CloseIn pairs fBase with fSlots by index, so this copy has to follow the slot list and
        // keep its order.
        for (const FormationSlot& s : fSlots)
            fBase.push_back(s.offset);
    }
    // This is also R in ClosingScale, so changing it alters how fast the box draws in as well as
    // when the attack may start.
    float GetReadyTime() const override { return 2.0f; }
};

// The rolling blocks' line across the road ahead of the suspect: {x, z, order}.
struct RollingBlockRow {
    float x, z;
    int32_t order;
};
// The rolling blocks take a prefix of this table. Rows run outward from the centre in mirrored
// pairs, so an odd prefix stays symmetric: five rows span x = -5 to 5, seven span -7.5 to 7.5.
constexpr RollingBlockRow kRollingBlockRows[] = {
    {0.0f, 14.0f, 1}, {-2.5f, 14.0f, 2}, {2.5f, 14.0f, 2}, {-5.0f, 14.0f, 3},
    {5.0f, 14.0f, 3}, {-7.5f, 14.0f, 4}, {7.5f, 14.0f, 4},
};

// Shared body of the two sizes, which differ in car limit and row count. The ready time is not
// overridden, so R is the base class's 4 seconds.
class AIFormationRollingBlock : public AIFormationClosing {
protected:
    AIFormationRollingBlock(AIFormationParams* p, const char* name, int32_t maxCars, size_t rows)
        : AIFormationClosing(p, name, false)
    {
        fMaxCars = maxCars;
        fMinCars = 2;
        fAttacks = true;
        const float a = fTightness;
        // At a = 0.5, k is 0.6, so the slot at x = 5 aims at x = 3, and z aims at -0.5. At a = 1,
        // k falls to 0.2 and the aims bunch near the centre line.
        const float k = 1.0f - 0.8f * a;
        // The second bound keeps a row count larger than the table from reading past its end.
        for (size_t i = 0; i < rows && i < std::size(kRollingBlockRows); ++i) {
            const RollingBlockRow& r = kRollingBlockRows[i];
            fSlots.push_back(FormationSlot{bVector3{r.x, 0.0f, r.z}, bVector3{r.x * k, 0.0f, 2.0f - 5.0f * a}, r.order,
                                           FormationGoalKey(kFormationRam)});
            // The unscaled offset goes in beside its slot, keeping both lists the same length for
            // CloseIn.
            fBase.push_back(bVector3{r.x, 0.0f, r.z});
        }
    }
};

class AIFormationRollingBlockSmall final : public AIFormationRollingBlock {
public:
    // Five slots for four cars leave a choice over which outer slot stays empty.
    explicit AIFormationRollingBlockSmall(AIFormationParams* p)
        : AIFormationRollingBlock(p, "AIFormationRollingBlockSmall", 4, 5)
    {
    }
};

class AIFormationRollingBlockLarge final : public AIFormationRollingBlock {
public:
    explicit AIFormationRollingBlockLarge(AIFormationParams* p)
        : AIFormationRollingBlock(p, "AIFormationRollingBlockLarge", 6, 7)
    {
    }
};

// ---- one car attacks ----

class AIFormationPit final : public AIFormation {
public:
    explicit AIFormationPit(AIFormationParams* p) : AIFormation(p, "AIFormationPit")
    {
        fMaxCars = 1;
        fAttacks = true;
        // Each slot aims across the suspect at the far side: from x = 4 to x = -10 at the same z.
        // Both have order 1, so the summed distance to the cars decides between them in
        // ChooseSlots.
        FormationAddSlots(fSlots, {{{4.0f, 0.0f, -2.7f}, {-10.0f, 0.0f, -2.7f}, 1, kFormationPit},
                                   {{-4.0f, 0.0f, -2.7f}, {10.0f, 0.0f, -2.7f}, 1, kFormationPit}});
    }
    // Half the default tolerance, so the car must hold its slot more exactly before attacking.
    float GetPositionTolerance() const override { return 0.5f; }
    float GetReadyTime() const override { return 1.2f; }
};

// Common limits and timing for the rams. It adds no slots itself; a derived constructor must do
// so, or First answers null.
class AIFormationRam : public AIFormation {
public:
    float GetReadyTime() const override { return 0.1f; }

protected:
    AIFormationRam(AIFormationParams* p, const char* name) : AIFormation(p, name)
    {
        fMaxCars = 1;
        fAttacks = true;
    }
};

class AIFormationRamRear final : public AIFormationRam {
public:
    explicit AIFormationRamRear(AIFormationParams* p) : AIFormationRam(p, "AIFormationRamRear")
    {
        FormationAddSlots(fSlots, {{{0.0f, 0.0f, -13.0f}, {0.0f, 0.0f, 13.0f}, 1, kFormationRam}});
    }
};

class AIFormationRamSide final : public AIFormationRam {
public:
    explicit AIFormationRamSide(AIFormationParams* p) : AIFormationRam(p, "AIFormationRamSide")
    {
        // The two sides mirror each other with equal order, so either may be filled; the aim is
        // the opposite side's slot.
        FormationAddSlots(fSlots, {{{10.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 0.0f}, 1, kFormationRam},
                                   {{-10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, 1, kFormationRam}});
    }
};

class AIFormationRamFront final : public AIFormationRam {
public:
    explicit AIFormationRamFront(AIFormationParams* p) : AIFormationRam(p, "AIFormationRamFront")
    {
        FormationAddSlots(fSlots, {{{0.0f, 0.0f, 13.0f}, {0.0f, 0.0f, -13.0f}, 1, kFormationRam}});
    }
};

// Gives the factory one plain function per class. The object comes from new and its ownership goes
// with the pointer; the virtual destructor allows deletion through AIFormation.
template <class T>
AIFormation* MakeFormation(AIFormationParams* params)
{
    return new T(params);
}

// A formation needs its prototype here to be made by name. Each string repeats the name its
// constructor hashes into fKey, so the two must change together.
const AIFormation::Factory::Prototype gAIFormationFollowPrototype{"AIFormationFollow", &MakeFormation<AIFormationFollow>};
const AIFormation::Factory::Prototype gAIChaseUpFrontPrototype{"AIChaseUpFront", &MakeFormation<AIChaseUpFront>};
const AIFormation::Factory::Prototype gAIChaseDiagonalPrototype{"AIChaseDiagonal", &MakeFormation<AIChaseDiagonal>};
const AIFormation::Factory::Prototype gAIChaseRightTrianglePrototype{"AIChaseRightTriangle",
                                                                     &MakeFormation<AIChaseRightTriangle>};
const AIFormation::Factory::Prototype gAIChaseTrianglePrototype{"AIChaseTriangle", &MakeFormation<AIChaseTriangle>};
const AIFormation::Factory::Prototype gAIChaseReverseTrianglePrototype{"AIChaseReverseTriangle",
                                                                       &MakeFormation<AIChaseReverseTriangle>};
const AIFormation::Factory::Prototype gAIFormationBoxInPrototype{"AIFormationBoxIn", &MakeFormation<AIFormationBoxIn>};
const AIFormation::Factory::Prototype gAIFormationPitPrototype{"AIFormationPit", &MakeFormation<AIFormationPit>};
const AIFormation::Factory::Prototype gAIFormationRollingBlockSmallPrototype{
    "AIFormationRollingBlockSmall", &MakeFormation<AIFormationRollingBlockSmall>};
const AIFormation::Factory::Prototype gAIFormationRollingBlockLargePrototype{
    "AIFormationRollingBlockLarge", &MakeFormation<AIFormationRollingBlockLarge>};
const AIFormation::Factory::Prototype gAIFormationRamRearPrototype{"AIFormationRamRear",
                                                                   &MakeFormation<AIFormationRamRear>};
const AIFormation::Factory::Prototype gAIFormationRamSidePrototype{"AIFormationRamSide",
                                                                   &MakeFormation<AIFormationRamSide>};
const AIFormation::Factory::Prototype gAIFormationRamFrontPrototype{"AIFormationRamFront",
                                                                    &MakeFormation<AIFormationRamFront>};

} // namespace

// ---- closing formations ----

AIFormationClosing::AIFormationClosing(AIFormationParams* params, const char* name, bool boxIn)
    : AIFormation(params, name)
{
    // Without a pursuit or a bound level record, the member defaults of 0.5 and 2.0 remain.
    if (fPursuit != nullptr && fPursuit->GetLevel().IsBound()) {
        const AIPursuitLevel& level = fPursuit->GetLevel();
        fTightness = boxIn ? level.BoxInTightness() : level.RollingBlockTightness();
        fHoldTime = boxIn ? level.BoxInHoldTime() : level.RollingBlockHoldTime();
    }
    // Computed after the level is read, since it depends on the final tightness. At 0.5, box in
    // gets 0.3 and the rolling blocks 0.2; at 0, the rolling blocks do not draw in at all.
    fClosingWeight = boxIn ? 0.2f * fTightness + 0.2f : 0.4f * fTightness;
}

float AIFormationClosing::ClosingScale(float ready) const
{
    const float r = GetReadyTime();
    // Avoids dividing by a zero ready time; the negated test also catches a value that is not a
    // number.
    if (!(r > 0.0f))
        return 1.0f;
    // For box in at tightness 0.5 (w = 0.3, R = 2), readiness 0 gives 1, 1 gives 0.85 and 2 gives
    // 0.7, moving the front slot from 14 m to 11.9 and then 9.8.
    return fClosingWeight * (r - ready) / r + (1.0f - fClosingWeight);
}

void AIFormationClosing::CloseIn(float ready)
{
    const float d = ClosingScale(ready);
    // Scaling starts from fBase each time, so repeated updates do not compound and the slots move
    // out again if readiness drops. Aims are left unchanged.
    for (size_t i = 0; i < fSlots.size() && i < fBase.size(); ++i)
        fSlots[i].offset = fBase[i] * d;
}

void AIFormationClosing::Update(float dt)
{
    (void)dt;
    // The step's time is not used, because progress comes from the pursuit's readiness. Without a
    // pursuit, readiness 0 puts the slots at their base offsets.
    CloseIn(fPursuit != nullptr ? fPursuit->Data().formationReady : 0.0f);
}
