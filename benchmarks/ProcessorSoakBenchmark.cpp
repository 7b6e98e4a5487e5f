// A soak of the whole processor: minutes of audio through
// TilvarOspenProcessor::processBlock in blocks of random sizes while "Taste"
// is automated through its parameter, the way a host drives the effect for a
// long session. Not a test: it reports what it sees and fails nothing.
//
// Counters:
//   non_finite_samples  output samples that are NaN or infinite (should be 0)
//   worst_block_us      the longest time one processBlock call took
//   worst_block_load    the largest ratio of a block's processing time to the
//                       audio time it holds (1 = the block took as long as it
//                       lasts; a host drops out above that)
//   mean_load           processing time over audio time for the whole soak
//   peak_rss_growth_kb  growth of the process's peak resident memory from the
//                       first block to the end (memory the soak kept taking)
//
// The length is TILVAR_SOAK_MINUTES minutes of audio (default 10) at 48 kHz:
//   TILVAR_SOAK_MINUTES=30 build/benchmarks/processor_soak_benchmark

#include "TilvarOspenProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 2048;

double soakMinutes()
{
    const char* text = std::getenv ("TILVAR_SOAK_MINUTES");
    const double minutes = text != nullptr ? std::atof (text) : 10.0;
    return minutes > 0.0 ? minutes : 10.0;
}

// Peak resident memory of the process so far, in kilobytes.
long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Stereo input that never repeats within a soak: two slowly detuning
// sawtooths and some noise, at about -10 dBFS.
class SoakInput
{
public:
    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
        {
            phaseLeft = std::fmod (phaseLeft + 110.0 / sampleRate, 1.0);
            phaseRight = std::fmod (phaseRight + 110.37 / sampleRate, 1.0);
            const float noise = noiseDistribution (random);
            left[i] = static_cast<float> (0.3 * (phaseLeft - 0.5)) + 0.02f * noise;
            right[i] = static_cast<float> (0.3 * (phaseRight - 0.5)) - 0.02f * noise;
        }
    }

private:
    double phaseLeft = 0.0, phaseRight = 0.25;
    std::minstd_rand random { 7 };
    std::uniform_real_distribution<float> noiseDistribution { -1.0f, 1.0f };
};

// "Taste" as automation moves it: mostly small steps, now and then a jump to
// anywhere in the range, to either end, or a sweep up to 100 - the moves that
// end ramps at the top of the range.
class TasteAutomation
{
public:
    // The next normalised value, once per block.
    float next()
    {
        const float choice = unit (random);

        if (choice < 0.05f)
            value = unit (random);
        else if (choice < 0.08f)
            value = 0.0f;
        else if (choice < 0.12f)
            value = 1.0f;
        else if (choice < 0.15f)
            value = 0.95f + 0.05f * unit (random); // from close below the top, then ...
        else if (choice < 0.20f && value >= 0.95f)
            value = 1.0f;                          // ... up to it
        else
            value = std::clamp (value + 0.01f * (unit (random) - 0.5f), 0.0f, 1.0f);

        return value;
    }

private:
    float value = 0.45f;
    std::minstd_rand random { 11 };
    std::uniform_real_distribution<float> unit { 0.0f, 1.0f };
};

std::int64_t countNonFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    std::int64_t count = 0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            count += std::isfinite (samples[i]) ? 0 : 1;
    }

    return count;
}

void BM_ProcessorSoak (benchmark::State& state)
{
    const auto totalSamples = static_cast<std::int64_t> (soakMinutes() * 60.0 * sampleRate);

    for (auto _ : state)
    {
        TilvarOspenProcessor processor;
        processor.prepareToPlay (sampleRate, maxBlockSize);
        auto* taste = processor.parameterState.getParameter (TilvarOspenProcessor::tasteParameterId);

        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        SoakInput input;
        TasteAutomation automation;
        std::minstd_rand random { 3 };
        std::uniform_int_distribution<int> blockSizes { 1, maxBlockSize };

        std::int64_t nonFinite = 0;
        double worstBlockSeconds = 0.0, worstBlockLoad = 0.0, processingSeconds = 0.0;
        long peakAtStart = 0;

        for (std::int64_t done = 0; done < totalSamples;)
        {
            const int numSamples = static_cast<int> (std::min<std::int64_t> (blockSizes (random), totalSamples - done));
            buffer.setSize (2, numSamples, false, false, true); // keeps the allocation
            input.fill (buffer, numSamples);
            taste->setValueNotifyingHost (automation.next());

            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            if (done == 0)
                peakAtStart = peakResidentKb();

            nonFinite += countNonFinite (buffer, numSamples);
            worstBlockSeconds = std::max (worstBlockSeconds, seconds);
            worstBlockLoad = std::max (worstBlockLoad, seconds * sampleRate / numSamples);
            processingSeconds += seconds;
            done += numSamples;
        }

        state.counters["non_finite_samples"] = static_cast<double> (nonFinite);
        state.counters["worst_block_us"] = worstBlockSeconds * 1.0e6;
        state.counters["worst_block_load"] = worstBlockLoad;
        state.counters["mean_load"] = processingSeconds * sampleRate / static_cast<double> (totalSamples);
        state.counters["peak_rss_growth_kb"] = static_cast<double> (peakResidentKb() - peakAtStart);
        state.counters["audio_minutes"] = static_cast<double> (totalSamples) / sampleRate / 60.0;
    }
}
BENCHMARK (BM_ProcessorSoak)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace

int main (int argc, char** argv)
{
    // parameterState's timer and the parameters need JUCE's message manager;
    // the message loop never runs.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
