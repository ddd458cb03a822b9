#pragma once
// The skill and catch-up figures a vehicle AI reports to whoever asks for them.

// The skill triple a vehicle AI reports: the base skill, the skill with this think's catch-up
// change (0..1) and the part of that sum above 1 (0..1). The base vehicle AI reports the shared
// record of zeros.
struct AISkill {
    float skill = 0.0f;
    float adjustedSkill = 0.0f;
    float surplus = 0.0f;
};

// The results of a vehicle's catch-up (the rubber band toward the player): the blend weight of its
// curves, the progress through the event, the signed distance by which it trails the player (m),
// the bias (-1..1) and the skill change of this think. The base vehicle AI reports the shared
// empty record (all zero); the racing AIs keep their own, with its attributes and history.
struct AICatchUp {
    float strength = 0.0f;
    float progress = 0.0f;
    float distance = 0.0f;
    float bias = 0.0f;
    float delta = 0.0f;
};
