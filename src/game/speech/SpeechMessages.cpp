/*
 * Reads raw message payloads for the radio: one decoder copies fields out of the bytes behind the
 * header, the other follows a scene key into the attribute database.
 */
#include "game/speech/SpeechMessages.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/PellianMessage.h"

#include <cstring>

namespace Speech {

bool DecodeStagingEntered(const Pellian::Message& message, uint32_t* vehicle, float* seconds)
{
    // The size counts the header too: 16 bytes plus two 4-byte fields make 24. A shorter message
    // leaves both outputs untouched.
    if (message.size < kStagingEnteredBytes)
        return false;
    const auto* payload = reinterpret_cast<const uint8_t*>(&message) + sizeof(Pellian::Message);
    std::memcpy(vehicle, payload, 4);
    std::memcpy(seconds, payload + 4, 4);
    return true;
}

uint32_t PursuitBreakerValue(const Pellian::Message& message)
{
    uint32_t value = 0;
    const uint32_t sceneKey = message.FilterWord();
    if (sceneKey == 0)
        return 0;
    if (Attrib::Collection* scene = Attrib::FindCollection(Attrib::StringToKey("nis"), sceneKey)) {
        value = scene->ValueOr<uint32_t>(kBreakerValueAttribute, 0);
    }
    return value;
}

} // namespace Speech
