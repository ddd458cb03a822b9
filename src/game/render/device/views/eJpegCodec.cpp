// The JPEG codec over libjpeg-turbo. Its errors come back here through a long jump, so that a bad
// image ends in a false result instead of the library's exit.
#include "game/render/device/views/eJpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// Converts between packed 8-bit RGB rows and JPEG data held in memory. The two public functions
// check the arguments, own the job object and hand the library work to RunEncode or RunDecode,
// which set the jump target first. A library error lands in JpegErrorExit, which jumps back into
// the running function; that one destroys the codec object and returns false. The caller's vector
// receives data only after a successful run.
struct JpegErrorTrap {
    // Must stay the first member: the library knows only this part, and JpegErrorExit casts its
    // address back to the whole trap.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    std::longjmp(trap->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// The encoder's state lives outside the function that jumps, so nothing with a destructor is
// skipped by the long jump.
struct JpegEncodeJob {
    jpeg_compress_struct info;
    JpegErrorTrap trap;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
};

bool RunEncode(JpegEncodeJob* job, const uint8_t* rgb, uint32_t width, uint32_t height)
{
    job->info.err = jpeg_std_error(&job->trap.manager);
    job->trap.manager.error_exit = JpegErrorExit;
    job->trap.manager.emit_message = JpegQuiet;
    // The jump target has to be filled in before the first library call that can fail, since a
    // long jump to an unset target is undefined.
    if (setjmp(job->trap.jump) != 0) {
        jpeg_destroy_compress(&job->info);
        return false;
    }
    jpeg_create_compress(&job->info);
    jpeg_mem_dest(&job->info, &job->bytes, &job->size);
    job->info.image_width = width;
    job->info.image_height = height;
    job->info.input_components = 3;
    job->info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so the input fields are set before this call
    // and the quality after it, as the defaults would overwrite it.
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, 90, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    while (job->info.next_scanline < job->info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(job->info.next_scanline) * width * 3u);
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    jpeg_destroy_compress(&job->info);
    return true;
}

struct JpegDecodeJob {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
};

bool RunDecode(JpegDecodeJob* job, const void* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels)
{
    job->info.err = jpeg_std_error(&job->trap.manager);
    job->trap.manager.error_exit = JpegErrorExit;
    job->trap.manager.emit_message = JpegQuiet;
    if (setjmp(job->trap.jump) != 0) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    jpeg_create_decompress(&job->info);
    jpeg_mem_src(&job->info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&job->info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    // jpeg_read_header chooses a default output space, so this has to follow it. Grey images are
    // expanded to three channels.
    job->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->info);
    const uint32_t w = job->info.output_width, h = job->info.output_height;
    // The output size is known only after jpeg_start_decompress. The limit is 2^28 pixels, so
    // 16384 x 16384 still passes and needs 805306368 bytes.
    if (w == 0 || h == 0 || job->info.output_components != 3 || uint64_t(w) * h > (uint64_t(1) << 28)) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    *pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 3u));
    if (*pixels == nullptr) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    // Every row has to be read, as jpeg_finish_decompress raises an error when some are left.
    while (job->info.output_scanline < h) {
        JSAMPROW row = *pixels + size_t(job->info.output_scanline) * w * 3u;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    *width = w;
    *height = h;
    return true;
}

} // namespace

bool eEncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>* out)
{
    if (out == nullptr)
        return false;
    out->clear();
    if (rgb == nullptr || width == 0 || height == 0 || width > 65500 || height > 65500)
        return false;
    JpegEncodeJob job{};
    const bool ok = RunEncode(&job, rgb, width, height);
    if (ok && job.bytes != nullptr && job.size != 0)
        out->assign(job.bytes, job.bytes + job.size);
    std::free(job.bytes);
    return ok && !out->empty();
}

bool eDecodeJpeg(const void* data, size_t size, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb)
{
    if (data == nullptr || size == 0 || width == nullptr || height == nullptr || rgb == nullptr)
        return false;
    JpegDecodeJob job{};
    // Held here and not in RunDecode, so that a buffer allocated before a long jump can still be
    // reached and freed.
    uint8_t* pixels = nullptr;
    const bool ok = RunDecode(&job, data, size, width, height, &pixels);
    if (ok)
        rgb->assign(pixels, pixels + size_t(*width) * *height * 3u);
    std::free(pixels);
    return ok;
}
