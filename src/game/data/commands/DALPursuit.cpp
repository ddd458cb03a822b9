/*
 * Reads the player's current pursuit for the pursuit display. Each question starts from
 * PlayerVehicle, goes through PlayerPursuit, and then reads the pursuit view, so a missing vehicle
 * or pursuit makes the float questions answer false. Nothing is stored between calls. A few
 * integer questions have an answer without a pursuit and are settled before that check.
 */
#include "game/data/commands/DALPursuit.h"

#include "game/data/commands/DALRacer.h"
#include "game/data/commands/DALRacerWorld.h"

#include <cmath>

DALLiveVehicle* DALPursuit::PlayerVehicle()
{
    IGameplay& world = Seam<IGameplay>::Get();
    // The count is checked before vehicle 0 is asked for, and a vehicle without the kIVehicle
    // interface is treated as none.
    DALLiveVehicle* vehicle = world.PlayerVehicleCount() > 0 ? world.PlayerVehicle(0) : nullptr;
    return vehicle != nullptr && vehicle->Has(DALLiveVehicle::kIVehicle) ? vehicle : nullptr;
}

const DALPursuitView* DALPursuit::PlayerPursuit()
{
    const DALLiveVehicle* vehicle = PlayerVehicle();
    // The pursuit is read only from a vehicle that has the AI interface; the result can still be
    // null when there is no pursuit.
    if (vehicle == nullptr || !vehicle->Has(DALLiveVehicle::kIVehicleAI))
        return nullptr;
    return vehicle->Pursuit();
}

float DALPursuit::ScaledBustSide(float meter)
{
    // Negative meter values belong to the other side and give 0. A positive one is multiplied by
    // the race's factor for racer 0, or by 1 outside a race: 0.5 with factor 1.2 gives 0.6. The
    // product is not capped here.
    if (meter < 0.0f)
        return 0.0f;
    const DALRaceStatusView* status = Seam<IGameplay>::Get().LiveRaceStatus();
    const float factor = status != nullptr ? status->MeterFactor(DALRacer::SelectRacer(0)) : 1.0f;
    return meter * factor;
}

float DALPursuit::CooldownLength(const DALPursuitView& pursuit) { return pursuit.CooldownAttribute() - kCooldownOffset; }

bool DALPursuit::GetFloat(int32_t id, float* out, int32_t, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    const DALPursuitView* pursuit = PlayerPursuit();
    if (pursuit == nullptr)
        return false;
    switch (id) {
    case 9000:
        *out = pursuit->Float1();
        return true;
    case 9001:
        *out = pursuit->Float2();
        return true;
    case 9002:
        *out = ScaledBustSide(pursuit->MeterValue());
        return true;
    case 9003:
        *out = BustSide(pursuit->MeterValue());
        return true;
    case 9004:
        *out = EvadeSide(pursuit->MeterValue());
        return true;
    case 9005:
        *out = CooldownLength(*pursuit);
        return true;
    case 9006:
        *out = pursuit->CooldownTimer();
        return true;
    case 9007: {
        const DALLiveVehicle* player = PlayerVehicle();
        if (player == nullptr || !player->Has(DALLiveVehicle::kIRigidBody))
            return false;
        float here[3];
        player->Position(here);
        const DALLiveVehicle* excluded = pursuit->ExcludedVehicle();
        // Starts beyond the radar range, so the first pursuer within range always replaces it.
        float nearest = kRadarRange + 10.0f;
        bool found = false;
        const int32_t count = pursuit->PursuerCount();
        for (int32_t i = 0; i < count; ++i) {
            // Leaves out the excluded vehicle, inactive or disabled ones, and those without a
            // rigid body to take a position from.
            const DALLiveVehicle* cop = pursuit->Pursuer(i);
            if (cop == nullptr || cop == excluded || !cop->IsActive() || cop->IsDisabled() ||
                !cop->Has(DALLiveVehicle::kIRigidBody))
                continue;
            float there[3];
            cop->Position(there);
            const float dx = there[0] - here[0];
            const float dy = there[1] - here[1];
            const float dz = there[2] - here[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A pursuer exactly at the range still counts; the height difference is part of the
            // distance.
            if (d <= kRadarRange && d < nearest) {
                nearest = d;
                found = true;
            }
        }
        // No pursuer in range answers false, so the caller can tell it from a ratio of 1, which
        // means one at the very edge.
        if (!found)
            return false;
        // Nearest distance as a share of the range: a pursuer at half the range gives 0.5, and
        // smaller means closer.
        float ratio = nearest / kRadarRange;
        ratio = ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
        *out = ratio;
        return true;
    }
    case 9008:
        *out = static_cast<float>(pursuit->CostToState());
        return true;
    default:
        return false;
    }
}

bool DALPursuit::GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    const DALPursuitView* pursuit = PlayerPursuit();
    switch (id) {
    // Gives 1 for a pursuit whose first byte is clear or whose second is set; without a pursuit it
    // is 0 and still answered.
    case 9009:
        *out = (pursuit != nullptr && (!pursuit->ActiveByte() || pursuit->SecondByte())) ? 1 : 0;
        return true;
    case 9010: {
        // A pursuit decides by its held meter. Without one, racer 0's flags 0x8A decide, but only
        // during a race; outside a race the answer is false.
        if (pursuit != nullptr) {
            *out = pursuit->MeterHeld() ? 1 : 0;
            return true;
        }
        if (Seam<IGameplay>::Get().LiveRaceStatus() == nullptr)
            return false;
        const DALRacerView* racer = DALRacer::SelectRacer(0);
        *out = racer != nullptr && racer->HasFlags(0x8A) ? 1 : 0;
        return true;
    }
    default:
        break;
    }
    // The remaining ids read the pursuit directly, so they need this check first.
    if (pursuit == nullptr)
        return false;
    switch (id) {
    case 9011: {
        const DALLiveVehicle* player = PlayerVehicle();
        *out = player != nullptr && player->AIPursuitState() ? 1 : 0;
        return true;
    }
    // The comparison is strict: a timer exactly at the limit gives 0.
    case 9012:
        *out = kLostSightLimit > pursuit->LostSightTimer() ? 1 : 0;
        return true;
    case 9013:
    case 9014:
    case 9015:
    case 9016:
    // Maps ids 9013 to 9017 onto counters 1 to 5; 9015, for example, reads counter 3.
    case 9017:
        *out = pursuit->Counter(id - 9012);
        return true;
    default:
        return false;
    }
}
