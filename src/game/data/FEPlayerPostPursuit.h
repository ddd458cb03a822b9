#pragma once
// The post-pursuit record: what a pursuit of the player left behind when it ended, for the
// post-race screen. One record at most, made on first use (every field zero) and kept until its
// reader deletes it. The pursuit code fills it when the player's pursuit ends.
#include <cstdint>

namespace FE {

struct FEPlayerPostPursuit {
    int32_t outcome = 0;         // 2 busted, 3 escaped
    int32_t eventKey = 0;        // the event's key, for events of types 7, 8 and 9
    int32_t copsDeployed = 0;    // cop cars that joined the pursuit
    int32_t copsDestroyed = 0;
    int32_t criminalsBusted = 0; // the goal value of an event of type 8
    int32_t spikeStrips = 0;     // spike strips dodged
    int32_t roadblocks = 0;      // road blocks dodged
    int32_t infractions = 0;     // kinds of infraction reported
    float pursuitLength = 0.0f;  // seconds
    float fallbackValue = 0.0f;  // the goal value of an event of type 9
    float careerValue = 0.0f;
    float topSpeed = 0.0f;       // the gameplay system's first pursuit value
    float systemValue6 = 0.0f;   // the gameplay system's second pursuit value
    float eventValue = 0.0f;
    float racerValue = 0.0f;

    // The record, or null while none exists.
    static FEPlayerPostPursuit* Get() { return Slot(); }
    // The record, made when none exists.
    static FEPlayerPostPursuit& GetOrCreate()
    {
        if (Slot() == nullptr)
            Slot() = new FEPlayerPostPursuit();
        return *Slot();
    }
    static void Delete()
    {
        delete Slot();
        Slot() = nullptr;
    }

private:
    static FEPlayerPostPursuit*& Slot()
    {
        static FEPlayerPostPursuit* record = nullptr;
        return record;
    }
};

} // namespace FE
