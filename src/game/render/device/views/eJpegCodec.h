#pragma once
// JPEG files of 8-bit R, G, B images in memory (Debian's libjpeg-turbo): the encoder the frame
// capture saves with, and a decoder that reads one back (size and texels).
#include <cstddef>
#include <cstdint>
#include <vector>

// Quality 90, baseline. False (out cleared) for an empty image or an encoder error.
bool eEncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>* out);
// False for data that is not a whole JPEG image; *rgb receives width x height x 3 bytes.
bool eDecodeJpeg(const void* data, size_t size, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);
