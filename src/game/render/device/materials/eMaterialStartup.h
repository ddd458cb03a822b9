#pragma once
// The material side of the renderer's start-up: after the first render hand-off (the attribute
// database loaded, the render globals made) the lighting environment is created, the fixed-effect
// schemas and the car paint schema are built and the paint records loaded; after the global
// render chunks are in, the paint records are recomputed. Each runs its work once per call site
// order; a second start changes nothing.
void eStartMaterialServices();
void eRefreshMaterialData();
