#include "EnsembleVoice.h"

#include <cmath>
#include <cstddef>

void EnsembleVoice::prepare(double newSampleRate, int32_t delayLength, const VoiceSettings& settings)
{
    sampleRate = newSampleRate;
    delayBuffer.assign(static_cast<std::size_t>(delayLength), 0.0f); // reuses capacity that suffices
    delayWrite = 0;

    pitchShifter.prepare(newSampleRate);
    pitchShifter.setWindowMs(pitchWindowMs);
    pitchShifter.setSemitones(settings.detuneCents * semitonesPerCent);

    formantShifter.prepare(newSampleRate);
    formantShifter.setRatio(settings.formantRatio);

    // The shelf keeps its previous input and output on purpose, unless they
    // are not finite: then nothing but a new plug-in would bring it back.
    shelf.setSampleRate(newSampleRate);
    shelf.setFrequency(shelfFrequencyHz);
    shelf.setGainDb(settings.shelfGainDb);
    shelf.clearMemoryIfNotFinite();

    tone.setSampleRate(newSampleRate);
    tone.setCutoff(settings.toneCutoffHz);
    tone.reset();

    noiseSmoother.setSampleRate(newSampleRate);
    noiseSmoother.setCutoff(noiseSmootherCutoffHz);
    noiseSmoother.reset();

    // holdCountdown 0 makes the first sample draw at once, so the voice hears
    // the second, third, ... states after its seed.
    holdCountdown = 0;
    holdSamples = static_cast<int32_t>(static_cast<double>(settings.noiseHoldMs) * newSampleRate * 0.001);
    rngState = nextRandomState(settings.noiseSeed | 1u);
    noiseValue = noiseFromState(rngState);
}

float EnsembleVoice::process(float x, float modulationDepthSamples, float centreDelaySamples)
{
    delayBuffer[static_cast<std::size_t>(delayWrite)] = x;
    delayWrite = wrapIndex(delayWrite + 1, static_cast<int32_t>(delayBuffer.size()));

    advanceNoise();
    const float modulation = noiseSmoother.process(noiseValue); // runs every sample
    const float delayed = readDelay(modulation * modulationDepthSamples + centreDelaySamples);

    const float shifted = pitchShifter.process(delayed);
    const float formed = formantShifter.process(shifted);
    const float shelved = shelf.process(formed);
    return tone.process(shelved);
}

void EnsembleVoice::advanceNoise()
{
    holdCountdown -= 1;
    if (holdCountdown < 1)
    {
        holdCountdown = holdSamples;
        rngState = nextRandomState(rngState);
        noiseValue = noiseFromState(rngState);
    }
}

float EnsembleVoice::readDelay(float delaySamples) const
{
    const int32_t length = static_cast<int32_t>(delayBuffer.size());

    // Three samples of headroom keep all four taps inside the line. The upper
    // limit goes first so that a NaN falls through to the lower one.
    const float longest = static_cast<float>(length - 3);
    float delay = delaySamples;
    if (delay > longest)
        delay = longest;
    if (! (delay > 1.0f))
        delay = 1.0f;

    // delayWrite has already moved past the newest sample, so a delay of 1
    // lands exactly on it.
    const float position = static_cast<float>(delayWrite) - delay;
    const int32_t k = static_cast<int32_t>(std::floor(position));
    const float f = position - static_cast<float>(k);

    const float yPrev = delayBuffer[static_cast<std::size_t>(wrapIndex(k - 1, length))];
    const float y0 = delayBuffer[static_cast<std::size_t>(wrapIndex(k, length))];
    const float y1 = delayBuffer[static_cast<std::size_t>(wrapIndex(k + 1, length))];
    const int32_t nextIndex = wrapIndex(k + 2, length);

    // Below two samples of delay the fourth tap would be the slot the next
    // input overwrites: the oldest sample in the line, unrelated to its
    // neighbours. The newest sample stands in for it, so the curve between
    // y0 and y1 stays continuous as the delay passes 2.
    const float y2 = nextIndex == delayWrite ? y1 : delayBuffer[static_cast<std::size_t>(nextIndex)];

    // Catmull-Rom, evaluated in exactly this order (the output is pinned to the bit).
    const float c3 = (y0 - y1) * 1.5f + (y2 - yPrev) * 0.5f;
    const float c2 = ((yPrev - y0 * 2.5f) + 2.0f * y1) - y2 * 0.5f;
    const float c1 = (y1 - yPrev) * 0.5f;
    return ((c3 * f + c2) * f + c1) * f + y0;
}
