// tilvar_analyse_recording must pass what a faultless standalone returns and
// fail it when one period of the returned audio was dropped or repeated, or
// the audio slipped by a sample: before the marker, where only the latency
// shows it, among the first periods after it, which decide the engine's
// start, and later. At "Taste" 0 (the dry path) and above (the engine's
// render). Each case writes a recording as the probe makes it and runs the
// built program on it.

#include "ProbeRecording.h"
#include "SoundEngine.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr uint32_t sampleRate = 48000;
constexpr size_t period = 1024;
constexpr int32_t prerollSamples = 3000; // not a whole number of periods, as the probe's is not
constexpr int32_t signalSamples = 24000;
constexpr size_t tailSamples = 4096;
constexpr size_t silentPeriodsBeforeProbe = 5; // the standalone's cycles before the probe's first

// The standalone's output, block by block as the processor runs it: the
// mean of both channels into the engine, the wet side times the wet gain
// added to each dry channel, denormals flushed to zero.
void processLikeTheStandalone(float taste, std::vector<float>& left, std::vector<float>& right)
{
    const unsigned int savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040);
    SoundEngine engine;
    engine.prepare(sampleRate);
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (i % period == 0)
            engine.setTargetAmount(taste * 0.01f);
        const float l = left[i], r = right[i];
        float wetLeft = 0.0f, wetRight = 0.0f;
        const float gain = engine.processSample((l + r) * 0.5f, wetLeft, wetRight);
        left[i] = gain * wetLeft + l;
        right[i] = gain * wetRight + r;
    }
    _mm_setcsr(savedCsr);
}

// The probe and the standalone form a loop of two JACK clients: what the
// standalone returns in one cycle reaches the probe in the next, so the
// recording starts with the standalone's last cycle before the probe's first.
ProbeRecording faultlessRecording(float taste)
{
    ProbeRecording rec;
    rec.sampleRate = sampleRate;
    rec.periodSamples = period;
    rec.prerollSamples = prerollSamples;
    TestSignal::make(sampleRate, prerollSamples, signalSamples, rec.sentLeft, rec.sentRight);

    const size_t leadIn = silentPeriodsBeforeProbe * period;
    const size_t recordedCount = rec.sentLeft.size() + tailSamples;
    std::vector<float> left(leadIn + recordedCount, 0.0f), right(leadIn + recordedCount, 0.0f);
    std::copy(rec.sentLeft.begin(), rec.sentLeft.end(), left.begin() + leadIn);
    std::copy(rec.sentRight.begin(), rec.sentRight.end(), right.begin() + leadIn);
    processLikeTheStandalone(taste, left, right);

    const auto from = static_cast<long>(leadIn - period);
    rec.recordedLeft.assign(left.begin() + from, left.begin() + from + static_cast<long>(recordedCount));
    rec.recordedRight.assign(right.begin() + from, right.begin() + from + static_cast<long>(recordedCount));
    return rec;
}

enum class Fault
{
    none,
    dropPeriod,   // a period of the returned audio is missing
    repeatPeriod, // the period before is returned twice
    slipSample    // one sample of silence is inserted, the rest comes a sample late
};

struct AnalyseCase
{
    const char* name;
    Fault fault;
    long atFromMarker; // where the fault starts, in frames from the returned marker
    uint32_t xruns;
    int expectedStatus;
};

void PrintTo(const AnalyseCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fault on one returned channel; the recording keeps its length.
void applyFault(Fault fault, size_t at, std::vector<float>& channel)
{
    const size_t count = channel.size();
    const auto pos = channel.begin() + static_cast<long>(at);
    switch (fault)
    {
    case Fault::none:
        return;
    case Fault::dropPeriod:
        channel.erase(pos, pos + static_cast<long>(period));
        break;
    case Fault::repeatPeriod:
    {
        const std::vector<float> before(pos - static_cast<long>(period), pos);
        channel.insert(pos, before.begin(), before.end());
        break;
    }
    case Fault::slipSample:
        channel.insert(pos, 0.0f);
        break;
    }
    channel.resize(count, 0.0f);
}

// The program's exit status on rec, with "Taste" tasteText.
int analyse(const ProbeRecording& rec, const std::string& tasteText)
{
    const std::string path = testing::TempDir() + "analyse-recording-" + std::to_string(getpid()) + ".rec";
    EXPECT_TRUE(rec.save(path));
    // Half a second of silent periods before the probe is more than the
    // fixture's, and keeps a failed search short.
    const std::string command = std::string("'") + TILVAR_ANALYSE_RECORDING + "' '" + path + "' --taste " + tasteText
                              + " --max-start-s 0.5";
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    std::remove(path.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AnalyseRecording : public ::testing::TestWithParam<std::tuple<AnalyseCase, std::string>>
{
};

// Where the marker comes back, and where faults start from there: in the
// silence before it (the marker's own period untouched), among the eight
// periods after it that decide the engine's start, and past them.
constexpr long marker = prerollSamples + period;
constexpr long beforeMarker = -static_cast<long>(period) - 8;
constexpr long amongFirstPeriods = 2 * period + 100;
constexpr long afterFirstPeriods = 12 * period + 100;

INSTANTIATE_TEST_SUITE_P(
    Faults, AnalyseRecording,
    ::testing::Combine(
        ::testing::Values(AnalyseCase { "faultless", Fault::none, 0, 0, 0 },
                          AnalyseCase { "faultless_with_xruns", Fault::none, 0, 5, 0 },
                          AnalyseCase { "drop_before_marker", Fault::dropPeriod, beforeMarker, 0, 1 },
                          AnalyseCase { "repeat_before_marker", Fault::repeatPeriod, beforeMarker, 0, 1 },
                          AnalyseCase { "slip_before_marker", Fault::slipSample, beforeMarker, 0, 1 },
                          AnalyseCase { "drop_among_first_periods", Fault::dropPeriod, amongFirstPeriods, 0, 1 },
                          AnalyseCase { "repeat_among_first_periods", Fault::repeatPeriod, amongFirstPeriods, 0, 1 },
                          AnalyseCase { "slip_among_first_periods", Fault::slipSample, amongFirstPeriods, 0, 1 },
                          AnalyseCase { "drop_after_first_periods", Fault::dropPeriod, afterFirstPeriods, 0, 1 },
                          AnalyseCase { "repeat_after_first_periods", Fault::repeatPeriod, afterFirstPeriods, 0, 1 },
                          AnalyseCase { "slip_after_first_periods", Fault::slipSample, afterFirstPeriods, 0, 1 }),
        ::testing::Values(std::string("0.0"), std::string("45.0"))),
    [](const ::testing::TestParamInfo<AnalyseRecording::ParamType>& info) {
        const std::string& taste = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + "_taste" + taste.substr(0, taste.find('.'));
    });

TEST_P(AnalyseRecording, ExitStatus)
{
    const auto& [c, tasteText] = GetParam();
    ProbeRecording rec = faultlessRecording(std::strtof(tasteText.c_str(), nullptr));
    rec.xruns = c.xruns;
    const auto at = static_cast<size_t>(marker + c.atFromMarker);
    applyFault(c.fault, at, rec.recordedLeft);
    applyFault(c.fault, at, rec.recordedRight);
    EXPECT_EQ(analyse(rec, tasteText), c.expectedStatus);
}
} // namespace
