/*
 * Turns a text of timed commands into calls on the effect manager and the spark pool. Parse builds
 * a list sorted by frame, and RunFrame walks it with the cursor next_, which only moves forward
 * until Parse or Clear rewinds it. Effects that a start command creates are kept in live_ under
 * the key of their name, where later commands look them up. Gone is installed as their destroy
 * callback and takes the entry out again. eRegisterStandInEffects supplies effect data for the
 * names that the built-in script uses.
 */
#include "game/render/device/particles/ParticleEffectScript.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleSpark.h"

#include <algorithm>
#include <sstream>

namespace {

struct OpName {
    const char* name;
    ParticleScriptCommand::Op op;
    // How many floats must follow the name. Parse reads exactly that many into the command's v, so
    // an entry can ask for at most four.
    int numbers;
};

constexpr OpName kOps[] = {
    {"start", ParticleScriptCommand::Start, 3},   {"stop", ParticleScriptCommand::Stop, 0},
    {"kill", ParticleScriptCommand::Kill, 0},     {"tint", ParticleScriptCommand::Tint, 4},
    {"velocity", ParticleScriptCommand::Velocity, 3}, {"move", ParticleScriptCommand::Move, 3},
    {"sparks", ParticleScriptCommand::Sparks, 4},
};

} // namespace

bool ParticleEffectScript::Parse(const std::string& text, std::string* error)
{
    // Commands are gathered aside and moved into commands_ only after the last line has passed, so
    // a refused text leaves the earlier commands and the cursor as they were.
    std::vector<ParticleScriptCommand> parsed;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string op, name;
        long long frame = 0;
        if (!(in >> frame))
            continue; // blank or comment
        const OpName* found = nullptr;
        // The name is required even for commands that take no numbers: "5 stop" leaves found null
        // and is refused.
        if (in >> op >> name)
            for (const OpName& o : kOps)
                if (op == o.name)
                    found = &o;
        ParticleScriptCommand c;
        // The frame is read as a signed 64-bit value so that a negative or too large number is
        // still visible here, before the cast to uint32_t.
        bool ok = found && frame >= 0 && frame <= 0x7FFFFFFF;
        for (int i = 0; ok && found && i < found->numbers; ++i)
            ok = bool(in >> c.v[i]);
        // A token left over after the expected numbers refuses the line, so "60 stop
        // CAR_TYRE_SMOKE 1" fails.
        std::string rest;
        if (!ok || (in >> rest)) {
            *error = "particle script line " + std::to_string(number) + " does not parse";
            return false;
        }
        if (parsed.size() >= kMaxCommands) {
            *error = "particle script holds more than 4096 commands";
            return false;
        }
        c.frame = uint32_t(frame);
        c.op = found->op;
        c.key = bStringHash(name.c_str());
        parsed.push_back(c);
    }
    // Lines may come in any frame order, but RunFrame needs them ascending. The sort must be
    // stable so that commands of one frame keep their script order, such as a start followed by a
    // velocity for the same effect.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ParticleScriptCommand& a, const ParticleScriptCommand& b) { return a.frame < b.frame; });
    commands_ = std::move(parsed);
    next_ = 0;
    return true;
}

AcidEffect* ParticleEffectScript::Find(uint32_t key) const
{
    for (const Live& l : live_)
        if (l.key == key)
            return l.effect;
    return nullptr;
}

// Static because the callback gets its script through user. The entry is matched by pointer; once
// it is gone, Find no longer returns the destroyed effect and a later start of that name can
// create a new one.
void ParticleEffectScript::Gone(void* user, AcidEffect* effect)
{
    auto* self = static_cast<ParticleEffectScript*>(user);
    self->live_.erase(std::remove_if(self->live_.begin(), self->live_.end(),
                                     [&](const Live& l) { return l.effect == effect; }),
                      self->live_.end());
}

void ParticleEffectScript::RunFrame(uint32_t frame)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    // Commands of skipped frames are dropped, not run late: calls for frame 24 and then 26 lose a
    // tint at 25. A second call for the same frame finds the cursor already past its commands and
    // does nothing.
    while (next_ < commands_.size() && commands_[next_].frame < frame)
        ++next_; // frames already passed
    for (; next_ < commands_.size() && commands_[next_].frame == frame; ++next_) {
        const ParticleScriptCommand& c = commands_[next_];
        AcidEffect* e = Find(c.key);
        switch (c.op) {
        case ParticleScriptCommand::Start:
            // One live effect per name: a repeated start is ignored and counts neither as started
            // nor as refused.
            if (e)
                break;
            e = m.CreateByKey(c.key, 0);
            if (!e) {
                ++refused_;
                break;
            }
            e->SetPosition({c.v[0], c.v[1], c.v[2]});
            // Both positions are made equal so that the new effect has no travelled path to fill
            // between where it was created and where the script puts it.
            e->previousPosition = e->Position();
            e->user = this;
            e->destroyCallback = &Gone;
            live_.push_back({c.key, e});
            ++started_;
            break;
        case ParticleScriptCommand::Stop:
            if (e)
                e->Stop();
            break;
        case ParticleScriptCommand::Kill:
            // Only raises the flag. The entry stays in live_ until Gone runs, so a start of the
            // same name before then is ignored.
            if (e)
                e->flags |= AcidEffect::kKillRequest;
            break;
        case ParticleScriptCommand::Tint:
            if (e)
                e->SetTint({c.v[0], c.v[1], c.v[2], c.v[3]});
            break;
        case ParticleScriptCommand::Velocity:
            if (e)
                e->SetVelocity({c.v[0], c.v[1], c.v[2]});
            break;
        case ParticleScriptCommand::Move:
            if (e)
                e->SetPosition({c.v[0], c.v[1], c.v[2]});
            break;
        case ParticleScriptCommand::Sparks: {
            // Needs no started effect, because the request carries the key itself. Elements 12 to
            // 14 hold the matrix's translation, and the command's fourth number is the rate.
            SparkSpawnRequest r;
            r.effectKey = c.key;
            r.matrix[12] = c.v[0], r.matrix[13] = c.v[1], r.matrix[14] = c.v[2];
            r.rate = c.v[3];
            SparkPool::Get().Queue(r);
            break;
        }
        }
    }
}

void ParticleEffectScript::Clear()
{
    AcidEffectManager& m = AcidEffectManager::Get();
    while (!live_.empty()) {
        AcidEffect* e = live_.back().effect;
        live_.pop_back();
        e->user = nullptr;
        m.Destroy(e);
    }
    // Rewinds so that the same commands can run again from the first one. The started and refused
    // counts are not reset.
    next_ = 0;
}

void eRegisterStandInEffects()
{
    struct Spec {
        const char* name;
        float rate, life, speed, spread;
        bool sparks;
    } specs[] = {
        {"CAR_TYRE_SMOKE", 40.0f, 2.0f, 1.5f, 60.0f, false},
        {"CAR_SPARKS", 300.0f, 0.4f, 6.0f, 120.0f, true},
        {"WORLD_STEAM", 15.0f, 3.0f, 0.8f, 20.0f, false},
    };
    for (const Spec& s : specs) {
        const uint32_t key = bStringHash(s.name);
        if (eGetAcidEffectData(key))
            continue;
        EmitterData e;
        // The xor gives the emitter a key that follows from the name but always differs from the
        // effect's own key.
        e.key = key ^ 0x5A5A5A5Au;
        e.rate = s.rate;
        e.lifetime = s.life;
        e.lifetimeVariance = 0.25f;
        e.speed = s.speed;
        e.speedVariance = 0.5f;
        e.spread = s.spread;
        // Positive gravity pulls towards -z and negative gravity lifts, so the sparks fall while
        // smoke and steam rise.
        e.gravity = s.sparks ? 9.8f : -0.5f;
        e.drag = s.sparks ? 0.0f : 0.8f;
        e.startSpin = 40.0f;
        e.sizeVariance = 0.3f;
        e.brightnessVariance = 0.2f;
        e.tintable = 1;
        e.sizeCurve[2] = 1.0f; // grows with age
        e.lifeMin = 0.2f, e.lifeMax = s.life;
        e.speedMin = s.speed * 0.5f, e.speedMax = s.speed;
        e.sizeMin = 20, e.sizeMax = 60;
        e.streakHeight = 2;
        e.restitution = 100;
        e.bounces = s.sparks ? 1 : 0;
        e.sparkGravity = -4.9f;
        eRegisterEmitterData(e);
        AcidEffectData d;
        d.key = key;
        d.emitters = {e.key};
        eRegisterAcidEffectData(d);
    }
}

// The smoke reaches x = 4 at frame 20, and the sparks of frames 30 and 31 are queued at that same
// spot. CAR_SPARKS is never started, since sparks commands need only its key.
const char* eStandInEffectsScript()
{
    return "# the stand-in car effects of a short drive\n"
           "1 start CAR_TYRE_SMOKE 0 0 0\n"
           "2 velocity CAR_TYRE_SMOKE 10 0 0\n"
           "10 move CAR_TYRE_SMOKE 2 0 0\n"
           "20 move CAR_TYRE_SMOKE 4 0 0\n"
           "25 tint CAR_TYRE_SMOKE 1 0.8 0.6 1\n"
           "30 sparks CAR_SPARKS 4 0 0 0.5\n"
           "31 sparks CAR_SPARKS 4 0 0 0.5\n"
           "40 move CAR_TYRE_SMOKE 6 0 0\n"
           "60 stop CAR_TYRE_SMOKE\n"
           "90 kill CAR_TYRE_SMOKE\n";
}
