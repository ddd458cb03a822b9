#pragma once
// The game's answers to the driving camera action (installed before main), and the recording
// stand-in of the controller rumble it sends.
#include "game/camera/driving/CDActionDriveServices.h"

class GameDriveServices : public CameraAI::IDriveServices {
public:
    bool GetCarInfo(uint32_t worldId, CameraAI::DriveCarInfo* out) override;
    bool GetFrame(uint32_t worldId, CameraAI::DriveFrame* out) override;
    int32_t DrivingCameraSetting(int view) override;
    int GetNearbyCars(CameraAI::DriveNearbyCar* out, int capacity) override;
    void Rumble(int player, const bVector3& push) override;
    void ListenForCollisions(uint32_t worldId, CameraAI::CDActionDrive* action) override;
    void StopListening(CameraAI::CDActionDrive* action) override;
};

// The pushes the program's controller stand-in received, per player (0 and 1).
struct DriveRumbleRecord {
    uint32_t count[2] = {};
    bVector3 last[2] = {bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 0.0f}};
};
const DriveRumbleRecord& DriveRumbleRecorded();
void ClearDriveRumbleRecord();
