#pragma once
// The upload of user content to the online service's blob store: a kind of upload (IUploadable)
// lists the local user's blobs of its type, adds the new one under the first free name
// ("PHOTO_0" .. "PHOTO_9"), or, when all are taken, reports the store full so that the player may
// replace the oldest (its content, then its record). OnlinePhoto is the photo of photo mode.
#include "packages/vorn/base/VornDate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {
class FieldPacket;
}

class IUploadable {
public:
    static constexpr uint32_t kListTimeoutMs = 10000;
    static constexpr uint32_t kAddTimeoutMs = 30000;
    static constexpr int32_t kCancelled = -104;

    virtual ~IUploadable();
    // Lists the user's blobs of this kind; the answer adds or reports the store full.
    void Upload();
    virtual void Cancel();
    // Replaces the oldest blob (after OnStorageFull): its content, then its record.
    void ReplaceOldest();

    virtual void OnUploaded(int64_t blobId) = 0;
    virtual void OnFailed(int32_t code) = 0;
    virtual void OnStorageFull() = 0;
    virtual int GetMaxKept() const = 0;
    virtual const std::vector<uint8_t>& GetData() const = 0;
    virtual const char* GetShortDescription() const = 0;
    virtual const char* GetLongDescription() const = 0;
    virtual int32_t GetFormatType() const = 0;
    virtual const char* GetLocale() const = 0;
    virtual const char* GetTypeName() const = 0;
    virtual int32_t GetBlobType() const = 0;
    // The attribute pairs {key, value}.
    virtual const std::vector<std::pair<std::string, std::string>>& GetAttributes() const = 0;

    // What the requests' completions do.
    void HandleListReply(const Vorn::FieldPacket& reply);
    void HandleAdded(const Vorn::FieldPacket& reply);
    void HandleContentUpdated();

    const char* BlobName() const { return mBlobName; }
    int64_t ReplaceCandidate() const { return mCandidateId; }

private:
    enum Slot { kList, kAdd, kContent, kInfo, kSlots };
    void Send(Slot slot, Vorn::FieldPacket& request, uint32_t timeoutMs);
    void AddBlob(int index);
    void OnReply(Vorn::FieldPacket* reply, void* data, int length);

    uint32_t mTids[kSlots] = {};
    int64_t mCandidateId = -1;
    Vorn::VornDateTime mCandidateTime;
    char mCandidateName[32] = {};
    char mBlobName[32] = {};
};

class OnlinePhoto final : public IUploadable {
public:
    // What photo mode hears: the upload succeeded, failed, or the store is full.
    enum State : int32_t { kStorageFull = 13, kFailed = 14, kSucceeded = 15 };
    using StateSink = void (*)(int32_t state);
    static void SetStateSink(StateSink sink);

    // The car's figures that go with a photo, as the garage's statistics give them.
    struct CarFigures {
        float mph0To60 = 0.0f;   // seconds from rest to 60 mph
        float mph0To100 = 0.0f;  // seconds from rest to 100 mph
        float mph60To0 = 0.0f;   // seconds to stop from 60 mph
        float topSpeed = 0.0f;   // mph
        float torque = 0.0f;     // peak torque, N m
        float torqueRpm = 0.0f;  // the engine speed of the peak torque
        float power = 0.0f;      // peak power, hp
    };

    void SetPicture(const std::vector<uint8_t>& jpeg) { mData = jpeg; }
    // The photo is of the player's car with that handle: its figures go with it, from the player
    // car database and the car's statistics (nothing but the model, 0, for an unknown handle).
    void SetCar(int32_t carHandle);
    // The figures in their order: the model (the car's display-name key, written whole), the
    // three times, the top speed, the torque at its engine speed and the power.
    void SetCarFigures(uint32_t displayNameKey, const CarFigures& figures);

    void OnUploaded(int64_t blobId) override;
    void OnFailed(int32_t code) override;
    void OnStorageFull() override;
    int GetMaxKept() const override { return 10; }
    const std::vector<uint8_t>& GetData() const override { return mData; }
    const char* GetShortDescription() const override { return "SKD Nightrun"; }
    // "Skarda(TM) Nightrun" with the trade-mark sign as the one byte 0x99.
    const char* GetLongDescription() const override { return "Skarda\x99 Nightrun"; }
    int32_t GetFormatType() const override { return 2; }
    const char* GetLocale() const override { return "en_US"; }
    const char* GetTypeName() const override { return "PHOTO"; }
    int32_t GetBlobType() const override { return 12; }
    const std::vector<std::pair<std::string, std::string>>& GetAttributes() const override { return mAttributes; }

private:
    std::vector<uint8_t> mData;
    std::vector<std::pair<std::string, std::string>> mAttributes;
};

OnlinePhoto& GetOnlinePhoto();
// Photo mode's hand-off: the picture is uploaded; false when it cannot be sent (no picture, or no
// blob service).
bool UploadOnlinePhoto(const std::vector<uint8_t>& jpeg);
