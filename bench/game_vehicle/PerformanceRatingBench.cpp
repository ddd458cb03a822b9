// The boot rating pass: 100 generated cars, each measured by the performance simulation (the
// acceleration, top-speed, two braking runs, grip and the corner), then the rating ranges built
// from all of them. Reported as milliseconds per car. No peer library has this model.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/PerformanceModel.h"
#include "game/vehicle/public/PerformanceMeasure.h"

namespace {

using namespace Physics::Info;

// The count passed to Set must match the length of both arrays, here two points.
TuningCurve Curve2(float x0, float y0, float x1, float y1)
{
    TuningCurve c;
    const float xs[] = {x0, x1}, ys[] = {y0, y1};
    c.Set(xs, ys, 2);
    return c;
}

struct Car {
    EngineTuning engine;
    ChassisFigures chassis;
};

// Deterministic: each car depends only on its index and n, so every run rates the same set. With n
// = 100 the last k is 0.99, so mass runs from 1600 down to 1303 and never quite reaches 1300.
std::vector<Car> GenerateCars(int n)
{
    std::vector<Car> cars;
    for (int i = 0; i < n; ++i) {
        const float k = float(i) / float(n); // 0 .. 1: from the weakest to the strongest car
        Car c;
        EngineTuning& e = c.engine;
        const float rpm[] = {1000.0f, 3000.0f, 5000.0f, 7000.0f};
        // Peak torque stays at 5000 rpm for every k; at k = 0.5 the four points are 160, 275, 315
        // and 240.
        const float torque[] = {120.0f + 80.0f * k, 200.0f + 150.0f * k, 230.0f + 170.0f * k, 180.0f + 120.0f * k};
        e.torque.Set(rpm, torque, 4);
        e.gearRatio.Assign({-3.0f, 0.0f, 3.2f, 2.1f, 1.5f, 1.15f, 0.9f, 0.75f});
        e.gearEfficiency.Assign({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
        e.engineBraking.Assign({0.1f, 0.2f, 0.3f});
        e.finalDrive = 3.2f + 0.8f * k;
        e.redLine = 7000.0f;
        e.idleRpm = 1000.0f;
        // Chosen by index, not by k, so the variants are spread over weak and strong cars alike:
        // of 100 cars, 34 get the 0.5 split and 25 the 155 limiter below.
        e.torqueSplit = i % 3 == 0 ? 0.5f : 0.0f;
        e.inductionBoostLow = 0.05f * k;
        e.inductionBoostHigh = 0.2f * k;
        e.speedLimiter.Assign({0.0f, i % 4 == 0 ? 155.0f : 0.0f});
        e.tireWidth.Assign({225.0f + 40.0f * k, 245.0f + 50.0f * k});
        e.tireAspectRatio.Assign({45.0f, 40.0f});
        e.rimSize.Assign({17.0f, 18.0f});
        e.upshiftThrottle = Curve2(0.0f, 0.0f, 0.3f, 1.0f);
        ChassisFigures& ch = c.chassis;
        ch.mass = 1600.0f - 300.0f * k;
        ch.drag = 0.45f - 0.1f * k;
        ch.downforce0 = 0.05f + 0.2f * k;
        // Both axles share one curve that loses 0.1 between its two points whatever k is; at k =
        // 0.5 it goes from 1.15 to 1.05.
        ch.frontGrip = ch.rearGrip = Curve2(0.0f, 1.0f + 0.3f * k, 200.0f, 0.9f + 0.3f * k);
        ch.frontBrake = ch.rearBrake = Curve2(0.0f, 1200.0f + 600.0f * k, 200.0f, 1100.0f + 600.0f * k);
        ch.yawFactors.Assign({1.0f, 0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.65f});
        ch.yawControlScale = 1.0f;
        cars.push_back(c);
    }
    return cars;
}

void BM_BootRatingPass(benchmark::State& state)
{
    const std::vector<Car> cars = GenerateCars(100);
    RatingWeights weights;
    weights[0] = {{0, false, 1.0f}, {10, false, 1.0f}};
    weights[1] = {{3, false, 1.0f}, {11, false, 1.0f}};
    weights[2] = {{14, false, 1.0f}};
    weights[3] = {{30, false, 1.0f}, {34, false, 1.0f}};
    int measured = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Made anew in each iteration, so its allocation is part of the measured time; the reserve
        // keeps regrowth out of it.
        std::vector<PerformanceTable> tables;
        tables.reserve(cars.size());
        for (const Car& c : cars) {
            PerformanceModel model;
            model.Build(c.engine, c.chassis);
            PerformanceTable t;
            // A car whose measurement returns false adds no table, so the ranges are built from
            // the others and cars_measured drops below 100.
            if (MeasureModel(model, c.engine, c.chassis.mass, t))
                tables.push_back(t);
        }
        PerformanceRanges ranges;
        ranges.Build(tables, weights);
        measured = int(tables.size());
        benchmark::DoNotOptimize(ranges);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cars_measured"] = benchmark::Counter(double(measured));
    // Divides by all generated cars, including those that gave no table: 2 s over 10 iterations of
    // 100 cars is 2 ms per car.
    state.counters["ms_per_car"] = benchmark::Counter(seconds * 1e3 / (double(state.iterations()) * double(cars.size())));
}
BENCHMARK(BM_BootRatingPass)->Unit(benchmark::kMillisecond);

} // namespace
