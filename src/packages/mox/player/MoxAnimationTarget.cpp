/*
 * Wraps one runtime target: calls from the host are forwarded through the table of target
 * functions, while input is first stored in a queue guarded by a mutex. Update makes the wrapper
 * current, hands over loaded movies, delivers the queued input and only then advances the target,
 * so each update sees what arrived before it. Update and Render each keep their own clock, and
 * ElapsedMs turns either one into the milliseconds given to the runtime. The time source is shared
 * by all targets.
 */
#include "packages/mox/player/MoxAnimationTarget.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAuxPackages.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/zt/util/Stopwatch.h"

#include <cstdarg>
#include <cstring>

namespace Qv::moxaux::runtime {

using zt::core::thread::MutexLock;

namespace {

// A null source selects the processor's counter. ReadTicks and TicksPerMs both decide by this
// pointer, so a reading and its rate come from the same source.
uint64_t (*spTicks)() = nullptr;
double sTicksPerMs = 0.0;

uint64_t ReadTicks() { return spTicks ? spTicks() : zt::core::timer::ReadTimeStampCounter(); }

double TicksPerMs()
{
    if (spTicks)
        return sTicksPerMs;
    // A frequency below 2 is taken as not calibrated yet, so the first measurement without a
    // custom source may calibrate here.
    if (zt::core::timer::GetCalibration().timeStampFrequency < 2)
        zt::core::timer::Calibrate();
    return zt::core::timer::TicksPerUnit(zt::core::timer::kUnitMilliseconds);
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    // Copying the bytes keeps the exact bit pattern, so a float can travel in an integer field of
    // a queued record; 1.0f becomes 0x3F800000. BitsFloat reverses it on delivery.
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

void AnimationTargetImpl::SetTimeSource(uint64_t (*ticks)(), double ticksPerMs)
{
    // Clocks store raw ticks, so the source has to be set before a clock takes its first reading:
    // ticks of two sources cannot be subtracted from each other.
    spTicks = ticks;
    sTicksPerMs = ticksPerMs;
}

uint32_t AnimationTargetImpl::ElapsedMs(uint64_t& clock, const AnimationPolicy& policy, int32_t fixedStep)
{
    if (!policy.bMeasureTime)
        return uint32_t(fixedStep);
    const uint64_t now = ReadTicks();
    // Zero marks a clock that has not been read yet.
    if (clock == 0) {
        clock = now;
        return 1;
    }
    const double perMs = TicksPerMs();
    // At 3000 ticks per millisecond, 50000 ticks give 16. 2000 ticks give 0 and leave the clock,
    // so the next call counts them again. A rate of zero or less yields 0 instead of a division by
    // zero.
    const uint64_t elapsed = perMs > 0.0 ? uint64_t(double(now - clock) / perMs) : 0;
    if (elapsed == 0)
        return 0;
    // The clock moves to now even when the result is cut: after a pause of 250 ms the caller gets
    // 100, and the other 150 are not made up later.
    clock = now;
    return elapsed > 100 ? 100u : uint32_t(elapsed);
}

AnimationTargetImpl::AnimationTargetImpl(AnimationPolicy* policy) : AuxHandlerScope(policy)
{
    MakeCurrent();
    mpTarget = MoxGetTargetForms().create(policy ? policy->targetSizes : AnimationTargetSizes{});
    mpInput = static_cast<MoxAuxInputStore**>(AuxAlloc(16 * sizeof(MoxAuxInputStore*), "MoxAuxInputStore[]"));
    // If the array could not be allocated, the capacity stays 0 and Queue tries again with room
    // for one record.
    mnInputCapacity = mpInput ? 16 : 0;
}

AnimationTargetImpl::~AnimationTargetImpl()
{
    MakeCurrent();
    // Movies that arrived still get their data before the target goes.
    HandOverLoadedMovies();
    MoxGetTargetForms().destroy(mpTarget);
    mpTarget = nullptr;
    // FreeInput reaches the records through mpInput, so the array itself is freed after them.
    FreeInput();
    AuxFree(mpInput);
    mpInput = nullptr;
    mRegistries.Clear();
}

bool AnimationTargetImpl::DeliverFileData(MoxFile* file, const uint8_t* data, size_t dataSize,
                                          const uint8_t* constants, size_t constantsSize, uintptr_t hostData)
{
    return MoxGetTargetForms().setFileData(mpTarget, file, data, dataSize, constants, constantsSize, hostData);
}

void AnimationTargetImpl::Update(uint32_t levelMask)
{
    MakeCurrent();
    const MoxTargetForms& forms = MoxGetTargetForms();
    forms.setUpdateTarget(mpTarget);
    HandOverLoadedMovies();
    DeliverInput();
    const uint32_t elapsed = ElapsedMs(mnUpdateClock, *mpPolicy, mpPolicy->iUpdateStepMS);
    forms.update(mpTarget, elapsed, levelMask);
}

void AnimationTargetImpl::Render(uint32_t levelMask)
{
    MakeCurrent();
    const uint32_t elapsed = ElapsedMs(mnRenderClock, *mpPolicy, mpPolicy->iRenderStepMS);
    MoxGetTargetForms().render(mpTarget, elapsed, levelMask);
    if (ICore* core = GetCore())
        core->NotifyFrameRendered();
}

void AnimationTargetImpl::LoadMovie(const char* fileName) { MoxGetTargetForms().loadMovie(mpTarget, fileName, "_level0"); }

void AnimationTargetImpl::LoadMovieInto(const char* fileName, const char* targetPath)
{
    MoxGetTargetForms().loadMovie(mpTarget, fileName, targetPath);
}

bool AnimationTargetImpl::CallFunction(const char* name, char* result, uint32_t size, const char* objectPath,
                                       int32_t count, ...)
{
    const char* texts[kMoxMaxCallArguments] = {};
    va_list args;
    va_start(args, count);
    MoxGatherTextArguments(count, args, texts);
    va_end(args);
    return CallFunctionV(name, result, size, objectPath, count, texts);
}

bool AnimationTargetImpl::CallFunctionValues(const char* name, char* result, uint32_t size, const char* objectPath,
                                             int32_t count, ...)
{
    MoxValue* values[kMoxMaxCallArguments] = {};
    // A count out of range gathers nothing, which keeps the loop inside the array, but it is
    // passed on unchanged.
    const int32_t gathered = count >= 0 && count <= kMoxMaxCallArguments ? count : 0;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < gathered; ++i)
        values[i] = va_arg(args, MoxValue*);
    va_end(args);
    return CallFunctionValuesV(name, result, size, objectPath, count, values);
}

bool AnimationTargetImpl::CallFunctionV(const char* name, char* result, uint32_t size, const char* objectPath,
                                        int32_t count, const char* const* texts)
{
    return MoxGetTargetForms().callFunctionV(mpTarget, name, result, size, objectPath, count, texts);
}

bool AnimationTargetImpl::CallFunctionValuesV(const char* name, char* result, uint32_t size, const char* objectPath,
                                              int32_t count, MoxValue* const* values)
{
    return MoxGetTargetForms().callFunctionValuesV(mpTarget, name, result, size, objectPath, count, values);
}

void AnimationTargetImpl::UnloadMovie() { MoxGetTargetForms().loadMovie(mpTarget, "", "_level0"); }
void AnimationTargetImpl::UnloadMovieFrom(const char* targetPath) { MoxGetTargetForms().loadMovie(mpTarget, "", targetPath); }

void AnimationTargetImpl::GetMovieSize(int32_t* width, int32_t* height)
{
    MoxGetTargetForms().getMovieSize(mpTarget, width, height);
}

void AnimationTargetImpl::RequestGarbageCollection() { MoxRequestGarbageCollection(); }

bool AnimationTargetImpl::HasMovie()
{
    // Starting from zero makes a size that was not filled in count as no movie.
    int32_t width = 0, height = 0;
    GetMovieSize(&width, &height);
    return width > 0 && height > 0;
}

void AnimationTargetImpl::SetPackageFactoryText(const char* text)
{
    // A null text is ignored and does not clear the earlier one; ClearPackageFactoryText does
    // that.
    if (mpPolicy && mpPolicy->pPackageFactory && text)
        mpPolicy->pPackageFactory->SetText(text);
}

void AnimationTargetImpl::ClearPackageFactoryText()
{
    if (mpPolicy && mpPolicy->pPackageFactory)
        mpPolicy->pPackageFactory->ClearText();
}

// ---- input ----

void AnimationTargetImpl::Queue(int32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // The record is built before the lock is taken, which keeps the locked part short. If memory
    // runs out here or while growing, this input is dropped and those already queued stay intact.
    auto* record = static_cast<MoxAuxInputStore*>(AuxAlloc(sizeof(MoxAuxInputStore), "MoxAuxInputStore"));
    if (!record)
        return;
    *record = MoxAuxInputStore{kind, a, b, c, d};
    MutexLock hold(mInputMutex);
    if (mnInput == mnInputCapacity) {
        // Room doubles when full, 16 to 32 for example, and starts at 1 when there is no array.
        const int32_t capacity = mnInputCapacity ? mnInputCapacity * 2 : 1;
        auto** grown = static_cast<MoxAuxInputStore**>(AuxAlloc(size_t(capacity) * sizeof(MoxAuxInputStore*),
                                                                "MoxAuxInputStore[]"));
        if (!grown) {
            AuxFree(record);
            return;
        }
        if (mnInput)
            std::memcpy(grown, mpInput, size_t(mnInput) * sizeof(MoxAuxInputStore*));
        AuxFree(mpInput);
        mpInput = grown;
        mnInputCapacity = capacity;
    }
    mpInput[mnInput++] = record;
}

int32_t AnimationTargetImpl::GetQueuedInputCount()
{
    MutexLock hold(mInputMutex);
    return mnInput;
}

void AnimationTargetImpl::DeliverInput()
{
    const MoxTargetForms& forms = MoxGetTargetForms();
    // The lock is held for the whole batch, so another thread that queues input waits until it is
    // delivered. Records go out in the order they were queued.
    MutexLock hold(mInputMutex);
    for (int32_t i = 0; i < mnInput; ++i) {
        const MoxAuxInputStore& r = *mpInput[i];
        switch (r.kind) {
        case 0:
            forms.addInput(mpTarget, r.a, r.b, r.c);
            break;
        case 1:
            forms.setMousePosition(mpTarget, r.a, r.b);
            break;
        case 2:
            forms.addInputEvent(mpTarget, MoxInputEvent{BitsFloat(r.a), BitsFloat(r.b), r.c, r.d});
            break;
        default:
            break;
        }
        // Each record is freed after its delivery, also when its kind is unknown; the array is
        // kept for the next batch.
        AuxFree(mpInput[i]);
        mpInput[i] = nullptr;
    }
    mnInput = 0;
}

void AnimationTargetImpl::FreeInput()
{
    MutexLock hold(mInputMutex);
    for (int32_t i = 0; i < mnInput; ++i)
        AuxFree(mpInput[i]);
    mnInput = 0;
}

// For kind 0, state 0 is pressed and 1 is released. The third value tells the devices apart: 0 for
// keys, 1 for the mouse, and controllers from 2 up, so controller 0 is sent as 2.
void AnimationTargetImpl::AddKeyInput(uint32_t code, uint8_t pressed) { Queue(0, code, pressed ? 0 : 1, 0, 0); }
void AnimationTargetImpl::SetMousePosition(uint32_t x, uint32_t y) { Queue(1, x, y, 0, 0); }
// Only an up of exactly 1 gives state 3; any other value gives 4. The distance takes the place of
// the code.
void AnimationTargetImpl::AddMouseWheel(uint32_t distance, uint8_t up) { Queue(0, distance, up == 1 ? 3 : 4, 1, 0); }
void AnimationTargetImpl::AddMouseButton(uint8_t pressed) { Queue(0, 0, pressed ? 0 : 1, 1, 0); }

void AnimationTargetImpl::AddControllerButton(uint32_t controller, uint32_t code, uint8_t pressed)
{
    Queue(0, code, pressed ? 0 : 1, controller + 2, 0);
}

void AnimationTargetImpl::AddControllerStick(uint8_t controller, int32_t secondStick, float x, float y)
{
    Queue(2, FloatBits(x), FloatBits(y), uint8_t(controller + 2), secondStick ? 502u : 501u);
}

void AnimationTargetImpl::AddControllerAnalog(uint8_t controller, uint32_t code, float value)
{
    // The value goes to x for code 308 and to y for 309: code 308 with 0.5 queues x 0.5 and y 0.
    // Any other code is still queued, with both at zero.
    const float x = code == 308 ? value : 0.0f;
    const float y = code == 309 ? value : 0.0f;
    Queue(2, FloatBits(x), FloatBits(y), uint8_t(controller + 2), code);
}

IAnimationTarget* CoreImpl::CreateAnimationTarget(AnimationPolicy* policy)
{
    // A null policy is replaced by the core's own. The class's operator new is noexcept, so when
    // its allocation returns null the constructor is skipped and the caller gets null.
    return new AnimationTargetImpl(policy ? policy : &mPolicy);
}

} // namespace Qv::moxaux::runtime
