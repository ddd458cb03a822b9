#pragma once
// One leg of a mission: an activity of its own and the mission constraints listed among its
// activity's Children. The mission status makes one leg current at a time; the leg only gathers
// its constraints (naming its activity their owner) and disarms them when it is deactivated. It
// never arms a constraint itself.
#include <cstdint>
#include <vector>

class GMissionConstraint;
class GRuntimeInstance;

class GMissionLeg {
public:
    // The key of a leg collection's parent ("mission_leg"), and of the constraint template.
    static constexpr uint32_t kLegTemplateKey = 0xF885FE72;
    static constexpr uint32_t kConstraintTemplateKey = 0x1EF56BA1;

    // Binds the activity instance of the leg collection `legKey` (none: the leg holds no activity
    // and gathers nothing), then gathers the constraints among its Children.
    explicit GMissionLeg(uint32_t legKey);
    // Deactivates the leg, then forgets its constraints and its activity.
    virtual ~GMissionLeg();
    GMissionLeg(const GMissionLeg&) = delete;
    GMissionLeg& operator=(const GMissionLeg&) = delete;

    // Releases the leg's activity, then disarms every constraint that holds a listener. A second
    // call deletes nothing (every listener is gone already).
    void Deactivate();
    // The first constraint, in Children order, whose Name contains `text` (case-insensitive; an
    // empty text matches the first); null when none.
    GMissionConstraint* FindConstraint(const char* text) const;
    // The key of an element of the activity's Children whose Name contains `text`: type -1 any
    // record, otherwise only a registered runtime instance of that type code; 0 when none.
    uint32_t FindChildKey(const char* text, int type) const;
    // Advances the listener of every armed constraint, in order.
    void UpdateListeners(float seconds);

    GRuntimeInstance* GetActivity() const { return mActivity; }
    const std::vector<GMissionConstraint*>& GetConstraints() const { return mConstraints; }
    // The Name attribute of the leg's activity (empty without one).
    const char* GetName() const;

private:
    void GatherConstraints();

    std::vector<GMissionConstraint*> mConstraints;
    GRuntimeInstance* mActivity = nullptr;
};
