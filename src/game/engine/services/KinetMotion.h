#pragma once
// The motion seat's reaction to resets and pauses. The seat output itself belongs to the input
// side; a seat here is its paused flag and its output, which the input side starts and stops.
namespace KinetMotion {

class Seat {
public:
    virtual ~Seat() = default;
    bool IsPaused() const { return mPaused; }
    bool IsOutputRunning() const { return mRunning; }

    // Starts and stops the seat output; the input side's seat does the device work.
    virtual void StartOutput() { mRunning = true; }
    virtual void StopOutput() { mRunning = false; }

private:
    friend void ResetOutput(Seat* seat);
    friend void SetPaused(Seat* seat, bool paused);
    bool mPaused = false;

protected:
    bool mRunning = false;
};

// Clears the paused flag and stops a running output (the human driver's vehicle was created or reset).
void ResetOutput(Seat* seat);
// Stores the flag; pausing stops a running output, unpausing starts a stopped one.
void SetPaused(Seat* seat, bool paused);

} // namespace KinetMotion
