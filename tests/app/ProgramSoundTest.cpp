// What a pursuit run sounds like, heard in the WAV file it writes (NIGHTRUN_AUDIO_WAV) with fixed
// frames, so the sound lands where the frames put it whatever the machine's speed: each police
// radio sentence the run says it started is heard at its own phrase tones in the window the run
// gives for it and not elsewhere, the pursuit music plays its tone from the time the run says
// it starts and not before, the pursuing cops' sirens sweep, the ambience's bed and the pursuit's
// moment sound from where the run says they start, the player's engine sounds at the speed the
// run says it plays at, the traffic's horns sound their patterns where the run says they start, and
// the police helicopter's rotor sounds while the run says it flies near.
#include "ProgramProcess.h"

#include "demo/DemoAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "support/WavSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using SoundRunResult = program_process::Finished;

SoundRunResult RunSoundProgram(const std::vector<std::string>& words, const fs::path& folder,
                               const std::vector<std::pair<std::string, std::string>>& environment,
                               std::chrono::seconds limit)
{
    return program_process::Run(words, folder, environment,
                                folder.parent_path() / (folder.filename().string() + ".out"),
                                folder.parent_path() / (folder.filename().string() + ".err"), limit);
}

// A radio sentence as the run reports it: "speech: the radio says "NAME" from T s of the sound
// output for L s (speech bank B)".
struct ReportedLine {
    std::string name;
    double from = 0.0, seconds = 0.0;
    int bank = -1;
};

// When each impact the run reports starts in the sound output.
std::vector<double> ReportedImpactTimes(const std::string& out)
{
    std::vector<double> times;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t from = line.rfind(" from ");
        double at = 0.0;
        if (line.rfind("sound: an impact", 0) == 0 && from != std::string::npos &&
            std::sscanf(line.c_str() + from, " from %lf s of the sound output", &at) == 1)
            times.push_back(at);
    }
    return times;
}

std::vector<ReportedLine> ReportedLines(const std::string& out)
{
    std::vector<ReportedLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::string head = "speech: the radio says \"";
        if (line.rfind(head, 0) != 0)
            continue;
        const size_t close = line.find('"', head.size());
        if (close == std::string::npos)
            continue;
        ReportedLine r;
        r.name = line.substr(head.size(), close - head.size());
        if (std::sscanf(line.c_str() + close + 1, " from %lf s of the sound output for %lf s (speech bank %d)", &r.from,
                        &r.seconds, &r.bank) == 3)
            lines.push_back(r);
    }
    return lines;
}

// The radio sentences of `names` said while the player's car is within `within` metres of the road
// block the run reported last ("pursuit: a road block of ... stands across the road at (X, Z)"),
// the car where the last second's report puts it ("pursuit: N s: the player's car at (X, Y, Z)").
std::vector<ReportedLine> ReportedLinesNearRoadBlock(const std::string& out, const std::vector<std::string>& names,
                                                     double within)
{
    std::vector<ReportedLine> near;
    bool block = false, car = false;
    double blockX = 0.0, blockZ = 0.0, carX = 0.0, carY = 0.0, carZ = 0.0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::string blockHead = "pursuit: a road block of ";
        const size_t at = line.find(" stands across the road at (");
        int second = 0;
        if (line.rfind(blockHead, 0) == 0 && at != std::string::npos) {
            block = std::sscanf(line.c_str() + at, " stands across the road at (%lf, %lf)", &blockX, &blockZ) == 2;
        } else if (std::sscanf(line.c_str(), "pursuit: %d s: the player's car at (%lf, %lf, %lf)", &second, &carX, &carY,
                               &carZ) == 4) {
            car = true;
        } else if (block && car) {
            const std::vector<ReportedLine> said = ReportedLines(line);
            if (said.size() == 1 && std::find(names.begin(), names.end(), said.front().name) != names.end() &&
                std::hypot(carX - blockX, carZ - blockZ) < within)
                near.push_back(said.front());
        }
    }
    return near;
}

// "sound: the moment "NAME" (sample S) plays from T s of the sound output": (T, S) of each line.
std::vector<std::pair<double, unsigned>> ReportedMoments(const std::string& out)
{
    std::vector<std::pair<double, unsigned>> moments;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::string head = "sound: the moment \"";
        const size_t close = line.rfind("\" (sample ");
        unsigned sample = 0;
        double at = 0.0;
        if (line.rfind(head, 0) == 0 && close != std::string::npos &&
            std::sscanf(line.c_str() + close, "\" (sample %u) plays from %lf s of the sound output", &sample, &at) == 2)
            moments.emplace_back(at, sample);
    }
    return moments;
}

// "sound: music map M plays from T s of the sound output": T of the first such line for map M.
double MusicStartOf(const std::string& out, int map)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int m = -1;
        double at = 0.0;
        if (std::sscanf(line.c_str(), "sound: music map %d plays from %lf s of the sound output", &m, &at) == 2 && m == map)
            return at;
    }
    return -1.0;
}

// "sound: the player's engine plays at R rpm at T s of the sound output": (T, R) of each line.
std::vector<std::pair<double, double>> PlayerEngineSpeeds(const std::string& out)
{
    std::vector<std::pair<double, double>> speeds;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        double rpm = 0.0, at = 0.0;
        if (std::sscanf(line.c_str(), "sound: the player's engine plays at %lf rpm at %lf s of the sound output", &rpm,
                        &at) == 2)
            speeds.emplace_back(at, rpm);
    }
    return speeds;
}

// A traffic horn's pattern as the run reports it: "sound: a traffic car's horn (type Y, D m from the
// listener) sounds pattern K from T s of the sound output for L s (on A-B,C-D s into it)".
struct ReportedHorn {
    int type = 0;
    unsigned key = 0; // the pattern played
    double from = 0.0, length = 0.0;
    double distance = 0.0; // m from the listener as the pattern starts
    std::vector<std::pair<double, double>> on; // seconds of the output
};

std::vector<ReportedHorn> ReportedHorns(const std::string& out)
{
    std::vector<ReportedHorn> horns;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        ReportedHorn h;
        int used = 0;
        if (std::sscanf(line.c_str(),
                        "sound: a traffic car's horn (type %d, %lf m from the listener) sounds pattern %x from %lf s "
                        "of the sound output for %lf s (on %n",
                        &h.type, &h.distance, &h.key, &h.from, &h.length, &used) != 5 ||
            used == 0)
            continue;
        for (const char* p = line.c_str() + used; *p != '\0' && *p != ' ';) {
            double a = 0.0, b = 0.0;
            int n = 0;
            if (std::sscanf(p, "%lf-%lf%n", &a, &b, &n) != 2)
                break;
            h.on.emplace_back(h.from + a, h.from + b);
            p += n;
            if (*p == ',')
                ++p;
        }
        horns.push_back(h);
    }
    return horns;
}

// The amplitude of one frequency over a run of mono samples (the Goertzel filter).
double SoundRunToneLevel(const std::vector<double>& mono, double rate, double from, double seconds, double frequency)
{
    return testsupport::ToneLevel(mono, rate, from, seconds, frequency);
}

// The demo's phrase tones: word `item` of speech bank `bank` is a sine of 220 + 6 (8 bank + item)
// Hz.
double SoundRunPhraseTone(int bank, int item) { return 220.0 + 6.0 * double(bank * 8 + item); }

// A bank's phrase tones to listen for. Tones within 10 Hz of a harmonic of the music's or the chirps' square waves (odd multiples
// of 187.5, 250, 375 and 750 Hz), and tones the sirens sweep through (their 750 Hz sine between
// half and 1.7 times its pitch, with a Doppler shift: 350 to 1320 Hz), are left out: those sound
// beside the radio.
std::vector<double> SoundRunBankTones(int bank)
{
    std::vector<double> tones;
    for (int item = 0; item < 8; ++item) {
        const double f = SoundRunPhraseTone(bank, item);
        bool clash = f > 350.0 && f < 1320.0;
        for (double base : {187.5, 250.0, 375.0, 750.0})
            for (double h = base; h < f + 40.0; h += 2.0 * base)
                clash = clash || std::abs(f - h) < 10.0;
        if (!clash)
            tones.push_back(f);
    }
    return tones;
}

// The loudest of the tones over 50 ms steps (about a word's half) from `from` for `seconds`.
constexpr double kSoundRunStep = 0.05;
double SoundRunBankLevel(const std::vector<double>& mono, double rate, double from, double seconds,
                         const std::vector<double>& tones)
{
    double level = 0.0;
    for (double t = from; t + kSoundRunStep <= from + seconds + 1e-9; t += kSoundRunStep)
        for (double f : tones)
            level = std::max(level, SoundRunToneLevel(mono, rate, t, kSoundRunStep, f));
    return level;
}

// The strongest frequency of the siren's band (590 to 1210 Hz in 10 Hz steps, leaving out 20 Hz
// around the music's 1125 Hz harmonic) over 50 ms from `from`, and its level.
std::pair<double, double> SoundRunSirenPeak(const std::vector<double>& mono, double rate, double from)
{
    double best = 0.0, at = 0.0;
    for (double f = 590.0; f <= 1210.0; f += 10.0) {
        if (std::abs(f - 1125.0) < 20.0)
            continue;
        const double level = SoundRunToneLevel(mono, rate, from, 0.05, f);
        if (level > best)
            best = level, at = f;
    }
    return {at, best};
}

// The siren in the second from `from`: its 50 ms peaks above `floor` (the frequencies where it
// stands); the module's yelp and wail run between 600 and 1200 Hz.
std::vector<double> SoundRunSirenPeaks(const std::vector<double>& mono, double rate, double from, double floor)
{
    std::vector<double> peaks;
    for (double t = from; t + 0.05 <= from + 1.0 + 1e-9; t += 0.05) {
        const auto [frequency, level] = SoundRunSirenPeak(mono, rate, t);
        if (level >= floor)
            peaks.push_back(frequency);
    }
    return peaks;
}

// Whether the siren sweeps in the second from `from`: it stands out in at least half of the
// second's 50 ms steps and its pitch moves through 50 Hz or more (a fixed tone of the band does
// not; a wail near its turn still does).
bool SoundRunSirenSweeps(const std::vector<double>& mono, double rate, double from, double floor)
{
    const std::vector<double> peaks = SoundRunSirenPeaks(mono, rate, from, floor);
    if (peaks.size() < 10)
        return false;
    const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
    return *high - *low >= 50.0;
}

class ProgramSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBase = program_process::FreshTestFolder({"home", "runtime"});
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }
    std::vector<std::pair<std::string, std::string>> Environment(const fs::path& wav) const
    {
        return {{"HOME", (mBase / "home").string()},
                {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (mBase / "home" / "Documents").string()},
                {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()},
                {"NIGHTRUN_AUDIO_WAV", wav.string()}};
    }
    // Runs the pursuit drive `mode` on fresh demo content; its output and the WAV's mono samples.
    SoundRunResult RunPursuit(const std::string& mode, std::vector<double>* mono)
    {
        return RunWithSound({"--pursuit", mode}, mono);
    }
    // With `inputScript` the run's input script ("" for none), written into the content's folder as
    // roam.txt, for its arguments to name.
    SoundRunResult RunWithSound(const std::vector<std::string>& arguments, std::vector<double>* mono,
                                const std::string& inputScript = std::string())
    {
        const fs::path content = mBase / "content";
        const SoundRunResult made = RunSoundProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {}, std::chrono::seconds(180));
        EXPECT_EQ(made.status, 0) << made.err;
        if (!inputScript.empty())
            std::ofstream(content / "roam.txt") << inputScript;
        const fs::path wav = mBase / "pursuit.wav";
        std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "18000", "--fixed-frames"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        SoundRunResult run = RunSoundProgram(words, content, Environment(wav), std::chrono::seconds(900));
        int channels = 0, rate = 0;
        const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav.string(), &channels, &rate);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(rate, 48000);
        for (size_t i = 0; channels == 2 && i + 1 < samples.size(); i += 2)
            mono->push_back((double(samples[i]) + double(samples[i + 1])) / 2.0);
        return run;
    }
    fs::path mBase;
};

constexpr double kSoundRunRate = 48000.0;

// Each radio sentence the run reports (of `names`, or every one when empty) heard at its bank's
// phrase tones within the window the run reports for it (the output leads by a few milliseconds,
// so the window is taken 60 ms longer), above 2000 and three times what those tones read in the
// stretches where no line of that bank plays: the number heard, and in `checked` the number
// checked (those with tones that end 0.1 s before the run). `moments` are the moments the run
// reports (ReportedMoments).
int SoundRunLinesHeard(const std::vector<double>& mono, const std::vector<ReportedLine>& lines,
                       const std::vector<double>& impacts, const std::vector<std::pair<double, unsigned>>& moments,
                       const std::vector<std::string>& names, int* checked)
{
    const double length = double(mono.size()) / kSoundRunRate;
    int heard = 0;
    *checked = 0;
    for (const ReportedLine& line : lines) {
        if (!names.empty() && std::find(names.begin(), names.end(), line.name) == names.end())
            continue;
        EXPECT_GE(line.bank, 0) << line.name;
        EXPECT_GT(line.seconds, 0.05) << line.name;
        const std::vector<double> tones = SoundRunBankTones(line.bank);
        if (tones.empty() || line.from + line.seconds + 0.1 > length)
            continue;
        ++*checked;
        const double inside = SoundRunBankLevel(mono, kSoundRunRate, line.from, line.seconds + 0.06, tones);
        // The loudest reading of the same tones, step by step, away from every line of the bank and
        // of its two neighbours (whose nearest tones are 6 Hz away, closer than a 50 ms step tells)
        // and from the cars' impacts the run reports (a police car ramming the player's car is a
        // loud crack that reads at every tone for the step it starts in), and from the moments it
        // reports (a quarter second of a square wave of 250 Hz or below: its harmonics lie 12 Hz
        // from some phrase tones).
        double outside = 0.0;
        for (double t = 0.0; t + kSoundRunStep <= length; t += kSoundRunStep) {
            bool near = false;
            for (const ReportedLine& other : lines)
                near = near || (std::abs(other.bank - line.bank) <= 1 && t + kSoundRunStep > other.from - 0.3 &&
                                t < other.from + other.seconds + 0.3);
            for (const double impact : impacts)
                near = near || (t + kSoundRunStep > impact - 0.1 && t < impact + 0.6);
            for (const auto& moment : moments)
                near = near || (t + kSoundRunStep > moment.first - 0.1 && t < moment.first + 0.35);
            if (!near)
                outside = std::max(outside, SoundRunBankLevel(mono, kSoundRunRate, t, kSoundRunStep, tones));
        }
        EXPECT_GT(inside, 2000.0) << "\"" << line.name << "\" from " << line.from << " s is not heard";
        EXPECT_GT(inside, 3.0 * outside) << "\"" << line.name << "\" from " << line.from << " s: " << inside
                                         << " inside its window, " << outside << " elsewhere";
        heard += inside > 2000.0 && inside > 3.0 * outside ? 1 : 0;
    }
    return heard;
}

// Each horn pattern the run reports, heard: each of its blasts at the horn's tone (440 Hz, 6 % or
// 12 % higher for two of the horn types, and its Doppler shift: up to a tenth for a car near the
// listener thrown off by a hit, as the police box the arrest's car in) above 1500, and each pause of
// the pattern of 0.1 s or more, away from other horns, quiet at the horn's own pitch: the pitch
// each blast next to it sounds at (the frequency within 10 % of the type's tone that reads highest
// over the blast, a quarter hertz apart) reads in the pause at most half what it reads in either
// blast over windows of the pause's length (the horn is one steady sine, while the engines'
// harmonics and the music's square waves come within a few percent of it: the player's engine at
// 3860 rpm has its 14th harmonic at 450 Hz, beside a horn at 435 Hz, as loud as the horn), unless
// the 1.5 s around the pattern (leaving out other horns and the impacts) already read that loud at
// the pitch: then nothing tells the pause from what sounds around it, and it is not checked; with
// `aroundRatio` above 0, the blasts also read that many times what the tone reads in the 1.5 s
// around the pattern, leaving out other horns and the impacts the run reports. The number of
// patterns checked (those that end 1.6 s before the run, or 0.1 s without the stretch around).
// With `pauseAfterImpact` above 0, pauses that start within that many seconds after a reported
// impact are not checked (a crash's scrape may still sound there). Of the pauses left to check, at
// least one must have been told quiet (not all skipped for the sound beside them).
int SoundRunHornsHeard(const std::vector<double>& mono, const std::vector<ReportedHorn>& horns,
                       const std::vector<double>& impacts, double aroundRatio, double pauseAfterImpact = 0.0)
{
    const double length = double(mono.size()) / kSoundRunRate;
    static constexpr double kTypePitch[3] = {1.0, 1.06, 1.12};
    int heard = 0, checkablePauses = 0, checkedPauses = 0;
    for (const ReportedHorn& horn : horns) {
        EXPECT_FALSE(horn.on.empty()) << horn.from;
        // The stretch around a pattern needs 1.5 s after it; its blasts and pauses alone, a tenth.
        if (horn.on.empty() || horn.from + horn.length + (aroundRatio > 0.0 ? 1.6 : 0.1) > length)
            continue;
        const double tone = 440.0 * kTypePitch[horn.type % 3];
        const auto level = [&](double from, double seconds) {
            double best = 0.0;
            for (double shift : {0.90, 0.92, 0.94, 0.96, 0.98, 1.0, 1.02, 1.04, 1.06, 1.08, 1.10})
                best = std::max(best, SoundRunToneLevel(mono, kSoundRunRate, from, seconds, tone * shift));
            return best;
        };
        const auto nearOther = [&](double from, double to) {
            for (const ReportedHorn& other : horns)
                if (&other != &horn && to > other.from - 0.1 && from < other.from + other.length + 0.1)
                    return true;
            return false;
        };
        double inside = 1e9;
        for (const auto& [a, b] : horn.on) {
            double blast = 0.0;
            for (double t = a + 0.02; t + kSoundRunStep <= b + 0.03; t += kSoundRunStep / 2)
                blast = std::max(blast, level(t, kSoundRunStep));
            inside = std::min(inside, blast);
        }
        double around = 0.0;
        for (double t = horn.from - 1.5; t + kSoundRunStep <= horn.from + horn.length + 1.5; t += kSoundRunStep) {
            bool near = (t + kSoundRunStep > horn.from - 0.05 && t < horn.from + horn.length + 0.1) ||
                        nearOther(t, t + kSoundRunStep);
            for (const double impact : impacts)
                near = near || (t + kSoundRunStep > impact - 0.1 && t < impact + 0.6);
            if (!near && t >= 0.0)
                around = std::max(around, level(t, kSoundRunStep));
        }
        EXPECT_GT(inside, 1500.0) << "the horn's blasts from " << horn.from << " s are not heard";
        if (aroundRatio > 0.0) {
            EXPECT_GT(inside, aroundRatio * around) << "the horn from " << horn.from << " s: " << inside << " in its blasts, " << around
                                        << " around them";
        }
        // A blast's pitch, and its loudest reading at that pitch over windows of `seconds`.
        const auto pitchOf = [&](const std::pair<double, double>& blast) {
            double best = 0.0, at = tone;
            for (double f = tone * 0.90; f <= tone * 1.10; f += 0.25) {
                const double l = SoundRunToneLevel(mono, kSoundRunRate, blast.first + 0.02, blast.second - blast.first - 0.02, f);
                if (l > best)
                    best = l, at = f;
            }
            return at;
        };
        const auto blastAt = [&](const std::pair<double, double>& blast, double pitch, double seconds) {
            const double window = std::min(seconds, blast.second - blast.first - 0.02);
            double best = 0.0;
            for (double t = blast.first + 0.02; t + window <= blast.second + 1e-9; t += 0.01)
                best = std::max(best, SoundRunToneLevel(mono, kSoundRunRate, t, window, pitch));
            return best;
        };
        for (size_t k = 1; k < horn.on.size(); ++k) {
            const double gapFrom = horn.on[k - 1].second + 0.04, gapTo = horn.on[k].first;
            bool afterImpact = false;
            for (const double impact : impacts)
                afterImpact = afterImpact || (gapTo > impact && gapFrom < impact + pauseAfterImpact);
            if (gapTo - gapFrom < 0.1 || nearOther(gapFrom, gapTo) || afterImpact)
                continue;
            const double seconds = gapTo - gapFrom;
            ++checkablePauses;
            for (const auto& blast : {horn.on[k - 1], horn.on[k]}) {
                const double pitch = pitchOf(blast);
                const double gap = SoundRunToneLevel(mono, kSoundRunRate, gapFrom, seconds, pitch);
                const double sounding = blastAt(blast, pitch, seconds);
                // A pause can only be told quiet where the stretch around the pattern is: another
                // steady sound at the horn's pitch (cars crashing and revving near a horn 22 m
                // off) reads there as loud as the horn, in the pause too.
                double beside = 0.0;
                for (double t = horn.from - 1.5; t + seconds <= horn.from + horn.length + 1.5; t += 0.05) {
                    bool near = t < 0.0 || t + seconds > length || (t + seconds > horn.from - 0.05 && t < horn.from + horn.length + 0.1) ||
                                nearOther(t, t + seconds);
                    for (const double impact : impacts)
                        near = near || (t + seconds > impact - 0.1 && t < impact + 0.6);
                    if (!near)
                        beside = std::max(beside, SoundRunToneLevel(mono, kSoundRunRate, t, seconds, pitch));
                }
                if (beside >= 0.5 * sounding)
                    continue;
                ++checkedPauses;
                EXPECT_LT(gap, 0.5 * sounding) << "the horn from " << horn.from << " s sounds in its pause from " << gapFrom
                                               << " s at " << pitch << " Hz: " << gap << ", " << sounding
                                               << " in its blast from " << blast.first << " s";
            }
        }
        ++heard;
    }
    // A pattern whose pauses all sound beside other noise is still counted by its blasts; but where
    // the run's patterns had pauses long enough and clear of other horns and impacts, at least one
    // of them must have been told quiet, or no pause was checked at all.
    EXPECT_TRUE(checkablePauses == 0 || checkedPauses > 0)
        << heard << " pattern(s) heard, " << checkablePauses << " pause(s) to check, but every one sounded beside other noise";
    return heard;
}

// "sound: a traffic car's horn (type N, D m from the listener) draws R as the player's car comes
// alongside at T s of the sound output": each car the player's car came alongside of while its horn
// was free to answer, with the draw that decides whether it does.
struct ReportedAlongside {
    int type = 0;
    int draw = 0;
    double at = 0.0;
};

std::vector<ReportedAlongside> ReportedAlongsides(const std::string& out)
{
    std::vector<ReportedAlongside> alongside;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        ReportedAlongside a;
        double distance = 0.0;
        if (std::sscanf(line.c_str(),
                        "sound: a traffic car's horn (type %d, %lf m from the listener) draws %d as the player's car "
                        "comes alongside at %lf s of the sound output",
                        &a.type, &distance, &a.draw, &a.at) == 4)
            alongside.push_back(a);
    }
    return alongside;
}

// The alongside pattern's variants (the demo gives it two): the n-th pattern the game starts, of any
// trigger, takes variant n mod 2 when its trigger is the alongside one. The run reports the patterns
// in the order they start (all of them, up to a hundred). The number of reported patterns that are
// alongside variants, each checked to be the variant of its place.
int SoundRunAlongsideVariantsInTurn(const std::vector<ReportedHorn>& horns)
{
    const uint32_t variants[2] = {Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[0]),
                                  Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[1])};
    int alongside = 0;
    for (size_t n = 0; n < horns.size(); ++n) {
        if (horns[n].key != variants[0] && horns[n].key != variants[1])
            continue;
        ++alongside;
        EXPECT_EQ(horns[n].key, variants[n % 2]) << "pattern " << n << " of the run, from " << horns[n].from << " s";
    }
    return alongside;
}

// "sound: the helicopter's rotor plays D m from the listener at level V at T s of the sound output":
// (T, D) of each line.
std::vector<std::pair<double, double>> ReportedRotor(const std::string& out)
{
    std::vector<std::pair<double, double>> rotor;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        double distance = 0.0, at = 0.0;
        unsigned level = 0;
        if (std::sscanf(line.c_str(),
                        "sound: the helicopter's rotor plays %lf m from the listener at level %u at %lf s of the sound output",
                        &distance, &level, &at) == 3)
            rotor.emplace_back(at, distance);
    }
    return rotor;
}

// The rotor's band in the second from `from`: the demo's rotor is a 6.3 kHz tone chopped by its
// blades, from 0.96 times that at rest to 1.04 times at full speed, and shifted by the Doppler
// effect: up to a quarter higher as it and the car close on each other at speed, and lower as they
// draw apart (a slow helicopter the car leaves behind at 20 m/s sounds at 5.7 kHz, one left at the
// car's top speed of 50 m/s at 5.3 kHz). The mean over the second's 50 ms steps of the strongest
// frequency from 5200 to 8400 Hz (10 Hz apart), leaving out 20 Hz around the harmonics of the
// music's square waves (odd multiples of 187.5, 250, 375 and 750 Hz). The radio's phrase tones
// reach 5.7 kHz, and a loud tone spills some hundred hertz round it over a 50 ms step, so the
// steps within 0.3 s of a radio line whose bank has tones above 4600 Hz (600 Hz under the band)
// are left out; `steps` is the number of steps the mean is taken over.
constexpr double kSoundRunRotorFloor = 5200.0;
double SoundRunRotorBand(const std::vector<double>& mono, const std::vector<ReportedLine>& lines, double from, int* steps)
{
    double sum = 0.0;
    *steps = 0;
    for (double t = from; t + kSoundRunStep <= from + 1.0 + 1e-9; t += kSoundRunStep) {
        bool radio = false;
        for (const ReportedLine& line : lines)
            radio = radio || (t + kSoundRunStep > line.from - 0.3 && t < line.from + line.seconds + 0.3 &&
                              SoundRunPhraseTone(line.bank, 7) > kSoundRunRotorFloor - 600.0);
        if (radio)
            continue;
        double best = 0.0;
        for (double f = kSoundRunRotorFloor; f <= 8400.0; f += 10.0) {
            bool clash = false;
            for (double base : {187.5, 250.0, 375.0, 750.0})
                for (double h = base; h < f + 40.0; h += 2.0 * base)
                    clash = clash || std::abs(f - h) < 20.0;
            if (!clash)
                best = std::max(best, SoundRunToneLevel(mono, kSoundRunRate, t, kSoundRunStep, f));
        }
        sum += best;
        ++*steps;
    }
    return *steps > 0 ? sum / *steps : 0.0;
}

} // namespace

// Every radio sentence is heard at its bank's phrase tones within the window the run reports for
// it (the output leads by a few milliseconds, so the window is taken 60 ms longer), well above
// what those tones read in the stretches where no line of that bank plays; the pursuit music's
// 375 Hz tone sounds from when the run says the pursuit map plays, not before.
TEST_F(ProgramSound, APursuitRunSoundsEachRadioSentenceInItsWindowAndThePursuitMusic)
{
    std::vector<double> mono;
    const SoundRunResult run = RunPursuit("arrest", &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    const double length = double(mono.size()) / kSoundRunRate;
    ASSERT_GT(length, 30.0);

    const std::vector<ReportedLine> lines = ReportedLines(run.out);
    ASSERT_GE(lines.size(), 5u) << "the radio said too little:\n" << run.out;
    const std::vector<double> impacts = ReportedImpactTimes(run.out);
    int checked = 0;
    const int heard = SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), {}, &checked);
    EXPECT_GE(checked, 5);
    EXPECT_EQ(heard, checked);

    // The pursuit music (map 1): its tone in each of the ten seconds from half a second after its
    // start (the pursuit lasts longer), and at most a twentieth of that in the seconds of free
    // roaming before (from 5 s on, after the start-up's sounds).
    const double musicFrom = MusicStartOf(run.out, 1);
    ASSERT_GT(musicFrom, 10.0) << run.out;
    ASSERT_GT(length, musicFrom + 11.0);
    double quietest = 1e9, loudestBefore = 0.0;
    for (double t = musicFrom + 0.5; t + 1.0 <= musicFrom + 10.5; t += 1.0)
        quietest = std::min(quietest, SoundRunToneLevel(mono, kSoundRunRate, t, 1.0, 375.0));
    // Seconds where the player's engine (R rpm sounds at R / 120 Hz and its harmonics) passes
    // near 375 Hz, by the speeds the run reports at the second's two ends, are not music: they
    // are left out of the free roaming measured before the music.
    const std::vector<std::pair<double, double>> engine = PlayerEngineSpeeds(run.out);
    const auto rpmAt = [&](double t) {
        double rpm = 0.0;
        for (const auto& [at, r] : engine)
            if (at <= t + 0.5)
                rpm = r;
        return rpm;
    };
    const auto engineNear375 = [&](double t) {
        const double a = rpmAt(t) / 120.0, b = rpmAt(t + 1.0) / 120.0;
        for (int k = 1; k <= 16; ++k)
            if (375.0 >= k * std::min(a, b) - 10.0 && 375.0 <= k * std::max(a, b) + 10.0)
                return true;
        return false;
    };
    double loudestAt = 0.0;
    int measuredBefore = 0;
    for (double t = 5.0; t + 1.0 <= musicFrom - 0.3; t += 1.0) {
        if (engineNear375(t))
            continue;
        ++measuredBefore;
        const double level = SoundRunToneLevel(mono, kSoundRunRate, t, 1.0, 375.0);
        if (level > loudestBefore)
            loudestBefore = level, loudestAt = t;
    }
    EXPECT_GE(measuredBefore, 5) << "seconds of free roaming measured before the music";
    EXPECT_GT(quietest, 1000.0) << "the pursuit music from " << musicFrom << " s";
    EXPECT_LT(loudestBefore * 20.0, quietest) << "375 Hz before the pursuit music started (loudest in the second from " << loudestAt << " s)";

    // The sirens of the cops that pursue sweep in nine seconds of the pursuit's first ten at least,
    // through their band from below 700 Hz to above 950 Hz over those ten (a wail takes more than a
    // second to pass from one end to the other); in the free roaming before it, in hardly any second.
    int sweeping = 0, sweepingBefore = 0, before = 0;
    double lowest = 1e9, highest = 0.0;
    for (double t = musicFrom + 0.5; t + 1.0 <= musicFrom + 10.5; t += 1.0) {
        sweeping += SoundRunSirenSweeps(mono, kSoundRunRate, t, 500.0) ? 1 : 0;
        for (const double f : SoundRunSirenPeaks(mono, kSoundRunRate, t, 500.0))
            lowest = std::min(lowest, f), highest = std::max(highest, f);
    }
    for (double t = 5.0; t + 1.0 <= musicFrom - 3.0; t += 1.0, ++before)
        sweepingBefore += SoundRunSirenSweeps(mono, kSoundRunRate, t, 500.0) ? 1 : 0;
    EXPECT_GE(sweeping, 9) << "of the pursuit's first ten seconds";
    EXPECT_LT(lowest, 700.0) << "the sirens' lowest pitch in the pursuit's first ten seconds";
    EXPECT_GT(highest, 950.0) << "the sirens' highest pitch in the pursuit's first ten seconds";
    EXPECT_LE(sweepingBefore * 10, before) << sweepingBefore << " of " << before << " seconds before the pursuit";

    // A siren is taken onto a police car once and stays with it while the car is heard; it is
    // taken again only for a car that went out of hearing and came back. The run's sound report
    // says how many times a siren was taken onto a car: a few for each police vehicle the run
    // sent out (a police car whose wheels stood on a surface the world did not hold flipped
    // between simple and full physics every frame, its sound dropped and taken back by turns,
    // which took its siren off and on over a thousand times and broke its wail into bursts).
    int policeOut = 0;
    std::istringstream outLines(run.out);
    for (std::string line; std::getline(outLines, line);) {
        if (line.rfind("pursuit: ", 0) != 0)
            continue;
        const size_t at = line.find(" police vehicle(s) out");
        const size_t from = at != std::string::npos ? line.rfind('(', at) : std::string::npos;
        int out = 0;
        if (from != std::string::npos && std::sscanf(line.c_str() + from, "(%d police vehicle(s) out", &out) == 1)
            policeOut = std::max(policeOut, out);
    }
    ASSERT_GT(policeOut, 0) << run.out;
    const size_t sirensAt = run.out.find("; sirens: ");
    ASSERT_NE(sirensAt, std::string::npos) << run.out;
    int attaches = -1, atOnce = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str() + sirensAt, "; sirens: %d attach(es), at most %d at once", &attaches, &atOnce), 2)
        << run.out.substr(sirensAt, 120);
    EXPECT_GE(atOnce, 1);
    // A siren that would start to yelp (or sound priority) while the most allowed already do is
    // shut down instead; its state is detached after the shut-down and the car, still qualifying,
    // takes a state again: those attaches are the limits' own.
    const size_t silencedAt = run.out.find(" silenced by the yelp and priority limits", sirensAt);
    ASSERT_NE(silencedAt, std::string::npos) << run.out.substr(sirensAt, 400);
    const size_t silencedFrom = run.out.rfind(", ", silencedAt);
    int silenced = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str() + silencedFrom, ", %d", &silenced), 1);
    EXPECT_LE(attaches - silenced, 3 * policeOut)
        << policeOut << " police vehicle(s) out at most; " << silenced << " siren(s) silenced by the limits";

    // The traffic the drive passes honks: every pattern of a car near the listener is heard in its
    // blasts and quiet in its pauses (around the patterns the sirens' close starts and the radio's
    // phrase tones cross the horns' band, so only the pauses tell the patterns' shapes here), and an
    // alongside pattern is the variant of its place (the n-th pattern started in the game takes
    // variant n mod 2). The 3-D mix lowers a horn over its distance from 2 m to 300 m ahead of the
    // listener (to 150 m behind it), so a horn farther than kHornNear is not held to the blasts'
    // level. Among the highway zone's traffic the arrest's drive is honked at only by cars it hits:
    // no alongside pattern now, where it heard both variants in turn before the zone.
    constexpr double kHornNear = 40.0;
    const std::vector<ReportedHorn> horns = ReportedHorns(run.out);
    ASSERT_GE(horns.size(), 1u) << run.out;
    SoundRunAlongsideVariantsInTurn(horns);
    std::vector<ReportedHorn> nearHorns;
    for (const ReportedHorn& horn : horns)
        if (horn.distance <= kHornNear)
            nearHorns.push_back(horn);
    ASSERT_GE(nearHorns.size(), 1u) << run.out;
    EXPECT_EQ(SoundRunHornsHeard(mono, nearHorns, impacts, 0.0), int(nearHorns.size()));

    // The player's engine follows its revs: the demo recording's grain is one engine cycle (two
    // turns), so an engine at R rpm sounds at R / 120 Hz and its harmonics. In the seconds the run
    // reports the engine at 3000 rpm or more (below, 0.2 s cannot tell the harmonics apart), the
    // first three harmonics of the reported speed read at least twice those of a speed 1.3 times
    // higher or lower, in three seconds of four at least (the other cars' engines sound beside it).
    const auto harmonics = [&](double t, double f0) {
        double sum = 0.0;
        for (int h = 1; h <= 3; ++h)
            sum += SoundRunToneLevel(mono, kSoundRunRate, t, 0.2, h * f0);
        return sum;
    };
    int fast = 0, following = 0;
    for (const auto& [at, rpm] : PlayerEngineSpeeds(run.out)) {
        if (rpm < 3000.0 || at + 0.2 > length)
            continue;
        ++fast;
        const double f0 = rpm / 120.0;
        const double on = harmonics(at, f0);
        following += on > 2.0 * std::max(harmonics(at, f0 * 1.3), harmonics(at, f0 / 1.3)) ? 1 : 0;
    }
    // The moments: the ambience's bed of the start zone, long before the pursuit, and
    // the pursuit's own moment as it starts. The demo's moment sample S is a quarter second of a
    // square wave of 48000 / (64 (1 + S mod 4)) Hz: each sounds in its quarter second from where the
    // run says it starts, well above the same tone in the quarter second before.
    const std::vector<std::pair<double, unsigned>> moments = ReportedMoments(run.out);
    ASSERT_GE(moments.size(), 2u) << run.out;
    EXPECT_LT(moments.front().first, musicFrom - 10.0) << "the ambience's bed sounds long before the pursuit";
    bool pursuitMoment = false;
    for (const auto& [at, sample] : moments) {
        if (at < 0.3 || at + 0.3 > length)
            continue;
        pursuitMoment = pursuitMoment || std::abs(at - musicFrom) < 2.0;
        const double f = 48000.0 / (64.0 * double(1 + sample % 4));
        const double inside = SoundRunToneLevel(mono, kSoundRunRate, at, 0.25, f);
        const double before = SoundRunToneLevel(mono, kSoundRunRate, at - 0.3, 0.25, f);
        EXPECT_GT(inside, 1500.0) << "the moment of sample " << sample << " from " << at << " s at " << f << " Hz";
        EXPECT_GT(inside, 5.0 * before) << "the moment of sample " << sample << " from " << at << " s: " << inside
                                        << " inside, " << before << " before";
    }
    EXPECT_TRUE(pursuitMoment) << "no moment as the pursuit starts:\n" << run.out;

    // The cops ram the car: a hit of the player's car and a police car is heard as an impact of
    // the player's car and another car (an impact of two cars is one that leaves the player's car
    // out, such as two police cars meeting beside it).
    EXPECT_NE(run.out.find("sound: an impact of the player's car and another car "), std::string::npos) << run.out;
    EXPECT_GE(fast, 20) << "the player's engine was reported at speed too seldom:\n" << run.out;
    EXPECT_GE(following * 4, fast * 3) << following << " of " << fast << " seconds follow the player's revs";
}

namespace {

// "sound: the cut-scene audio of scene K (entry N) starts|ends at T s of the sound output": T of
// the first line of that kind, or -1.
double CutSceneAudioAt(const std::string& out, const char* what)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        unsigned key = 0;
        int entry = 0;
        char verb[8] = {};
        double at = 0.0;
        if (std::sscanf(line.c_str(), "sound: the cut-scene audio of scene %x (entry %d) %7s at %lf s of the sound output",
                        &key, &entry, verb, &at) == 4 &&
            std::string(verb) == what)
            return at;
    }
    return -1.0;
}

} // namespace

// The race's music plays its 750 Hz tone from the time the run says the race map (3) starts, and
// not before; the race's finishing cut-scene reaches the sound system's scene audio, which is
// released when the finished scene goes: its start plays the moment the scene names (the finish
// sting, sample 14 of the moments' bank: a 250 Hz sine for a quarter of a second), heard
// in its quarter second from where the run says it plays, which is where the scene's audio starts,
// and far louder than that tone in the second before the scene.
TEST_F(ProgramSound, ARaceRunPlaysTheRaceMusicFromItsStartAndTheCutScenesAudio)
{
    std::vector<double> mono;
    const SoundRunResult run = RunWithSound({"--race", "demo_sprint", "--autopilot"}, &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    const double musicFrom = MusicStartOf(run.out, 3);
    ASSERT_GT(musicFrom, 0.5) << run.out;
    ASSERT_GT(double(mono.size()) / kSoundRunRate, musicFrom + 11.0);
    double quietest = 1e9, loudestBefore = 0.0;
    for (double t = musicFrom + 0.5; t + 1.0 <= musicFrom + 10.5; t += 1.0)
        quietest = std::min(quietest, SoundRunToneLevel(mono, kSoundRunRate, t, 1.0, 750.0));
    for (double t = 0.0; t + 0.5 <= musicFrom - 0.2; t += 0.5)
        loudestBefore = std::max(loudestBefore, SoundRunToneLevel(mono, kSoundRunRate, t, 0.5, 750.0));
    EXPECT_GT(quietest, 1000.0) << "the race music from " << musicFrom << " s";
    EXPECT_LT(loudestBefore * 20.0, quietest) << "750 Hz before the race music started";
    EXPECT_NE(run.out.find("cut-scene audio: 1 scene(s) started and 1 ended"), std::string::npos) << run.out;

    const double sceneFrom = CutSceneAudioAt(run.out, "starts"), sceneTo = CutSceneAudioAt(run.out, "ends");
    ASSERT_GT(sceneFrom, 1.0) << run.out;
    EXPECT_GE(sceneTo, sceneFrom) << run.out;
    double stingAt = -1.0;
    for (const auto& [at, sample] : ReportedMoments(run.out))
        if (sample == 14 && at >= sceneFrom - 0.05 && at <= sceneFrom + 0.5)
            stingAt = at;
    ASSERT_GE(stingAt, 0.0) << "the scene's moment does not play as the scene's audio starts at " << sceneFrom << " s\n"
                            << run.out;
    ASSERT_GT(double(mono.size()) / kSoundRunRate, stingAt + 0.3);
    constexpr double kSting = 250.0;
    const double sting = SoundRunToneLevel(mono, kSoundRunRate, stingAt + 0.02, 0.2, kSting);
    double before = 0.0;
    for (double t = sceneFrom - 1.1; t + 0.2 <= sceneFrom - 0.05; t += 0.1)
        before = std::max(before, SoundRunToneLevel(mono, kSoundRunRate, t, 0.2, kSting));
    EXPECT_GT(sting, 1500.0) << "the finish sting from " << stingAt << " s";
    EXPECT_GT(sting, 5.0 * before) << "the finish sting from " << stingAt << " s: " << sting << ", " << before
                                   << " in the second before the scene";
}

// A fixed-frame race captured into the input journal sounds as the same race run plainly, sample
// for sample, and so does its replay: the save the boot makes of the new profile services its
// frames in all three (a capture used to skip them, and its sound ran three frames apart from 1.5 s
// on). The runs hear sound well past that save: the race's engines and music.
TEST_F(ProgramSound, ACapturedRaceAndItsReplaySoundAsThePlainRace)
{
    const fs::path content = mBase / "content";
    const SoundRunResult made = RunSoundProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {}, std::chrono::seconds(180));
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<int16_t> plain;
    for (const char* journal : {"", "--capture-joylog", "--replay-joylog"}) {
        const std::string name = *journal != '\0' ? journal + 2 : "plain";
        const fs::path wav = mBase / (name + ".wav");
        auto environment = Environment(wav);
        for (auto& [key, value] : environment) {
            if (key == "NIGHTRUN_DOCUMENTS")
                value = (mBase / "home" / ("Documents-" + name)).string();
        }
        std::vector<std::string> words = {NIGHTRUN_PROGRAM, "--frames", "1200", "--fixed-frames", "--race",
                                          "demo_sprint", "--autopilot"};
        if (*journal != '\0')
            words.push_back(journal);
        const SoundRunResult run = RunSoundProgram(words, content, environment, std::chrono::seconds(600));
        ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
        if (*journal != '\0') {
            EXPECT_NE(run.out.find("joylog: "), std::string::npos) << run.out;
        }
        if (std::string(journal) == "--replay-joylog") {
            EXPECT_NE(run.out.find("the journal ended; 0 failed frame check(s)"), std::string::npos) << run.out;
        }
        int channels = 0, rate = 0;
        const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav.string(), &channels, &rate);
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(rate, 48000);
        if (plain.empty()) {
            // 1,200 frames of 1/60 s, the boot's and the race's, about 20 s of sound.
            ASSERT_GT(samples.size(), size_t(2 * 48000 * 15)) << name;
            double late = 0.0;
            for (size_t i = 2 * 48000 * 5; i < samples.size(); ++i)
                late = std::max(late, std::fabs(double(samples[i])));
            EXPECT_GT(late, 1000.0) << "the race is heard after the boot's save";
            plain = samples;
            continue;
        }
        ASSERT_EQ(samples.size(), plain.size()) << name;
        size_t first = samples.size();
        for (size_t i = 0; i < samples.size() && first == samples.size(); ++i)
            if (samples[i] != plain[i])
                first = i;
        EXPECT_EQ(first, samples.size()) << name << " differs from the plain run from " << double(first / 2) / 48000.0
                                         << " s";
    }
}

// The witness run: the police are called in and off, the run places traffic on the east street
// ahead of the player's car, and the car then runs into it at speed and pushes it along, which a
// caller reports: the dispatcher's 911 report is heard
// at its bank's phrase tones in the window the run reports for it, at least three times what those
// tones read in the 1.5 s before and after it (leaving out other lines of its bank or of its two
// neighbours, and the impacts the run reports). The traffic hits the radio told the traffic are in
// the run's speech line, and a unit asks for more details after the report (it takes the report's
// end for a 911 call).
TEST_F(ProgramSound, AWitnessRunSoundsTheDispatchers911ReportInItsWindow)
{
    std::vector<double> mono;
    const SoundRunResult run = RunPursuit("witness", &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    const double length = double(mono.size()) / kSoundRunRate;
    EXPECT_NE(run.out.find("pursuit: the run calls every pursuit off (one ran)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" traffic car(s) are placed on the road "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pursuit: the suspect was reported by a 911 caller"), std::string::npos) << run.out;
    const std::vector<ReportedLine> lines = ReportedLines(run.out);
    const std::vector<double> impacts = ReportedImpactTimes(run.out);
    int reports = 0;
    for (const ReportedLine& line : lines) {
        if (line.name != "Disp911Report" && line.name != "Disp911WW")
            continue;
        ++reports;
        ASSERT_GE(line.bank, 0);
        ASSERT_LT(line.from + line.seconds + 1.6, length) << line.name;
        std::vector<double> tones;
        for (int item = 0; item < 8; ++item)
            tones.push_back(SoundRunPhraseTone(line.bank, item));
        const double inside = SoundRunBankLevel(mono, kSoundRunRate, line.from, line.seconds + 0.06, tones);
        double around = 0.0;
        for (double t = line.from - 1.5; t + kSoundRunStep <= line.from + line.seconds + 1.5; t += kSoundRunStep) {
            bool near = t + kSoundRunStep > line.from - 0.1 && t < line.from + line.seconds + 0.1;
            for (const ReportedLine& other : lines)
                near = near || (&other != &line && std::abs(other.bank - line.bank) <= 1 &&
                                t + kSoundRunStep > other.from - 0.3 && t < other.from + other.seconds + 0.3);
            for (const double impact : impacts)
                near = near || (t + kSoundRunStep > impact - 0.1 && t < impact + 0.6);
            if (!near)
                around = std::max(around, SoundRunBankLevel(mono, kSoundRunRate, t, kSoundRunStep, tones));
        }
        EXPECT_GT(inside, 2000.0) << "\"" << line.name << "\" from " << line.from << " s is not heard";
        EXPECT_GT(inside, 3.0 * around) << "\"" << line.name << "\" from " << line.from << " s: " << inside
                                        << " inside its window, " << around << " around it";
    }
    EXPECT_GE(reports, 1) << run.out;
    EXPECT_NE(run.out.find("speech: the radio says \"MoreDetails\""), std::string::npos) << run.out;
    int told = 0;
    const size_t at = run.out.find(" hit(s) of the suspect's car on traffic told to the traffic");
    ASSERT_NE(at, std::string::npos) << run.out;
    size_t from = at;
    while (from > 0 && run.out[from - 1] >= '0' && run.out[from - 1] <= '9')
        --from;
    told = std::atoi(run.out.c_str() + from);
    EXPECT_GE(told, 3);
}


// The witness run's player's car hits traffic: a traffic car that is hit hard enough honks at
// random (a hit or a change of its status starts its horn's pattern every other time), and the
// run reports each pattern it starts; each is heard in its blasts and quiet at its pitch in its
// pauses (SoundRunHornsHeard; the two cars' engines, locked together as the car pushes the traffic
// along, sound the horns' band around the pattern as loud as a third of its blasts, so the
// pattern is not held to stand out of the stretch around it). The run
// hits one traffic car near enough to carry a horn, so whether those hits start a pattern is a
// draw of the sound's random stream, which every change to the drive or the traffic moves: a run
// whose draws start none still has to have hit the traffic (the free-roaming test below hears the
// hit pattern of a car it hits).
TEST_F(ProgramSound, AWitnessRunSoundsTheHornsOfTheTrafficItHits)
{
    std::vector<double> mono;
    const SoundRunResult run = RunPursuit("witness", &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ReportedHorn> horns = ReportedHorns(run.out);
    EXPECT_NE(run.out.find("sound: an impact of the player's car and another car "), std::string::npos) << run.out;
    if (!horns.empty()) {
        EXPECT_GE(SoundRunHornsHeard(mono, horns, ReportedImpactTimes(run.out), 0.0), 1) << run.out;
    }
}

// The free-roaming run of the demo meets the traffic on the highway: the player's car is driven
// (--drive-to, from the script's last key) down the link street onto the highway's eastbound
// lanes and along them at 38 m/s by way of its legs' lines, running by the traffic in the next lane
// at 20 m/s and more ("pass", with five traffic cars placed ahead in the outer lane as each pass leg
// starts), turned across to the westbound lanes short of the highway zone and back along them,
// three times each way, and last driven into a traffic car ahead ("ram"). A car it hits honks its
// hit pattern; a car it draws alongside of at 20 m/s or more (within 6 m) answers with the
// alongside pattern, in the variant of its place among the patterns started, when the draw of
// the sound's random stream the run reports for it is a multiple of three, and with none
// otherwise: the drive runs by some cars that fast on every run, but whether a draw answers is a
// matter of the stream, which every change to the run moves. (The leg's cars are asked for as the
// traffic manager takes them: it keeps to eight while the player's car is slow, as it is where a
// leg starts.) (In the seeded run the police take up the chase on the first westbound leg and
// arrest the car there, short of its later legs; the cars that hit it in the chase honk.) Each
// pattern of a traffic car near the listener (within 40 m, as in the escape's check) is heard in
// its blasts and quiet in its pauses (SoundRunHornsHeard; around the patterns the engines' upper
// harmonics cross the horns' band as the cars rev, so only the pauses tell the patterns' shapes
// here); the chasing police stir traffic up to 160 m away, whose horns sound faint at that
// distance. This is the one run whose mixed sound may hold an alongside pattern.
TEST_F(ProgramSound, AFreeRoamingRunSoundsTheHitAndAlongsideHornsOfTheTraffic)
{
    // East along the highway's middle eastbound lane, across to the middle westbound lane and back.
    const std::string east = "420,-105.25,38,pass:5/440,-105.25,12/455,-103,8/460,-98,6/450,-94.75,8/430,-94.75,12";
    const std::string west = "-150,-94.75,38,pass:5/-170,-94.75,12/-185,-97,8/-190,-102,6/-180,-105.25,8/-160,-105.25,12";
    const std::string drive = "0,-60,15/0,-88,8/8,-103.5,8/40,-105.25,10/100,-105.25,12/" + east + "/" + west + "/" +
                              east + "/" + west + "/" + east + "/-100,-94.75,38,ram/-150,-94.75";
    std::vector<double> mono;
    const SoundRunResult run =
        RunWithSound({"--input-script", "roam.txt", "--drive-to", drive}, &mono,
                     "keyboard demo keyboard\nclock game\nmouse demo mouse\nat 200 key 200 down\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("drive: the player's car passes the traffic car at "), std::string::npos) << run.out;
    const std::vector<ReportedHorn> horns = ReportedHorns(run.out);
    ASSERT_GE(horns.size(), 2u) << run.out;
    std::vector<unsigned> patternsPlayed;
    for (const ReportedHorn& horn : horns)
        if (std::find(patternsPlayed.begin(), patternsPlayed.end(), horn.key) == patternsPlayed.end())
            patternsPlayed.push_back(horn.key);
    EXPECT_GE(patternsPlayed.size(), 2u) << "the horns of the run all play one pattern";
    EXPECT_NE(std::find(patternsPlayed.begin(), patternsPlayed.end(), nrtools::kDemoHornPatterns[0]), patternsPlayed.end())
        << "no hit pattern";
    // Each car drawn alongside answers as its draw says, at once: a draw that is a multiple of three
    // starts an alongside pattern of that horn, another none; and no alongside pattern starts
    // otherwise.
    const std::vector<ReportedAlongside> alongside = ReportedAlongsides(run.out);
    EXPECT_GE(alongside.size(), 1u) << "the drive never ran by a traffic car fast and close enough to stir its horn\n"
                                    << run.out;
    const uint32_t variants[2] = {Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[0]),
                                  Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[1])};
    int answered = 0;
    for (const ReportedAlongside& a : alongside) {
        bool started = false;
        for (const ReportedHorn& horn : horns)
            started = started || (horn.type == a.type && std::abs(horn.from - a.at) < 0.0005 &&
                                  (horn.key == variants[0] || horn.key == variants[1]));
        EXPECT_EQ(started, a.draw % 3 == 0) << "the horn of type " << a.type << " drew " << a.draw << " at " << a.at
                                            << " s as the car came alongside";
        answered += a.draw % 3 == 0 ? 1 : 0;
    }
    EXPECT_EQ(SoundRunAlongsideVariantsInTurn(horns), answered) << "alongside patterns against the draws that answer";
    // A car hit honks as the crash sounds: its pauses in the second after a reported impact are
    // left out (the crash's scrape may still sound there).
    std::vector<ReportedHorn> nearHorns;
    for (const ReportedHorn& horn : horns)
        if (horn.distance <= 40.0)
            nearHorns.push_back(horn);
    EXPECT_GE(nearHorns.size(), 2u) << run.out;
    EXPECT_EQ(SoundRunHornsHeard(mono, nearHorns, ReportedImpactTimes(run.out), 0.0, 1.0), int(nearHorns.size()));
}

// The escape drive passes the road blocks the police put up across its way (the run reports each
// with where it stands): the radio calls for them, the dispatcher replies, a unit tells of the
// suspect's approach as the car nears one standing (within 200 m: the block's cars see the car
// from 120 m, and the car's position is reported once a second), and the dispatcher sends others
// after one is passed; each of these road-block lines is heard in the window the run reports for
// it and quiet elsewhere (SoundRunLinesHeard). A unit tells of the approach by the line-of-sight
// line ("RBApproach", when a unit of voice types 6-8 is in contact) or, after the dispatcher's
// update, by the approach line ("PursuitApproaching"); the block's own cars take their voices
// from those types as the radio meets them, so a block standing in view of the car is told of by
// the line-of-sight line, which is heard. The pursuit's helicopter flies in: its
// rotor is heard while it is near. Each pattern a traffic car near the drive honks is heard.
TEST_F(ProgramSound, AnEscapeRunSoundsTheRoadBlockLinesTheHelicoptersRotorAndTheTrafficsHorns)
{
    std::vector<double> mono;
    const SoundRunResult run = RunPursuit("escape", &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("pursuit: a road block of "), std::string::npos) << run.out;
    const std::vector<std::string> roadBlockLines = {"CallForRB",     "CallForRB_sub",      "RBReminder",
                                                     "DispRBReply",   "RBApproach",         "PursuitApproaching",
                                                     "DispSubRB",     "RBEngage",           "ExtraRBEngage",
                                                     "RBAverted",     "ExtraRBAverted",     "NegativeRBReply"};
    const std::vector<ReportedLine> lines = ReportedLines(run.out);
    const std::vector<std::string> approachLines = {"RBApproach", "PursuitApproaching"};
    const std::vector<ReportedLine> approaches = ReportedLinesNearRoadBlock(run.out, approachLines, 200.0);
    EXPECT_GE(approaches.size(), 1u) << "no unit told of the approach to a road block";
    EXPECT_GE(ReportedLinesNearRoadBlock(run.out, {"RBApproach"}, 200.0).size(), 1u)
        << "no unit told of a road block in view by the line-of-sight line\n" << run.out;
    int checked = 0;
    const std::vector<double> impacts = ReportedImpactTimes(run.out);
    const int heard = SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), roadBlockLines, &checked);
    EXPECT_EQ(heard, checked);
    // Of each kind the demo's phrase tones tell apart (the calls for a block sound among the
    // sirens' band and are not checked), one at least: the dispatcher's reply, the approach (and
    // among its lines the line-of-sight line); and every one of them heard.
    const std::vector<std::vector<std::string>> kinds = {{"DispRBReply"}, approachLines, {"RBApproach"}, {"DispSubRB"}};
    for (const std::vector<std::string>& kind : kinds) {
        int ofKind = 0;
        const int heardOfKind = SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), kind, &ofKind);
        if (kind.front() != "DispSubRB")
            EXPECT_GE(ofKind, 1) << kind.front() << " never said where it can be heard";
        EXPECT_EQ(heardOfKind, ofKind) << kind.front();
    }
    // Once a block is passed the radio sends others: the dispatcher ("DispSubRB", heard above) or
    // the unit the radio picks to tell the block's outcome, when it is of voice types 3-5 or 9-10
    // or the helicopter ("CallForRB_sub", a call for a block: among the sirens' band). Which of
    // them speaks is a pick of the radio's random stream, which every change to the run moves.
    int sentOthers = 0;
    for (const ReportedLine& line : lines)
        sentOthers += line.name == "DispSubRB" || line.name == "CallForRB_sub" ? 1 : 0;
    EXPECT_GE(sentOthers, 1) << "the radio never sent others after a block was passed\n" << run.out;

    // The pursuit's helicopter is heard: in every second the run reports its rotor within 60 m of
    // the listener, its band reads above 400 and five times the loudest second before its rotor
    // started (from 5 s on: the engines, the music and the sirens), leaving out seconds with an
    // impact the run reports and seconds the radio's high lines leave fewer than half the steps
    // of (SoundRunRotorBand).
    const double length = double(mono.size()) / kSoundRunRate;
    const std::vector<std::pair<double, double>> rotor = ReportedRotor(run.out);
    ASSERT_FALSE(rotor.empty()) << "the helicopter's rotor never sounded:\n" << run.out;
    const auto nearImpact = [&](double t) {
        for (const double impact : impacts)
            if (t + 1.0 > impact - 0.1 && t < impact + 0.6)
                return true;
        return false;
    };
    constexpr int kRotorSteps = 10;
    double before = 0.0;
    for (double t = 5.0; t + 1.0 <= rotor.front().first; t += 1.0) {
        int steps = 0;
        const double band = nearImpact(t) ? 0.0 : SoundRunRotorBand(mono, lines, t, &steps);
        if (steps >= kRotorSteps)
            before = std::max(before, band);
    }
    int near = 0;
    for (const auto& [at, distance] : rotor) {
        if (distance >= 60.0 || at + 1.0 > length || nearImpact(at))
            continue;
        int steps = 0;
        const double band = SoundRunRotorBand(mono, lines, at, &steps);
        if (steps < kRotorSteps)
            continue;
        ++near;
        EXPECT_GT(band, 400.0) << "the rotor " << distance << " m away from " << at << " s";
        EXPECT_GT(band, 5.0 * before) << "the rotor " << distance << " m away from " << at << " s: " << band << ", "
                                      << before << " at most before it started";
    }
    EXPECT_GE(near, 5) << "seconds with the helicopter within 60 m";

    // Each pattern of a traffic car near the listener (within 40 m, as in the arrest's check) is
    // heard in its blasts at the horn's pitch and quiet at that pitch in its pauses
    // (SoundRunHornsHeard), but for pauses in the second after an impact the run reports (police
    // and traffic crash about the car, and a crash's scrape may still sound there, as in the free
    // roam's check). The escape meets the traffic only where the chase takes it, so how many of
    // those honk is not asked.
    std::vector<ReportedHorn> nearHorns;
    for (const ReportedHorn& horn : ReportedHorns(run.out))
        if (horn.distance <= 40.0)
            nearHorns.push_back(horn);
    EXPECT_EQ(SoundRunHornsHeard(mono, nearHorns, impacts, 0.0, 1.0), int(nearHorns.size()));
}

// The road-block drive's crash is heard: the first impact of the player's car on another car
// after the run says the car reaches the block sounds in the impact band (2.6 to 3.1 kHz, the
// demo's collision splices) in the quarter second from its moment, three times louder than
// anywhere in the ten seconds before the car reached the block (away from the impacts the run
// reports there and from the radio lines whose phrase tones lie in that band); and the road-block
// lines the radio says (the block engaged among them, and the line-of-sight line a unit tells of
// the block by while the car nears it, within 300 m) are each heard in the window the run reports
// for them and quiet elsewhere (SoundRunLinesHeard).
TEST_F(ProgramSound, ARoadBlockDriveSoundsItsCrashAndTheRoadBlockLinesInTheirWindows)
{
    std::vector<double> mono;
    const SoundRunResult run = RunPursuit("roadblock", &mono);
    ASSERT_EQ(run.status, 0) << run.err;
    const double length = double(mono.size()) / kSoundRunRate;
    const size_t reachAt = run.out.find("pursuit: the player's car reaches the road block at ");
    ASSERT_NE(reachAt, std::string::npos) << run.out;
    // The sound time of the crash and of the second before the car reached the block.
    double crash = -1.0, reached = -1.0;
    {
        std::istringstream in(run.out);
        size_t offset = 0;
        for (std::string line; std::getline(in, line); offset += line.size() + 1) {
            const size_t from = line.rfind(" from ");
            double at = 0.0;
            if (line.rfind("sound: an impact of the player's car and another car ", 0) != 0 || from == std::string::npos ||
                std::sscanf(line.c_str() + from, " from %lf s of the sound output", &at) != 1)
                continue;
            if (offset < reachAt)
                reached = at; // the last impact before, if any
            else if (crash < 0.0)
                crash = at;
        }
    }
    ASSERT_GT(crash, 10.0) << "no impact of the player's car after it reached the road block\n" << run.out;
    ASSERT_LT(crash + 0.3, length);
    const std::vector<double> impacts = ReportedImpactTimes(run.out);
    auto band = [&](double from, double seconds) {
        double level = 0.0;
        for (double f = 2600.0; f <= 3100.0 + 1e-6; f += 10.0)
            level = std::max(level, SoundRunToneLevel(mono, kSoundRunRate, from, seconds, f));
        return level;
    };
    const double inside = std::max(band(crash, 0.1), band(crash + 0.1, 0.1));
    // Left out before: the times of the impacts the run reports, and of the radio lines whose
    // phrase tones (SoundRunPhraseTone) sound in the band.
    std::vector<std::pair<double, double>> loud; // from, until
    for (const double impact : impacts)
        loud.emplace_back(impact - 0.3, impact + 0.5);
    for (const ReportedLine& line : ReportedLines(run.out)) {
        // A bank's tones run from its item 0 to its item 7 in 6 Hz steps.
        if (SoundRunPhraseTone(line.bank, 7) >= 2600.0 - 10.0 && SoundRunPhraseTone(line.bank, 0) <= 3100.0 + 10.0)
            loud.emplace_back(line.from - 0.1, line.from + line.seconds + 0.1);
    }
    double before = 0.0;
    for (double t = crash - 10.0; t + 0.1 <= crash - 0.3; t += 0.1) {
        bool near = false;
        for (const auto& [from, until] : loud)
            near = near || (t + 0.1 > from && t < until);
        if (!near && t > 0.0)
            before = std::max(before, band(t, 0.1));
    }
    EXPECT_GT(inside, 3.0 * before) << "the crash from " << crash << " s: " << inside << ", before it " << before
                                    << " (the last impact before the block at " << reached << " s)";

    const std::vector<std::string> roadBlockLines = {"CallForRB",  "CallForRB_sub",  "RBReminder", "DispRBReply",
                                                     "RBApproach", "DispSubRB",      "RBEngage",   "ExtraRBEngage",
                                                     "RBAverted",  "ExtraRBAverted", "NegativeRBReply"};
    const std::vector<ReportedLine> lines = ReportedLines(run.out);
    int checked = 0;
    const int heard = SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), roadBlockLines, &checked);
    EXPECT_EQ(heard, checked);
    int engaged = 0;
    const int heardEngaged =
        SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), {"RBEngage", "ExtraRBEngage"}, &engaged);
    EXPECT_GE(engaged, 1) << "the block engaged was never said where it can be heard\n" << run.out;
    EXPECT_EQ(heardEngaged, engaged);
    // The police site their block 250 m ahead of the car, and a unit that has the car in view
    // tells of it from then on, so the line counts within 300 m of the block.
    EXPECT_GE(ReportedLinesNearRoadBlock(run.out, {"RBApproach"}, 300.0).size(), 1u)
        << "no unit told of the road block by the line-of-sight line\n" << run.out;
    int approached = 0;
    const int heardApproach =
        SoundRunLinesHeard(mono, lines, impacts, ReportedMoments(run.out), {"RBApproach"}, &approached);
    EXPECT_GE(approached, 1) << "the line-of-sight line was never said where it can be heard\n" << run.out;
    EXPECT_EQ(heardApproach, approached);
}
