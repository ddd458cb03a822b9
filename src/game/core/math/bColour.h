#pragma once
// RGB <-> HSV conversion (all components in [0, 1]), the opposite colour and photographic stops.

void bRGBToHSV(float r, float g, float b, float* h, float* s, float* v);
// h in [0, 1]; h = 1 gives the same colour as h = 0. A sector outside 0..6 leaves the outputs as
// they were.
void bHSVToRGB(float h, float s, float v, float* r, float* g, float* b);
// Converts to HSV, moves each of h, s and v on by 0.5 (wrapping at 1) and converts back.
void bOppositeColour(float out[3], const float rgb[3]);
// 2^(n / 6) for n = (int)(x + 0.5) limited to 36; 1 when n < 1.
float bFStop(float x);
