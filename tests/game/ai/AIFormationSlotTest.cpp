// Slot choice and assignment of the pursuit formations, against a plain model: seeded random sets
// of 0 to 10 cars (in the suspect's frame) are placed on every formation (at several closing
// states), on the spread pattern and round a slow suspect, once through FormationSlots and once
// through the model below, and the results must agree exactly: the slots chosen in their order,
// the slot each car takes, and the car at each surround position.
//
// The model follows the rules word by word, in its own shape (index lists, no shared helpers):
// - choose: while fewer slots are chosen than cars and than maxCars, and slots remain, walk the
//   remaining slots in their order; the first is the best, then any slot whose order is not above
//   the best's and whose summed distance to all cars is not larger becomes the best; the best
//   moves to the chosen list;
// - assign: D[c][s] = sqrt((xc - xs)^2 + ((zc - zs) / 4)^2), W[c] = max over free slots of D[c][s];
//   once per slot the car of largest W (first on ties) names its farthest free slot (first on
//   ties), the free car of smallest D to that slot (first on ties) takes it, both leave, W anew;
// - spread: car i at x = ((i / 2 + 1) mod 3 - 1) * 3.5, z = ((i / 6) * 5 + 25) * (1 - 2 (i mod 2));
// - surround: sort by angle (ascending, equal angles keep their order), k = the first with the
//   smallest |angle|, position j goes to the car at (k + j) mod n.
#include "game/ai/AIFormation.h"
#include "game/ai/AIFormationSlots.h"
#include "game/core/UCrc32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small seeded generator (the same numbers on every machine).
class FormationSlotRandom {
public:
    explicit FormationSlotRandom(uint32_t seed) : fState(seed * 2654435761u + 12345u) {}
    uint32_t Next()
    {
        fState ^= fState << 13;
        fState ^= fState >> 17;
        fState ^= fState << 5;
        return fState;
    }
    // Uniform in [lo, hi).
    float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) * (1.0f / 16777216.0f); }
    int Below(int n) { return int(Next() % uint32_t(n)); }

private:
    uint32_t fState;
};

// ---- the model ----

float FormationModelSum(const FormationSlot& s, const std::vector<bVector3>& cars)
{
    float total = 0.0f;
    for (const bVector3& c : cars) {
        const float ex = c.x - s.offset.x, ey = c.y - s.offset.y, ez = c.z - s.offset.z;
        total += std::sqrt(ex * ex + ey * ey + ez * ez);
    }
    return total;
}

std::vector<FormationSlot> FormationModelChoose(const std::vector<FormationSlot>& slots,
                                                const std::vector<bVector3>& cars, int maxCars)
{
    std::vector<int> left;
    for (int i = 0; i < int(slots.size()); ++i)
        left.push_back(i);
    std::vector<FormationSlot> chosen;
    while (int(chosen.size()) < int(cars.size()) && int(chosen.size()) < maxCars && !left.empty()) {
        int bestAt = 0;
        for (int i = 0; i < int(left.size()); ++i) {
            if (i == 0)
                continue;
            const FormationSlot& candidate = slots[size_t(left[size_t(i)])];
            const FormationSlot& best = slots[size_t(left[size_t(bestAt)])];
            const bool orderOk = !(candidate.order > best.order);
            const bool sumOk = !(FormationModelSum(candidate, cars) > FormationModelSum(best, cars));
            if (orderOk && sumOk)
                bestAt = i;
        }
        chosen.push_back(slots[size_t(left[size_t(bestAt)])]);
        left.erase(left.begin() + bestAt);
    }
    return chosen;
}

float FormationModelD(const bVector3& c, const FormationSlot& s)
{
    const float side = c.x - s.offset.x;
    const float foreAft = (c.z - s.offset.z) / 4.0f;
    return std::sqrt(side * side + foreAft * foreAft);
}

// The slot of each car (-1 for none).
std::vector<int> FormationModelAssign(const std::vector<bVector3>& cars, const std::vector<FormationSlot>& slots)
{
    std::vector<int> result(cars.size(), -1);
    std::vector<int> carsLeft, slotsLeft;
    for (int c = 0; c < int(cars.size()); ++c)
        carsLeft.push_back(c);
    for (int s = 0; s < int(slots.size()); ++s)
        slotsLeft.push_back(s);
    for (size_t round = 0; round < slots.size() && !carsLeft.empty(); ++round) {
        // W of every car still free.
        std::vector<float> w;
        for (int c : carsLeft) {
            float m = -1.0f;
            for (int s : slotsLeft)
                m = std::max(m, FormationModelD(cars[size_t(c)], slots[size_t(s)]));
            w.push_back(m);
        }
        int picker = 0;
        for (int i = 1; i < int(carsLeft.size()); ++i)
            if (w[size_t(i)] > w[size_t(picker)])
                picker = i;
        const bVector3& pc = cars[size_t(carsLeft[size_t(picker)])];
        int far = 0;
        for (int i = 1; i < int(slotsLeft.size()); ++i)
            if (FormationModelD(pc, slots[size_t(slotsLeft[size_t(i)])]) >
                FormationModelD(pc, slots[size_t(slotsLeft[size_t(far)])]))
                far = i;
        const FormationSlot& target = slots[size_t(slotsLeft[size_t(far)])];
        int taker = 0;
        for (int i = 1; i < int(carsLeft.size()); ++i)
            if (FormationModelD(cars[size_t(carsLeft[size_t(i)])], target) <
                FormationModelD(cars[size_t(carsLeft[size_t(taker)])], target))
                taker = i;
        result[size_t(carsLeft[size_t(taker)])] = slotsLeft[size_t(far)];
        carsLeft.erase(carsLeft.begin() + taker);
        slotsLeft.erase(slotsLeft.begin() + far);
    }
    return result;
}

bVector3 FormationModelSpread(int i)
{
    const int lane = (i / 2 + 1) % 3 - 1;
    const int farther = i / 6;
    const int sign = 1 - 2 * (i % 2);
    return bVector3{float(lane) * 3.5f, 0.0f, float(farther * 5 + 25) * float(sign)};
}

std::vector<int> FormationModelSurround(const std::vector<float>& angles)
{
    std::vector<int> sorted;
    for (int i = 0; i < int(angles.size()); ++i) {
        // Insertion after every car of an equal or smaller angle keeps equal angles in order.
        size_t at = sorted.size();
        while (at > 0 && angles[size_t(sorted[at - 1])] > angles[size_t(i)])
            --at;
        sorted.insert(sorted.begin() + std::ptrdiff_t(at), i);
    }
    size_t k = 0;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (std::fabs(angles[size_t(sorted[i])]) < std::fabs(angles[size_t(sorted[k])]))
            k = i;
    std::vector<int> carAt;
    for (size_t j = 0; j < sorted.size(); ++j)
        carAt.push_back(sorted[(k + j) % sorted.size()]);
    return carAt;
}

// ---- the cases ----

std::unique_ptr<AIFormation> FormationSlotMake(int index)
{
    AIFormationParams params;
    const char* name = AIFormation::ClassName(index);
    return std::unique_ptr<AIFormation>(
        name != nullptr ? AIFormation::Factory::CreateInstance(UCrc32::HashString(name), &params) : nullptr);
}

// 0 to 10 cars: most anywhere round the suspect, some right on a slot, some on top of another car
// or at the mirror image of one (so that distances tie).
std::vector<bVector3> FormationSlotCars(FormationSlotRandom& random, const std::vector<FormationSlot>& slots)
{
    std::vector<bVector3> cars(size_t(random.Below(11)));
    for (size_t i = 0; i < cars.size(); ++i) {
        const int kind = random.Below(10);
        if (kind < 2 && !slots.empty()) {
            cars[i] = slots[size_t(random.Below(int(slots.size())))].offset;
        } else if (kind < 4 && i > 0) {
            cars[i] = cars[size_t(random.Below(int(i)))];
            if (kind == 3)
                cars[i].x = -cars[i].x;
        } else if (kind < 5) {
            // On the lattice of half metres: exact sums and distances meet more often.
            cars[i] = bVector3{float(random.Below(41) - 20) * 0.5f, 0.0f, float(random.Below(61) - 30) * 0.5f};
        } else {
            cars[i] = bVector3{random.Range(-30.0f, 30.0f), random.Range(-1.0f, 1.0f), random.Range(-40.0f, 40.0f)};
        }
    }
    return cars;
}

void FormationSlotExpectSame(const FormationSlot& a, const FormationSlot& b, const std::string& where)
{
    EXPECT_EQ(a.offset, b.offset) << where;
    EXPECT_EQ(a.aim, b.aim) << where;
    EXPECT_EQ(a.order, b.order) << where;
    EXPECT_EQ(a.goal, b.goal) << where;
}

TEST(FormationSlots, ChoiceAndAssignmentMatchTheModelOnEveryFormation)
{
    int placedCars = 0, runs = 0;
    for (int index = 0; index < AIFormation::kFormationCount; ++index) {
        std::unique_ptr<AIFormation> formation = FormationSlotMake(index);
        ASSERT_NE(formation, nullptr) << index;
        auto* closing = dynamic_cast<AIFormationClosing*>(formation.get());
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            FormationSlotRandom random(seed * 31u + uint32_t(index));
            if (closing != nullptr)
                closing->CloseIn(random.Range(0.0f, closing->GetReadyTime()));
            const std::vector<FormationSlot>& slots = formation->GetSlots();
            const std::vector<bVector3> cars = FormationSlotCars(random, slots);
            const std::string where = std::string(formation->GetName()) + " seed " + std::to_string(seed) + " cars " +
                                      std::to_string(cars.size());

            std::vector<FormationSlot> chosen(slots.size());
            const int32_t n = FormationSlots::ChooseSlots(slots.data(), int32_t(slots.size()), cars.data(),
                                                          int32_t(cars.size()), formation->GetMaxCars(), chosen.data());
            const std::vector<FormationSlot> expected = FormationModelChoose(slots, cars, formation->GetMaxCars());
            ASSERT_EQ(n, int32_t(expected.size())) << where;
            chosen.resize(size_t(n));
            for (size_t i = 0; i < expected.size(); ++i)
                FormationSlotExpectSame(chosen[i], expected[i], where + " chosen " + std::to_string(i));

            std::vector<int32_t> slotOfCar(cars.size(), 7);
            std::vector<int32_t> order(cars.size(), -1);
            const int32_t placed = FormationSlots::AssignSlots(cars.data(), int32_t(cars.size()), chosen.data(),
                                                               int32_t(chosen.size()), slotOfCar.data(), order.data());
            const std::vector<int> model = FormationModelAssign(cars, expected);
            ASSERT_EQ(placed, int32_t(expected.size())) << where;
            for (size_t c = 0; c < cars.size(); ++c)
                EXPECT_EQ(slotOfCar[c], model[c]) << where << " car " << c;
            // Every placed car is listed once in the placing order.
            std::vector<int> seen(cars.size(), 0);
            for (int32_t i = 0; i < placed; ++i)
                ++seen[size_t(order[size_t(i)])];
            for (size_t c = 0; c < cars.size(); ++c)
                EXPECT_EQ(seen[c], slotOfCar[c] >= 0 ? 1 : 0) << where << " car " << c;
            placedCars += placed;
            ++runs;
        }
    }
    // The sets are not all empty: a good share of cars were placed.
    EXPECT_GT(placedCars, runs);
}

TEST(FormationSlots, SpreadPatternAndItsAssignmentMatchTheModel)
{
    for (int i = 0; i < 40; ++i) {
        const FormationSlot s = FormationSlots::SpreadSlot(i);
        EXPECT_EQ(s.offset, FormationModelSpread(i)) << i;
        EXPECT_EQ(s.aim, (bVector3{0.0f, 0.0f, 0.0f})) << i;
        EXPECT_EQ(s.goal, 0u) << i;
    }
    // The first eight: ahead and behind in the middle lane, then right, then left, then 5 m farther.
    const float expected[8][2] = {{0, 25}, {0, -25}, {3.5f, 25}, {3.5f, -25}, {-3.5f, 25}, {-3.5f, -25}, {0, 30}, {0, -30}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(FormationSlots::SpreadSlot(i).offset.x, expected[i][0]) << i;
        EXPECT_EQ(FormationSlots::SpreadSlot(i).offset.z, expected[i][1]) << i;
    }
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        FormationSlotRandom random(seed);
        const std::vector<bVector3> cars = FormationSlotCars(random, {});
        std::vector<FormationSlot> slots;
        for (size_t i = 0; i < cars.size(); ++i)
            slots.push_back(FormationSlots::SpreadSlot(int32_t(i)));
        std::vector<int32_t> slotOfCar(cars.size(), 7);
        FormationSlots::AssignSlots(cars.data(), int32_t(cars.size()), slots.data(), int32_t(slots.size()),
                                    slotOfCar.data(), nullptr);
        const std::vector<int> model = FormationModelAssign(cars, slots);
        for (size_t c = 0; c < cars.size(); ++c)
            EXPECT_EQ(slotOfCar[c], model[c]) << "seed " << seed << " car " << c;
    }
}

TEST(FormationSlots, SurroundOrderMatchesTheModel)
{
    for (uint32_t seed = 1; seed <= 500; ++seed) {
        FormationSlotRandom random(seed);
        std::vector<float> angles(size_t(random.Below(11)));
        for (size_t i = 0; i < angles.size(); ++i) {
            const int kind = random.Below(6);
            if (kind == 0 && i > 0)
                angles[i] = angles[size_t(random.Below(int(i)))];
            else if (kind == 1 && i > 0)
                angles[i] = -angles[size_t(random.Below(int(i)))];
            else
                angles[i] = random.Range(-3.14159f, 3.14159f);
        }
        std::vector<int32_t> carAt(angles.size(), -1);
        FormationSlots::SurroundOrder(angles.data(), int32_t(angles.size()), carAt.data());
        const std::vector<int> model = FormationModelSurround(angles);
        for (size_t j = 0; j < angles.size(); ++j)
            EXPECT_EQ(carAt[j], model[j]) << "seed " << seed << " position " << j;
    }
}

// Hand-worked cases that show the rules' particular turns.
TEST(FormationSlots, ChoiceKeepsALowerOrderOnlyWhenItIsAlsoNearer)
{
    // Slot 1 (order 3) is far from the car, slot 2 (order 1) farther still: the walk keeps slot 1,
    // because the later slot must be both of no higher order and no farther.
    const FormationSlot slots[] = {{{0, 0, 5}, {0, 0, 0}, 3, 0}, {{0, 0, 40}, {0, 0, 0}, 1, 0}, {{0, 0, 6}, {0, 0, 0}, 3, 0}};
    const bVector3 car[] = {{0, 0, 0}};
    FormationSlot chosen[3];
    ASSERT_EQ(FormationSlots::ChooseSlots(slots, 3, car, 1, 6, chosen), 1);
    EXPECT_EQ(chosen[0].offset.z, 5.0f);
    // Equal sums and orders: the later slot wins.
    const FormationSlot twins[] = {{{-3, 0, 0}, {0, 0, 0}, 1, 0}, {{3, 0, 0}, {0, 0, 0}, 1, 0}};
    ASSERT_EQ(FormationSlots::ChooseSlots(twins, 2, car, 1, 6, chosen), 1);
    EXPECT_EQ(chosen[0].offset.x, 3.0f);
    // No more slots than cars, nor than maxCars.
    const bVector3 many[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(FormationSlots::ChooseSlots(slots, 3, many, 3, 2, chosen), 2);
    EXPECT_EQ(FormationSlots::ChooseSlots(slots, 3, many, 0, 6, chosen), 0);
}

TEST(FormationSlots, AssignmentServesTheWorstPlacedSlotFirstAndCountsForeAftAQuarter)
{
    // Two slots 8 m ahead and 8 m behind; car A sits 1 m ahead, car B 12 m behind. A's farthest
    // slot is the rear one (D = 9 / 4 = 2.25) and B's the front one (D = 20 / 4 = 5): B has the
    // largest W and names the front slot, which A (D = 7 / 4) is nearer to, so A takes it; B then
    // gets the rear one.
    const FormationSlot slots[] = {{{0, 0, 8}, {0, 0, 0}, 1, 0}, {{0, 0, -8}, {0, 0, 0}, 1, 0}};
    const bVector3 cars[] = {{0, 0, 1}, {0, 0, -12}};
    int32_t slotOf[2] = {-1, -1}, order[2] = {-1, -1};
    ASSERT_EQ(FormationSlots::AssignSlots(cars, 2, slots, 2, slotOf, order), 2);
    EXPECT_EQ(slotOf[0], 0);
    EXPECT_EQ(slotOf[1], 1);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);
    // A side error of 2 m outweighs a fore-aft error of 7 m (7 / 4 = 1.75).
    EXPECT_FLOAT_EQ(FormationSlots::SlotDistance(bVector3{0, 0, 7}, slots[0]), 0.25f);
    EXPECT_FLOAT_EQ(FormationSlots::SlotDistance(bVector3{2, 0, 8}, slots[0]), 2.0f);
    EXPECT_FLOAT_EQ(FormationSlots::SlotDistance(bVector3{0, 5, 1}, slots[0]), 1.75f);
    // More slots than cars: the cars run out first; no cars, nothing placed.
    const bVector3 one[] = {{0, 0, 0}};
    EXPECT_EQ(FormationSlots::AssignSlots(one, 1, slots, 2, slotOf, nullptr), 1);
    EXPECT_EQ(FormationSlots::AssignSlots(one, 0, slots, 2, slotOf, nullptr), 0);
}

TEST(FormationSlots, SurroundStartsWithTheCarMostNearlyAheadAndGoesRound)
{
    // Angles -2, -0.5, 0.3, 1.5 (given out of order): sorted, the car at 0.3 is most nearly ahead.
    const float angles[] = {1.5f, -0.5f, 0.3f, -2.0f};
    int32_t carAt[4] = {};
    FormationSlots::SurroundOrder(angles, 4, carAt);
    EXPECT_EQ(carAt[0], 2);
    EXPECT_EQ(carAt[1], 0);
    EXPECT_EQ(carAt[2], 3);
    EXPECT_EQ(carAt[3], 1);
    // The points: ahead, right, behind, left on the circle (x to the right, z ahead).
    const bVector3 p0 = FormationSlots::SurroundPoint(0, 4, 5.0f), p1 = FormationSlots::SurroundPoint(1, 4, 5.0f);
    const bVector3 p2 = FormationSlots::SurroundPoint(2, 4, 5.0f), p3 = FormationSlots::SurroundPoint(3, 4, 5.0f);
    EXPECT_NEAR(p0.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p0.z, 5.0f, 1e-5f);
    EXPECT_NEAR(p1.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p1.z, 0.0f, 1e-5f);
    EXPECT_NEAR(p2.z, -5.0f, 1e-5f);
    EXPECT_NEAR(p3.x, -5.0f, 1e-5f);
    EXPECT_EQ(p1.y, 0.0f);
    // An angle that is no number does not break the order.
    const float broken[] = {std::nanf(""), 0.5f, -0.25f};
    int32_t order3[3] = {-1, -1, -1};
    FormationSlots::SurroundOrder(broken, 3, order3);
    std::vector<int> seen(3, 0);
    for (int32_t c : order3) {
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 3);
        ++seen[size_t(c)];
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1}));
}

} // namespace
