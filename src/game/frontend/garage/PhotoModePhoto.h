#pragma once
// The photo object of photo mode: it takes the picture of the world on screen (the frame's
// composition captures it before the dialog, the HUD and the screens go over it), keeps it as a JPEG
// image and writes it into the player's documents folder ("Photos/PhotoNNNN.jpg", never over an
// older photo), then tells photo mode that the picture is ready (code 0) or failed (its code). The
// upload hand-off (version text and time-out) goes to the online service's uploader; until one is
// installed a recording stand-in keeps the request and reports nothing back, so photo mode stays
// on its wait dialog until the player backs out. The uploader reports success, failure, or a full
// photo store, after which the player may have the oldest photo replaced.
#include <cstdint>
#include <string>
#include <vector>

class Photo {
public:
    // Codes passed to photo mode.
    static constexpr int32_t kNoPicture = -1;  // nothing could be grabbed
    static constexpr int32_t kNotWritten = -2; // the file could not be written
    static constexpr int32_t kDropped = -104;  // a code photo mode never hears

    // What grabs the frame on show at once: width x height x 3 bytes of R, G, B; false when there
    // is no frame. Without one (the default) the next frame's composition takes the picture.
    using Grabber = bool (*)(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);
    // The online service's upload of a picture; true when the hand-off was accepted.
    using Uploader = bool (*)(const std::vector<uint8_t>& jpeg, const char* version, uint32_t timeoutMs);
    // Null puts the default back; the previous one is returned.
    static Grabber SetGrabber(Grabber grabber);
    static Uploader SetUploader(Uploader uploader);
    // The online service's replacement of the oldest photo of a full store by the picture; true
    // when it was sent.
    using Replacer = bool (*)();
    static Replacer SetReplacer(Replacer replacer);

    // Forgets the picture and any upload in progress.
    void Reset();
    // Grabs, encodes and writes the picture, then reports to photo mode (when it exists): at once
    // with a grabber installed, else once a frame has taken it (Update).
    void TakePicture(int32_t carHandle);
    // Once per frame (photo mode's update): collects the picture the frame's composition took;
    // after 120 frames without one it reports that no picture could be taken.
    void Update();
    bool Capturing() const { return mCapturing; }
    // Drops the picture waited for, if any (nothing is written or reported for it).
    void CancelCapture();
    // Hands the picture to the uploader; false (nothing sent) without a picture.
    bool Upload(const char* version, uint32_t timeoutMs);
    // The uploader's answers: photo mode hears that the upload finished, failed, or found the
    // photo store full.
    void OnUploadDone();
    void OnUploadFailed();
    void OnStorageFull();
    // After a full store: the oldest photo is replaced by the picture; false (nothing sent)
    // without a picture or a full store.
    bool ReplaceOldest();
    bool StorageFull() const { return mStorageFull; }
    // A result code from the online service; -104 is dropped.
    void OnResult(int32_t code);

    bool HasPicture() const { return !mJpeg.empty(); }
    const std::vector<uint8_t>& Jpeg() const { return mJpeg; }
    // The file the last picture went to (empty when none was written).
    const std::string& LastFile() const { return mFile; }
    int32_t LastCarHandle() const { return mCarHandle; }
    bool UploadPending() const { return mUploading; }

    // What the stand-in uploader was asked ("upload 1.0 30000 ms 12345 bytes", "replace oldest").
    static std::vector<std::string>& UploadLog();

    // The documents folder's photo file name for number n ("Photos/Photo0001.jpg").
    static std::string PhotoPath(const std::string& folder, int n);

private:
    void Finish(bool grabbed, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height);

    std::vector<uint8_t> mJpeg;
    std::string mFile;
    int32_t mCarHandle = -1;
    bool mUploading = false;
    bool mStorageFull = false;
    bool mCapturing = false;
    int mCaptureFrames = 0;
};

Photo& GetPhoto();
