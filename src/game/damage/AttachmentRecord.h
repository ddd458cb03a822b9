#pragma once
// Attachments hold one damage part on another (hinges, latches, bolted joints). Their limits and
// break rules come from the shared text "CARS\Damage\SocketDefaults.txt": blocks named
// ATTACHMENT_<name> of "key = value" property lines.
#include "game/core/math/bMatrix.h"
#include "game/damage/LatticeFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AttachPart;

enum AttachmentFlags : uint8_t {
    kAttachConstrained = 0x01, // limits applied each tick
    kAttachBroken = 0x02,
    kAttachLocked = 0x04,      // holds the part rigidly (derived)
    kAttachBreakInRoll = 0x08, // can break only while the car lies on its roof
    kAttachStrained = 0x10,    // a limit was reached; cleared when reported
    kAttachWeakened = 0x20,
    kAttachHasLatch = 0x40,
    kAttachRigid = 0x80,       // a RIGID_ block: holds rigid pieces
};

// Constraint parameters of one axis: {AMin, AMax, AStrength, BMin, BMax, BStrength}.
enum ConstraintParam { kAMin, kAMax, kAStrength, kBMin, kBMax, kBStrength, kConstraintParamCount };
// Axes 0-2 are positions x, y, z; 3-5 rotations x, y, z.
constexpr int kConstraintAxes = 6;
constexpr int kConstraintLevels = 3;

struct AttachmentRecord {
    uint32_t nameKey = 0;
    uint32_t anchorPartKey = 0;
    uint32_t heldPartKey = 0;
    float constraints[kConstraintLevels][kConstraintAxes][kConstraintParamCount];

    uint32_t breakInsteadKey = 0;
    float breakInsteadValue = 0.0f;
    uint32_t breakAfterKeys[2] = {0, 0};
    int breakAfterCount = 0;
    float breakAfterValue = 0.0f;

    float radius = 0.3f;
    float damageLevels[3] = {1000.0f, 1000.0f, 1000.0f};
    float reportThresholds[3] = {1000.0f, 1000.0f, 1000.0f};
    uint32_t linkDamageLevelKey = 0;
    float damageLevelMul = 1.0f; // the reciprocal of the value given
    float windDownForce = 0.0f;
    uint32_t damageTargetKeys[3] = {0, 0, 0};
    int damageTargetCount = 0;

    // Resolved when the part tree is built.
    AttachPart* heldPart = nullptr;
    AttachPart* anchorPart = nullptr;
    uint8_t anchorParticle = 255; // 255 = none
    uint8_t extraParticleCount = 0;
    std::vector<uint8_t> extraParticles;
    std::vector<std::array<float, 3>> restAngles; // per listed particle, taken at its first limiting
    float anchorPoint[3] = {0, 0, 0};
    float anchorRestPosition[3] = {0, 0, 0};
    // The hinge frame in the damage geometry's space (its z row is the hinge axis, the authoring
    // tool's up axis), the current world frame and its inverse, and the frame relative to the
    // anchor part.
    bMatrix4 restTransform{};
    bMatrix4 transform{};
    bMatrix4 inverseTransform{};
    bMatrix4 localTransform{};
    // The attachment's frame bound to the anchor part's lattice when it is anchored (axes of
    // length 0.1); unset when the anchor part has no polygons.
    LatticeFrameBinding frameBinding;
    // Resolved from the keys when the attachment is anchored: the BreakAfter targets, the
    // attachments named by DamageTarget (whose constraint levels the limits follow) and the one
    // named by LinkDamageLevel.
    AttachmentRecord* breakAfter[2] = {nullptr, nullptr};
    AttachmentRecord* linked[3] = {nullptr, nullptr, nullptr};
    AttachmentRecord* linkDamageLevel = nullptr;

    float damageAmount = 0.0f;
    uint8_t flags = kAttachConstrained | kAttachLocked;
    uint8_t constraintLevel = 0;
    uint32_t lastImpactSerial = 0;

    AttachmentRecord();
};

// Applies one "key = value" line to the record. True for a line that sets a value, and for a
// comment or a line without a known key (no effect); false for a line that does not parse.
bool ParsePartProperty(AttachmentRecord& record, const char* line);

// Parses a SocketDefaults text, appending one record per ATTACHMENT_ block. False, with the
// reason in `error`, when a property line does not parse; the records read so far stay.
bool ParseSocketDefaultsText(const char* text, std::size_t length, std::vector<AttachmentRecord>& out,
                             std::string* error = nullptr);
// Reads the file through the core file layer; false when it cannot be opened or does not parse.
bool ReadSocketDefaults(const char* path, std::vector<AttachmentRecord>& out, std::string* error = nullptr);
