// Checks what the standalone returned through JACK against what the probe
// played, and prints what it measured.
//
//   tilvar_analyse_recording FILE --taste VALUE [--max-start-s 30]
//
// VALUE is the "Taste" value the standalone ran with, as its settings file
// prints it ("0.0", "45.0", "61.20000076293945").
//
// Always: the marker came back exactly one period after it was played. The
// probe and the standalone form a loop of two JACK clients: whichever the
// server runs first, what one returns reaches the other a cycle later. Any
// other latency means audio was dropped, repeated or shifted in the silence
// before the marker, which the checks of the samples cannot see; from the
// marker on they hold every sample to that latency. The xruns the server
// reported are printed but decide nothing: the server runs in synchronous
// mode, where a late cycle delays the audio and loses none.
// At "Taste" 0: every returned sample equals the played one exactly, from the
// marker to the end of the recording, so nothing was dropped, repeated or
// altered on the way.
// Above 0: the returned audio differs clearly from the played audio, and it
// equals, to the bit, the input plus the wet signal of a SoundEngine prepared
// at the server's rate and run over the same input the way the processor runs
// it. The standalone processed an unknown number of silent JACK periods
// before the marker arrived; that number is found by trying each in turn.
//
// Exit status: 0 when every check passes, 1 otherwise.

#include "ProbeRecording.h"
#include "SoundEngine.h"
#include "TestSignal.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The processor runs its blocks with denormals flushed to zero (flush to
// zero and denormals are zero in MXCSR); the reference render must too.
constexpr unsigned int flushDenormalsMask = 0x8040;

// A difference below this many dB under the input is no effect at all.
constexpr double minimumWetDb = -40.0;

double rmsDb(const std::vector<double>& squares, size_t count)
{
    double sum = 0.0;
    for (double s : squares)
        sum += s;
    return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<size_t>(count, 1)), 1e-30));
}

// The processor's work, sample by sample: at the start of each JACK period
// (blockPhase counts the samples since the last one) the target amount,
// then the mean of both channels into the engine and the wet side times the
// wet gain added to each dry channel.
void render(SoundEngine& engine, float amount, size_t period, size_t& blockPhase, const float* inLeft,
            const float* inRight, float* outLeft, float* outRight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (blockPhase == 0)
            engine.setTargetAmount(amount);
        blockPhase = (blockPhase + 1) % period;
        const float l = inLeft[i], r = inRight[i];
        float wetLeft = 0.0f, wetRight = 0.0f;
        const float gain = engine.processSample((l + r) * 0.5f, wetLeft, wetRight);
        outLeft[i] = gain * wetLeft + l;
        outRight[i] = gain * wetRight + r;
    }
}

// Renders the input through a copy of engine and counts the output samples
// that differ from expected; also gives the largest difference.
size_t compareRender(SoundEngine engine, float amount, size_t period, size_t blockPhase,
                     const std::vector<float>& inLeft, const std::vector<float>& inRight,
                     const float* expectedLeft, const float* expectedRight, size_t count, double& maxError)
{
    std::vector<float> outLeft(count), outRight(count);
    render(engine, amount, period, blockPhase, inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), count);
    size_t mismatches = 0;
    maxError = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        mismatches += (outLeft[i] != expectedLeft[i]) + (outRight[i] != expectedRight[i]);
        maxError = std::max({ maxError, std::fabs(static_cast<double>(outLeft[i]) - expectedLeft[i]),
                              std::fabs(static_cast<double>(outRight[i]) - expectedRight[i]) });
    }
    return mismatches;
}

int verdict(bool ok)
{
    std::printf(ok ? "analyse: PASS\n" : "analyse: FAIL\n");
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || std::string(argv[2]) != "--taste")
    {
        std::fprintf(stderr, "usage: tilvar_analyse_recording FILE --taste VALUE [--max-start-s S]\n");
        return 2;
    }
    const std::string tasteText = argv[3];
    const float taste = std::strtof(tasteText.c_str(), nullptr);
    const double maxStartSeconds = argc >= 6 && std::string(argv[4]) == "--max-start-s" ? std::atof(argv[5]) : 30.0;

    ProbeRecording rec;
    if (! rec.load(argv[1]))
    {
        std::fprintf(stderr, "analyse: cannot read %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    const size_t preroll = rec.prerollSamples, sentCount = rec.sentLeft.size(),
                 recordedCount = rec.recordedLeft.size(), period = rec.periodSamples;
    std::printf("analyse: %u Hz, period %zu, %zu frames played (%.2f s), \"Taste\" %s\n", rec.sampleRate,
                period, sentCount, static_cast<double>(sentCount) / rec.sampleRate, tasteText.c_str());

    std::printf("analyse: xruns reported while recording: %u\n", rec.xruns);

    // The marker is the first played sample that is not silence; what the
    // effect adds before it is the wet signal of silence, far below half the
    // marker.
    const float markerThreshold = TestSignal::markerLevel * 0.5f;
    size_t markerAt = recordedCount;
    size_t nonZeroBeforeMarker = 0;
    for (size_t i = 0; i < recordedCount && markerAt == recordedCount; ++i)
    {
        if (rec.recordedLeft[i] > markerThreshold && rec.recordedRight[i] > markerThreshold)
            markerAt = i;
        else
            nonZeroBeforeMarker += rec.recordedLeft[i] != 0.0f || rec.recordedRight[i] != 0.0f;
    }
    if (markerAt == recordedCount || markerAt < preroll || markerAt - preroll + sentCount > recordedCount)
    {
        std::printf("FAIL: the marker did not come back within the recording\n");
        return 1;
    }
    const size_t latency = markerAt - preroll;
    std::printf("analyse: round-trip latency %zu samples (%.1f periods)\n", latency,
                static_cast<double>(latency) / static_cast<double>(period));
    if (latency != period)
    {
        std::printf("FAIL: the round trip is not one period (%zu samples)\n", period);
        ok = false;
    }

    // Returned audio aligned on the played audio, from the marker on.
    const size_t count = recordedCount - markerAt;
    const float* backLeft = rec.recordedLeft.data() + markerAt;
    const float* backRight = rec.recordedRight.data() + markerAt;
    std::vector<float> inLeft(rec.sentLeft.begin() + static_cast<long>(preroll), rec.sentLeft.end());
    std::vector<float> inRight(rec.sentRight.begin() + static_cast<long>(preroll), rec.sentRight.end());
    inLeft.resize(count, 0.0f);
    inRight.resize(count, 0.0f);

    std::vector<double> inSquares(2, 0.0), outSquares(2, 0.0), diffSquares(2, 0.0);
    size_t equal = 0;
    size_t firstDifference = count;
    double maxDifference = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const float in[2] = { inLeft[i], inRight[i] };
        const float out[2] = { backLeft[i], backRight[i] };
        for (int c = 0; c < 2; ++c)
        {
            const double d = static_cast<double>(out[c]) - in[c];
            inSquares[static_cast<size_t>(c)] += static_cast<double>(in[c]) * in[c];
            outSquares[static_cast<size_t>(c)] += static_cast<double>(out[c]) * out[c];
            diffSquares[static_cast<size_t>(c)] += d * d;
            maxDifference = std::max(maxDifference, std::fabs(d));
        }
        if (in[0] == out[0] && in[1] == out[1])
            ++equal;
        else if (firstDifference == count)
            firstDifference = i;
    }
    const double inDb = rmsDb(inSquares, count * 2), outDb = rmsDb(outSquares, count * 2),
                 diffDb = rmsDb(diffSquares, count * 2);
    std::printf("analyse: levels over %zu frames: input %.2f dBFS, output %.2f dBFS, "
                "output minus input %.2f dBFS (%.2f dB under the input), largest difference %.6g\n",
                count, inDb, outDb, diffDb, inDb - diffDb, maxDifference);
    std::printf("analyse: %zu of %zu frames identical to the input on both channels\n", equal, count);

    if (taste == 0.0f)
    {
        if (nonZeroBeforeMarker != 0)
        {
            std::printf("FAIL: %zu frames before the marker are not silent\n", nonZeroBeforeMarker);
            ok = false;
        }
        if (equal != count)
        {
            std::printf("FAIL: at \"Taste\" 0 the output differs from the input first at frame %zu "
                        "(in %.9g %.9g, out %.9g %.9g)\n", firstDifference, inLeft[firstDifference],
                        inRight[firstDifference], backLeft[firstDifference], backRight[firstDifference]);
            ok = false;
        }
        else
        {
            std::printf("analyse: dry path bit-exact for %.3f s after the marker: no sample dropped, "
                        "repeated or altered\n", static_cast<double>(count) / rec.sampleRate);
        }
        return verdict(ok);
    }

    if (diffDb - inDb < minimumWetDb)
    {
        std::printf("FAIL: the wet signal is missing (%.2f dB under the input, need at most %.0f)\n",
                    inDb - diffDb, -minimumWetDb);
        ok = false;
    }

    _mm_setcsr(_mm_getcsr() | flushDenormalsMask);
    const float amount = taste * 0.01f;
    SoundEngine engine;
    engine.prepare(static_cast<double>(rec.sampleRate));

    // The probe's first sample, and so the standalone's JACK periods, start
    // period boundaries; the marker lies markerPhase samples into a period.
    // Before it the standalone ran k whole silent periods and those
    // markerPhase silent samples, for some k; the first periods after the
    // marker decide k, and the whole recording then has to agree.
    const size_t markerPhase = preroll % period;
    std::vector<float> silence(period, 0.0f), scratch(period);
    size_t blockPhase = 0;
    render(engine, amount, period, blockPhase, silence.data(), silence.data(), scratch.data(), scratch.data(),
           markerPhase);
    const size_t probeCount = std::min(count, period * 8);
    const size_t maxStartPeriods = static_cast<size_t>(maxStartSeconds * rec.sampleRate) / period;
    size_t startPeriods = maxStartPeriods + 1;
    double bestError = 1e30;
    size_t bestPeriods = 0;
    for (size_t k = 0; k <= maxStartPeriods; ++k)
    {
        double error = 0.0;
        if (compareRender(engine, amount, period, blockPhase, inLeft, inRight, backLeft, backRight, probeCount,
                          error) == 0)
        {
            startPeriods = k;
            break;
        }
        if (error < bestError)
        {
            bestError = error;
            bestPeriods = k;
        }
        render(engine, amount, period, blockPhase, silence.data(), silence.data(), scratch.data(), scratch.data(),
               period);
    }
    if (startPeriods > maxStartPeriods)
    {
        std::printf("FAIL: no start within %.0f s makes a SoundEngine render match the returned audio "
                    "(closest: %zu periods, largest difference %.6g)\n", maxStartSeconds, bestPeriods, bestError);
        return 1;
    }
    double maxError = 0.0;
    const size_t mismatches = compareRender(engine, amount, period, blockPhase, inLeft, inRight, backLeft,
                                            backRight, count, maxError);
    std::printf("analyse: the standalone had run %zu silent periods plus %zu samples (%.3f s) before the marker; "
                "a SoundEngine render from there differs in %zu of %zu samples (largest difference %.6g)\n",
                startPeriods, markerPhase, static_cast<double>(startPeriods * period + markerPhase) / rec.sampleRate,
                mismatches, count * 2, maxError);
    if (mismatches != 0)
    {
        std::printf("FAIL: the returned audio is not the input plus the engine's wet signal\n");
        ok = false;
    }
    else
    {
        std::printf("analyse: output = input + wet gain x wet, bit-exact for %.3f s: no dropout\n",
                    static_cast<double>(count) / rec.sampleRate);
    }
    return verdict(ok);
}
