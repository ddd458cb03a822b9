#include "game/frontend/garage/PhotoModePhoto.h"

#include "game/frontend/garage/FEPhotoModeStateManager.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eJpegCodec.h"
#include "host/DebugOutput.h"
#include "host/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

// How many frames photo mode waits for the frame's composition to take the picture before it
// gives up (no frame is being drawn): far more than the frame or two it takes when frames are.
constexpr int kCaptureFrameLimit = 120;

// A picture the frame's composition took (a JPEG of the main render target, 640 x 480), decoded
// back to its texels; the capture's buffer is released.
bool DecodeCapture(eFrameCapture& capture, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height)
{
    bool ok = false;
    if (capture.data != nullptr && capture.size != 0)
        ok = eDecodeJpeg(capture.data, capture.size, width, height, rgb);
    if (capture.buffer != nullptr)
        capture.buffer->Release();
    capture = eFrameCapture{};
    return ok;
}

std::vector<std::string> gUploadLog;

bool RecordUpload(const std::vector<uint8_t>& jpeg, const char* version, uint32_t timeoutMs)
{
    char line[128];
    std::snprintf(line, sizeof line, "upload %s %u ms %zu bytes", version != nullptr ? version : "", unsigned(timeoutMs),
                  jpeg.size());
    gUploadLog.emplace_back(line);
    return true;
}

// Null: the picture is the frame's composition capture.
Photo::Grabber gGrabber = nullptr;
Photo::Uploader gUploader = &RecordUpload;

bool RecordReplace()
{
    gUploadLog.emplace_back("replace oldest");
    return true;
}
Photo::Replacer gReplacer = &RecordReplace;

constexpr int kMaxPhotos = 9999;

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Writes the bytes to a temporary file beside `path`, then moves it into place, so that a
// failed write never leaves half a picture under a photo's name.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

Photo::Grabber Photo::SetGrabber(Grabber grabber)
{
    const Grabber previous = gGrabber;
    gGrabber = grabber;
    return previous;
}

Photo::Replacer Photo::SetReplacer(Replacer replacer)
{
    const Replacer previous = gReplacer;
    gReplacer = replacer != nullptr ? replacer : &RecordReplace;
    return previous;
}

Photo::Uploader Photo::SetUploader(Uploader uploader)
{
    const Uploader previous = gUploader;
    gUploader = uploader != nullptr ? uploader : &RecordUpload;
    return previous;
}

std::vector<std::string>& Photo::UploadLog() { return gUploadLog; }

std::string Photo::PhotoPath(const std::string& folder, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Photo%04d.jpg", n);
    return folder + "/Photos/" + name;
}

void Photo::Reset()
{
    mJpeg.clear();
    mUploading = false;
    mStorageFull = false;
    CancelCapture();
}

void Photo::CancelCapture()
{
    if (mCapturing)
        eCancelScreenCapture();
    mCapturing = false;
}

void Photo::TakePicture(int32_t carHandle)
{
    mJpeg.clear();
    mFile.clear();
    mCarHandle = carHandle;
    if (gGrabber != nullptr) {
        std::vector<uint8_t> rgb;
        uint32_t width = 0, height = 0;
        const bool grabbed = gGrabber(&rgb, &width, &height);
        Finish(grabbed, rgb, width, height);
        return;
    }
    // The picture is taken by the next frame's composition, before the dialog, the HUD and the
    // screens are drawn over the world; Update collects it. A capture left by a photo mode that
    // went before it was collected is dropped first.
    eCancelScreenCapture();
    mCapturing = eRequestScreenCapture(eCaptureFlags());
    mCaptureFrames = 0;
    if (!mCapturing)
        Finish(false, {}, 0, 0);
}

void Photo::Update()
{
    if (!mCapturing)
        return;
    eFrameCapture capture;
    const eScreenCaptureState state = eCollectScreenCapture(&capture);
    if (state == eScreenCaptureState::Pending && ++mCaptureFrames <= kCaptureFrameLimit)
        return;
    mCapturing = false;
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    bool grabbed = false;
    if (state == eScreenCaptureState::Taken)
        grabbed = DecodeCapture(capture, &rgb, &width, &height);
    else
        eCancelScreenCapture();
    Finish(grabbed, rgb, width, height);
}

void Photo::Finish(bool grabbed, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height)
{
    const int32_t carHandle = mCarHandle;
    int32_t code = 0;
    if (!grabbed || width == 0 || height == 0 || rgb.size() != size_t(width) * height * 3 ||
        !eEncodeJpeg(rgb.data(), width, height, &mJpeg)) {
        mJpeg.clear();
        code = kNoPicture;
        host::DebugOutput("photo mode: no picture could be taken\n");
    } else {
        const std::string folder = host::UserDocumentsFolder();
        std::string path;
        if (MakeFolder(folder) && MakeFolder(folder + "/Photos"))
            for (int n = 1; n <= kMaxPhotos && path.empty(); ++n)
                if (!Exists(PhotoPath(folder, n)))
                    path = PhotoPath(folder, n);
        if (!path.empty() && WriteWhole(path, mJpeg)) {
            mFile = path;
            char line[512];
            std::snprintf(line, sizeof line, "photo mode: car %d photographed (%ux%u, %zu bytes) to %s\n", int(carHandle),
                          unsigned(width), unsigned(height), mJpeg.size(), path.c_str());
            host::DebugOutput(line);
        } else {
            code = kNotWritten;
            host::DebugOutput("photo mode: the picture could not be written to the documents folder\n");
        }
    }
    if (FE::FEPhotoModeStateManager* flow = FE::FEPhotoModeStateManager::Get())
        flow->OnPictureReady(code);
}

bool Photo::Upload(const char* version, uint32_t timeoutMs)
{
    if (mJpeg.empty())
        return false;
    mStorageFull = false;
    mUploading = gUploader(mJpeg, version, timeoutMs);
    return mUploading;
}

bool Photo::ReplaceOldest()
{
    if (mJpeg.empty() || !mStorageFull)
        return false;
    mStorageFull = false;
    mUploading = gReplacer();
    return mUploading;
}

void Photo::OnUploadFailed()
{
    if (!mUploading)
        return;
    mUploading = false;
    if (FE::FEPhotoModeStateManager* flow = FE::FEPhotoModeStateManager::Get())
        flow->OnUploadFailed();
}

void Photo::OnStorageFull()
{
    if (!mUploading)
        return;
    mUploading = false;
    mStorageFull = true;
    if (FE::FEPhotoModeStateManager* flow = FE::FEPhotoModeStateManager::Get())
        flow->OnStorageFull();
}

void Photo::OnUploadDone()
{
    if (!mUploading)
        return;
    mUploading = false;
    if (FE::FEPhotoModeStateManager* flow = FE::FEPhotoModeStateManager::Get())
        flow->OnUploadFinished();
}

void Photo::OnResult(int32_t code)
{
    if (code == kDropped)
        return;
    if (FE::FEPhotoModeStateManager* flow = FE::FEPhotoModeStateManager::Get())
        flow->OnPictureReady(code);
}

Photo& GetPhoto()
{
    static Photo photo;
    return photo;
}
