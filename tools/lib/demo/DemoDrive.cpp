#include "demo/DemoDrive.h"

#include <algorithm>
#include <string>

namespace nrtools {

std::string DemoDriveScript(const DemoDrivePlan& plan)
{
    auto key = [](int step, int code, bool down) {
        return "at " + std::to_string(step) + " key " + std::to_string(code) + (down ? " down\n" : " up\n");
    };
    std::string text = "# The demo drive: throttle, left, right, brake (arrow keys of the default layout).\n"
                       "keyboard demo keyboard\n"
                       "clock game\n"
                       "mouse demo mouse\n";
    text += key(plan.gas, kDemoGasKey, true);
    text += key(plan.steerLeft, kDemoLeftKey, true);
    text += key(plan.steerRight, kDemoLeftKey, false);
    text += key(plan.steerRight, kDemoRightKey, true);
    text += key(plan.brake, kDemoRightKey, false);
    text += key(plan.brake, kDemoGasKey, false);
    text += key(plan.brake, kDemoBrakeKey, true);
    text += key(plan.end, kDemoBrakeKey, false);
    return text;
}

std::string DemoPursuitScript(DemoPursuitDrive drive)
{
    const bool escape = drive == DemoPursuitDrive::kEscape;
    std::string text =
        escape ? "# The pursuit drive that escapes: round three corners of the city, then away west at speed.\n"
        : drive == DemoPursuitDrive::kArrest
            ? "# The pursuit drive that is arrested: round three corners of the city, then down to the highway and east to a stop.\n"
            : "# The pursuit drive into a road block: round three corners of the city and into the link street at full "
              "throttle; the run then drives at the road block.\n";
    text += "keyboard demo keyboard\n"
            "clock game\n"
            "mouse demo mouse\n";
    // The keys held from a step of the game clock (60 a second) on, until the next entry: bit 1 the
    // throttle, 2 the brake, 4 left, 8 right.
    struct Held {
        int step, keys;
    };
    // Both drives speed north from the start up the city's west street and go right round three
    // corners: at (0, 100) east along the middle street, at (300, 100) south down the east street,
    // at (300, 0) west along the south street, where a patrol car placed on the street sees the car
    // speeding past. Each corner is taken at a crawl: the throttle off and the brake held down to
    // about 9 m/s, right held for 1.5 s with the pedals released, then 3 s of coasting while the
    // car's heading settles on the new street, and full throttle again.
    constexpr Held kApproach[] = {
        {60, 1},   {382, 2},  {491, 8},  {580, 0},  {760, 1},  {1298, 2},
        {1515, 8}, {1604, 0}, {1784, 1}, {2070, 2}, {2181, 8}, {2270, 0},
        {2450, 1},
    };
    // The escape, on the open ground west and south of the city: full throttle west past the
    // patrol car and the corner (0, 0), then a tight circle to the left (left held 20 steps of every
    // 30, the throttle on) round about (-250, -230), where the police gather, put up a road block
    // with spike strips on the highway and send the helicopter, which comes down over the car.
    // The circle is left on its southern side (about (-200, -290)) with the car heading north-east;
    // right held for 2 s turns it east, it runs straight on at full throttle for about 7 s, then
    // swings into a wide circle to the left (left tapped for 8 steps of every 33) round the city
    // and over the open ground at up to 50 m/s, until the police lose it and the cooldown runs out.
    // At that speed the car turns no tighter than a circle some 750 m across, so where it starts
    // decides where it goes: begun heading north-east, a circle to the left ran over the world's
    // west edge (x -600 to 650, z -650 to 650), which a car past them falls off, and one to the
    // right took the car so far from the helicopter that it lost the car and left while the cars
    // still pursued. Begun heading east from there, the circle keeps to about x -420 to 330 and
    // z -300 to 620, and the helicopter stays over the pursuit until the police lose the car.
    constexpr int kCircleFrom = 3240, kCircleUntil = 4200, kTurnFrom = 4220, kTurnUntil = 4340;
    constexpr int kSweepFrom = 4740, kSweepUntil = 17000;
    constexpr int kSweepTap = 8;
    // The arrest: braked before the corner (0, 0) and left down the link street to the highway, left
    // again onto it (both corners as above) and east along it at full throttle for 7 s, while the
    // police put a road block on the highway further east; braked to a stop at about x = 250, short
    // of the road block and of the police cars gathering on the highway (braked later, the car ran
    // into one of them at full speed and was thrown off the road), the brake released as the car
    // stands, and the police box it in.
    constexpr Held kArrest[] = {
        {2988, 2}, {3215, 4}, {3304, 0}, {3484, 1}, {3722, 2}, {3811, 4},
        {3904, 0}, {4084, 1}, {4500, 2}, {4821, 0},
    };
    constexpr int kCodes[] = {kDemoGasKey, kDemoBrakeKey, kDemoLeftKey, kDemoRightKey};
    constexpr int kOrder[] = {0, 2, 3, 1}; // the keys by scan code, as each step's changes are listed
    int held = 0;
    auto change = [&](const Held& h) {
        for (bool down : {false, true})
            for (int i : kOrder) {
                const int bit = 1 << i;
                if (((held & bit) != 0) != ((h.keys & bit) != 0) && ((h.keys & bit) != 0) == down)
                    text += "at " + std::to_string(h.step) + " key " + std::to_string(kCodes[i]) + (down ? " down\n" : " up\n");
            }
        held = h.keys;
    };
    for (const Held& h : kApproach)
        change(h);
    if (escape) {
        for (int step = kCircleFrom; step < kCircleUntil; step += 30) {
            change({step, 1 | 4});
            change({std::min(step + 20, kCircleUntil), 1});
        }
        change({kTurnFrom, 1 | 8});
        change({kTurnUntil, 1});
        for (int step = kSweepFrom; step < kSweepUntil; step += 33) {
            change({step, 1 | 4});
            change({step + kSweepTap, 1});
        }
        change({kSweepUntil, 2});
        change({kSweepUntil + 300, 0});
    } else if (drive == DemoPursuitDrive::kArrest) {
        for (const Held& h : kArrest)
            change(h);
    } else {
        // The arrest's turn into the link street, and the throttle on down it.
        for (const Held& h : kArrest) {
            change(h);
            if (h.keys == 1)
                break;
        }
    }
    return text;
}

} // namespace nrtools
