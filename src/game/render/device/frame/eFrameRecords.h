#pragma once
// The render-thread records of the frame program: what the main thread adds to the frame queue
// and what each record does when the render thread runs it.
#include "game/render/device/frame/eFrameProgram.h"

#include <cstdint>

struct eDrawView;
class eView;

// A sort-bucket pass: eExecuteSortBucket(view, slot, kind, firstPass, sortFlag, -1, n) on the render
// thread, n the bucket's items now (what the main thread adds for a later pass of the frame while
// the render thread draws this one is left to that pass). The skid and scrape kinds draw their
// sprite list's slot as it is now.
bool eRecordSortBucketPass(const eDrawView* view, int slot, int kind, uint8_t firstPass, uint8_t sortFlag);
// A shadow layer of a cascade (the sorted shadow draw with the cascade as its value).
bool eRecordShadowLayer(const eDrawView* view, int slot, int layer, int cascade);
// A marker of the program (timer start and stop run the transparent-pass timer; the others only
// mark the place in the program).
bool eRecordFrameMarker(eFrameStep step, int32_t a, int32_t b, int32_t c);
// A layer of the simple deferred renderer, drawn in its place in the program (the compose then
// leaves it out).
bool eRecordDeferredLayerPass(int layer);
// The motion blur of a view and camera kind: nothing on a camera cut; otherwise the blur chain when
// the view's camera is of that kind and the blur object wants a blur this frame.
bool eRecordMotionBlurRecord(int viewId, int kind, bool cameraCut);
// The rear-view mirror's records: its start (the mirror's target cleared, at the frame's start), and
// the begin and end around the mirror view's passes (the mirror's target, then the main target
// again). Nothing changes target while the device has no mirror target.
bool eRecordMirrorStart();
bool eRecordMirrorViewBegin();
bool eRecordMirrorViewEnd();
// The depth views' target around an extra view's passes. The begin selects the depth texture
// (render-target record 6, with the device's depth surface): the first extra view's clears it to
// 1.0, the farthest depth, with the depth buffer; the second draws over what the first left, tested
// against the scene's depth. The end goes back to the main target; after the first extra view it
// clears the depth buffer again, so the scene's own draws test against their own depths only.
// Nothing changes target while the device has no depth texture.
bool eRecordDepthTextureBegin(bool first);
bool eRecordDepthTextureEnd(bool first);
// The depth texture exists (the display configuration has smoke buffers and the device made it).
bool eDepthTextureReady();
// The depth views' passes drawn into the depth texture, and the draws they handed the device.
uint32_t eDepthTexturePassesRun();
uint32_t eDepthTextureDraws();

// The composition, last record of a frame: the back buffer into the scene texture, the visual
// treatment's compose, the overlay layers, the screen effects, the mirror and the letterbox.
// `flags` 1 marks a movie frame.
bool eRecordComposeFrame(uint32_t flags, bool overlay, bool mirror);
// One lens-flare element as a quad of the simple deferred renderer (main thread; flags word 8,
// the element's texture when it has one).
struct LensFlareSprite;
void eDrawLensFlareSprite(const LensFlareSprite& sprite);

// Render-thread counts.
uint32_t eSortBucketPassesRun();
uint32_t eComposesRun();
float eTransparentPassMs();
void eResetFrameRecordCounts();
// True when the program drew this deferred layer in its place during the frame being drawn (the
// compose's layer draw skips it); cleared by the compose.
bool eDeferredLayerDrawnInPlace(int layer);
