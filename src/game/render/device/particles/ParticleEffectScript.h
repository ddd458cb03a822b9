#pragma once
// A stand-in for the car and world effects that drive the particle system: a script of timed
// commands, one a line, "<frame> <command> <name> [numbers]" ('#' starts a comment):
//   start <effect> x y z        creates the effect (by the key of its name) at the position
//   stop <effect>               stops it (its clouds are given back)
//   kill <effect>               asks the manager to destroy it
//   tint <effect> r g b a       tints its tintable emitters
//   velocity <effect> x y z     sets its emitters' velocity
//   move <effect> x y z         moves it (the emitters fill the path travelled)
//   sparks <effect> x y z rate  queues a spark request of the effect at the position
// Effect names are keyed with bStringHash. Lines that do not parse are refused with their number;
// a script holds at most 4,096 commands.
#include <cstdint>
#include <string>
#include <vector>

class AcidEffect;

struct ParticleScriptCommand {
    enum Op : uint8_t { Start, Stop, Kill, Tint, Velocity, Move, Sparks };
    uint32_t frame = 0;
    Op op = Start;
    uint32_t key = 0;
    float v[4] = {};
};

class ParticleEffectScript {
public:
    static constexpr size_t kMaxCommands = 4096;

    // Parses the script; false with *error naming the first bad line (nothing is kept then).
    bool Parse(const std::string& text, std::string* error);
    // Runs the commands of the given frame (in script order).
    void RunFrame(uint32_t frame);
    // Destroys the effects the script started.
    void Clear();

    const std::vector<ParticleScriptCommand>& Commands() const { return commands_; }
    uint32_t Started() const { return started_; }
    uint32_t Refused() const { return refused_; }

private:
    struct Live {
        uint32_t key;
        AcidEffect* effect;
    };
    std::vector<ParticleScriptCommand> commands_;
    std::vector<Live> live_;
    size_t next_ = 0;
    uint32_t started_ = 0, refused_ = 0;
    AcidEffect* Find(uint32_t key) const;
    static void Gone(void* user, AcidEffect* effect);
};

// The stand-in car and world effects: registers the effect data they use ("CAR_TYRE_SMOKE",
// "CAR_SPARKS" and "WORLD_STEAM", keyed with bStringHash) unless content registered them, and
// the script of a short drive (smoke that follows the car, a tint, sparks, the stop).
void eRegisterStandInEffects();
const char* eStandInEffectsScript();
