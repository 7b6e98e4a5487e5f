#include "FormantShifter.h"
#include "SoundEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int32_t hostBlockSize = 512;

// The processor runs the engine with denormals flushed to zero and treated as
// zero; so do the benchmarks, or denormal stalls would dominate silent tails.
class FlushDenormals
{
public:
    FlushDenormals() : savedMode(_mm_getcsr()) { _mm_setcsr(savedMode | 0x8000u | 0x0040u); }
    ~FlushDenormals() { _mm_setcsr(savedMode); }

private:
    unsigned int savedMode;
};

// A second of stereo input: two detuned sawtooths with a little noise.
struct StereoInput
{
    StereoInput() : left(static_cast<size_t>(sampleRate)), right(static_cast<size_t>(sampleRate))
    {
        uint32_t state = 1u;
        for (size_t i = 0; i < left.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
            left[i] = static_cast<float>(i % 109) / 109.0f - 0.5f + 0.05f * noise;
            right[i] = static_cast<float>(i % 113) / 113.0f - 0.5f - 0.05f * noise;
        }
    }

    // Copies the next samples of the second, from position on and round to its
    // start again, into left and right; moves position past them.
    void copyNext(size_t& position, float* toLeft, float* toRight, int32_t samples) const
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            toLeft[i] = left[position];
            toRight[i] = right[position];
            position = (position + 1) % left.size();
        }
    }

    std::vector<float> left;
    std::vector<float> right;
};

// One host block as the processor drives it: one target per block, the mean
// of the two channels in, wet times gain added to each dry channel.
void processBlock(SoundEngine& engine, float* left, float* right, int32_t samples)
{
    engine.setTargetAmount(0.75f);
    for (int32_t i = 0; i < samples; ++i)
    {
        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        const float gain = engine.processSample((left[i] + right[i]) * 0.5f, wetLeft, wetRight);
        left[i] += wetLeft * gain;
        right[i] += wetRight * gain;
    }
}

// Throughput in seconds of 48 kHz stereo audio per second of CPU time.
void BM_SoundEngineThroughput(benchmark::State& state)
{
    FlushDenormals flush;
    const StereoInput input;
    std::vector<float> left(static_cast<size_t>(hostBlockSize));
    std::vector<float> right(static_cast<size_t>(hostBlockSize));
    SoundEngine engine;
    engine.prepare(sampleRate);

    size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        input.copyNext(position, left.data(), right.data(), hostBlockSize);
        processBlock(engine, left.data(), right.data(), hostBlockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        samples += hostBlockSize;
    }
    state.SetItemsProcessed(samples);
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(samples) / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundEngineThroughput)->Unit(benchmark::kMicrosecond);

// Worst case against the usual case: all four voices' spectral frames fall on
// the same sample every hop, so the 32-sample block holding that sample costs
// far more than the others. Each iteration plays one hop as four 32-sample
// blocks and times only one of them: the one with the frames (argument 1) or
// one without (argument 0).
void BM_SoundEngineBlockOf32(benchmark::State& state)
{
    constexpr int32_t blockSize = 32;
    constexpr int32_t blocksPerHop = FormantShifter::hopSize / blockSize;
    const bool withFrames = state.range(0) != 0;
    // Frames run on every hopSize-th sample after preparation, the last sample
    // of the hop's last block.
    const int32_t timedBlock = withFrames ? blocksPerHop - 1 : 1;

    FlushDenormals flush;
    const StereoInput input;
    std::vector<float> left(static_cast<size_t>(blockSize));
    std::vector<float> right(static_cast<size_t>(blockSize));
    SoundEngine engine;
    engine.prepare(sampleRate);

    size_t position = 0;
    for (auto _ : state)
    {
        for (int32_t block = 0; block < blocksPerHop; ++block)
        {
            input.copyNext(position, left.data(), right.data(), blockSize);

            const bool timed = block == timedBlock;
            const auto start = std::chrono::steady_clock::now();
            processBlock(engine, left.data(), right.data(), blockSize);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(left.data());
            if (timed)
            {
                state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                if (withFrames && engine.voices[0].formantShifter.hopCounter != 0)
                    state.SkipWithError("the timed block does not end on a frame");
            }
        }
    }
}
BENCHMARK(BM_SoundEngineBlockOf32)->Arg(0)->Arg(1)->ArgNames({ "frames" })->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
