#pragma once
// The colour grade's part of the program: the hooks of the device's reset and shutdown (glare and
// ad queries, the ad elements' registration, the colour-cube textures), the start-up (the cube
// loading chain and its textures, the lens-flare designs), and per frame the motion blur amount
// on the main thread and, on the render thread, the cube blend, the sun glare and lens flare of
// view 1, the visual treatment pass and the collection of the ad queries.
#include <cstdint>
#include <string>

// Program start-up (again after a test put the stand-ins back): the device and reset hooks.
void eInstallGrade();
// Once the device and the attribute database exist: makes the colour cubes' textures on the
// render thread, loads the lens-flare designs.
void eStartGrade();
// Once the global render chunks are in (the cubes are resident textures of the global bundles):
// loads the colour cubes once and fills their textures. Nothing before eStartGrade.
void eLoadGradeCubes();
// Main thread, while the frame is recorded: the composition's grade record (cube blend, the sun
// glare of view 1, the visual treatment pass, the ad queries).
void eRecordGradeFrame();
// The motion blur chain of a view for its camera kind, when the blur object wants a blur this
// frame; false when nothing was recorded.
// The sun glare's measured visibility in the last frame drawn.
float eSunGlareVisibility();
class eView;
bool eRecordMotionBlurChain(const eView* view, uint32_t cameraKind);
// One line on the run: cubes loaded and blended, treatment draws, glare and flare, ad queries.
std::string eDescribeGrade();
