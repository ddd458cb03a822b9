#pragma once
// The sky's solids for demo content and tests: the sky dome (key 0xED85BA82), the environment-map
// dome ("SKYDOME_ENVMAP_XENON") and the third sky model (key 0x90F70174), as a solid list a solid
// bundle writer takes. Each is a unit box whose bounds span `radius`.
#include "formats/SolidListWriter.h"

namespace nrtools {

constexpr uint32_t kSkyDomeSolidKey = 0xED85BA82u;
constexpr uint32_t kThirdSkySolidKey = 0x90F70174u;

SolidListDesc SkySolidList(float radius = 1000.0f);

} // namespace nrtools
