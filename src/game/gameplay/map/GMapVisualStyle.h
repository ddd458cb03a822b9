#pragma once
// The city's visual-style zones: the map "maps/zone_visual_style_map1" divides the city into zones
// whose record names name the colour-grading look that applies there; a zone's float
// "BlendDuration" is how many seconds the look takes to blend in (at full speed). This is the zone
// source of the car render side's look manager, installed at program start.
namespace GMapVisualStyle {

constexpr const char* kMapName = "maps/zone_visual_style_map1";
constexpr const char* kBlendDurationName = "BlendDuration";

// The look name of the zone containing (x, y) and its blend duration (0 when the zone gives none);
// null outside every zone, without the map or before the gameplay maps are built.
const char* ZoneLookAt(float x, float y, float* blendDuration);

} // namespace GMapVisualStyle
