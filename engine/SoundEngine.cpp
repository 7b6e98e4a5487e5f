#include "SoundEngine.h"

#include <cmath>
#include <cstddef>

void SoundEngine::prepare(double newSampleRate)
{
    if (! (newSampleRate > 0.0 && newSampleRate <= maxSampleRate))
        return;

    // Cleared first: if an allocation below throws, the voices are left half
    // set up and must not run.
    prepared = false;

    sampleRate = newSampleRate;
    const int32_t delayLength = delayLineExtraSamples + static_cast<int32_t>(newSampleRate * delayLineMs / 1000.0);
    const float rate = static_cast<float>(newSampleRate);

    for (std::size_t i = 0; i < voices.size(); ++i)
    {
        const VoiceSettings& settings = voiceSettingsTable[i];
        voices[i].prepare(newSampleRate, delayLength, settings);

        // The formant stage delays by about a frame, so the delay line gives
        // up that much to keep each voice near its nominal delay. At rates
        // where that leaves nothing (or a NaN), the centre sits at 1 sample.
        const float centre = rate * settings.delayMs * 0.001f - formantLatencySamples;
        baseDelaySamples[i] = centre > 1.0f ? centre : 1.0f;
    }

    currentAmount = 0.0f;
    targetAmount = 0.0f;
    amountStep = 0.0f;
    rampRemaining = 0;
    const int32_t ramp = static_cast<int32_t>(newSampleRate * rampSeconds);
    rampLength = ramp > 1 ? ramp : 1;
    samplesPerMs = rate * 0.001f;

    prepared = true;
}

void SoundEngine::setTargetAmount(float amount)
{
    // A ramp towards NaN or an infinity would carry the whole output with it.
    if (! std::isfinite(amount) || amount == targetAmount)
        return;

    targetAmount = amount;
    rampRemaining = rampLength;
    amountStep = (amount - currentAmount) / static_cast<float>(rampLength);
}

float SoundEngine::processSample(float input, float& left, float& right)
{
    if (! prepared)
        return 0.0f;

    // A NaN, an infinity or a sample large enough to overflow the formant
    // stage's power sums would stay in its smoothed envelope and in the
    // shelves for good; it enters the voices as silence instead. Written so
    // that a NaN fails the test too.
    if (! (std::fabs(input) <= maxInputMagnitude))
        input = 0.0f;

    if (rampRemaining > 0)
    {
        currentAmount += amountStep;
        rampRemaining -= 1;
        if (rampRemaining == 0)
            currentAmount = targetAmount; // lands exactly, whatever the step's rounding
    }

    const float amount = currentAmount;
    const float depthSamples = (amount * depthPerAmountMs + minDepthMs) * samplesPerMs;
    float fadeSum = 0.0f;

    for (int32_t i = 0; i < voiceCount; ++i)
    {
        const std::size_t index = static_cast<std::size_t>(i);
        const float fade = voiceFade(i, amount);
        fadeSum += fade;

        float gainLeft;
        float gainRight;
        panGains(amount, voiceSettingsTable[index].pan, gainLeft, gainRight);

        const float out = voices[index].process(input, depthSamples, baseDelaySamples[index]);
        const float wet = out * fade;
        left += gainLeft * wet;
        right += gainRight * wet;
    }

    // Keeps the level steady as more voices fade in: 1 for up to one voice's
    // worth of fade, 1/sqrt(2) for the first pair, 0.5 for all four.
    const float norm = 1.0f / std::sqrt(fadeSum > 1.0f ? fadeSum : 1.0f);
    left = norm * left;
    right = norm * right;

    return amount * wetGainPerAmount;
}
