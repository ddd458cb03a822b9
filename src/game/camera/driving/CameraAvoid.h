#pragma once
// Program-wide state of the camera collision corrections (the operations themselves are
// CameraMover::KeepTargetVisible, PushOutOfObstacles and Reaim).

// The ground height the last eye clamp found (shared by every mover).
float CameraAvoidLastGroundHeight();
void SetCameraAvoidLastGroundHeight(float height);
// The depth the eye at `eye` lies inside the first avoided body's domed box it is in (0: none);
// `margin` is added to each half-extent.
struct bVector3;
float CameraAvoidObstacleDepth(const bVector3& eye, float margin);
