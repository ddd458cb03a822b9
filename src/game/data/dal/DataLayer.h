#pragma once
// DataLayer: the data-access layer as the rest of the game reaches it through Seam<IData>. It
// forwards values to the DALManager, creates the manager's interfaces, the game database and the
// player car database at their boot stages, and answers the car lookups from the car database.
#include "game/data/public/IData.h"

class DataLayer final : public IData {
public:
    void InitDataAccessLayer() override;
    bool GetInt(int32_t id, int32_t* value) override;
    void SetInt(int32_t id, int32_t value) override;
    void CreateUserProfile() override;
    void CreateGameDatabase() override;
    bool GetIntAt(int32_t id, int32_t index, int32_t* value) override;
    bool GetFloat(int32_t id, int32_t index, float* value) override;
    void SetFloat(int32_t id, int32_t index, float value) override;
    bool FindCarRecord(int32_t carId, uint32_t* modelKey, const CarCustomisation** customisation) override;
    // The offline pause test and the camera views of the player's car (PauseTests.h).
    bool IsPauseAllowed() override;
    bool CameraViewAvailable(int32_t view) override;
    int32_t CycleCameraView(int32_t direction) override;
    bool CameraRestoreBlocked() override;
    void SetCameraRestoreBlocked(bool blocked) override;

    // The installed layer (installed at program start).
    static DataLayer& Get();
};
