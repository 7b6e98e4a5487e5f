#include "FormantShifter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
constexpr std::size_t frameLength = static_cast<std::size_t>(FormantShifter::frameSize);
constexpr std::size_t binLength = static_cast<std::size_t>(FormantShifter::binCount);
constexpr std::size_t hopLength = static_cast<std::size_t>(FormantShifter::hopSize);

int32_t nextRingSlot(int32_t position)
{
    return (position + 1) % FormantShifter::frameSize;
}
} // namespace

void FormantShifter::prepare(double /*sampleRate*/)
{
    fft.prepare(frameSize);

    // Periodic Hann (divisor 1024, not 1023), evaluated in float exactly in
    // this order: j * 2pi first, then * 1/1024, then cosf.
    window.assign(frameLength, 0.0f);
    for (int32_t j = 0; j < frameSize; ++j)
    {
        const float angle = static_cast<float>(j) * 6.2831855f * 0.0009765625f;
        window[static_cast<std::size_t>(j)] = (1.0f - std::cos(angle)) * 0.5f;
    }

    // Eight frames overlap at every sample; the squared window at the eight
    // positions one sample takes sums to 3, so windowing twice and scaling by
    // 1/3 gives the signal back when no bin changes. Summed in double.
    double squareSum = 0.0;
    for (int32_t p = 0; p < frameSize; p += hopSize)
    {
        const double w = static_cast<double>(window[static_cast<std::size_t>(p)]);
        squareSum += w * w;
    }
    overlapNorm = static_cast<float>(1.0 / squareSum);

    inputRing.assign(frameLength, 0.0f);
    accumulator.assign(frameLength, 0.0f);
    outputRing.assign(frameLength, 0.0f);
    frameBuffer.assign(frameLength, 0.0f);
    spectrumRe.assign(binLength, 0.0f);
    spectrumIm.assign(binLength, 0.0f);
    envelope.assign(binLength, 1.0f);
    envelopeHistory.assign(binLength, 0.0f);
    magnitude.assign(binLength, 0.0f);
    prefixSum.assign(binLength + 1, 0.0f);  // sized last: see isPrepared()

    reset();
}

void FormantShifter::setRatio(float ratio)
{
    // A NaN has no place in the range and would make every warp position
    // NaN (an out-of-range bin index): it leaves the ratio as it was.
    if (std::isnan(ratio))
        return;
    if (ratio > maxRatio)
        formantRatio = maxRatio;
    else if (ratio < minRatio)
        formantRatio = minRatio;
    else
        formantRatio = ratio;
}

void FormantShifter::reset()
{
    std::fill(inputRing.begin(), inputRing.end(), 0.0f);
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    std::fill(outputRing.begin(), outputRing.end(), 0.0f);
    std::fill(envelopeHistory.begin(), envelopeHistory.end(), 0.0f);
    envelopeValid = false;
    inputWrite = 0;
    hopCounter = 0;
    outputRead = 0;
    outputWrite = 0;
    outputAvailable = 0;
}

bool FormantShifter::isPrepared() const
{
    // prefixSum is the last array prepare() sizes, and later prepares never
    // shrink or reallocate it, so its full length means a complete prepare.
    return prefixSum.size() == binLength + 1;
}

float FormantShifter::process(float x)
{
    if (!isPrepared())
        return 0.0f;

    inputRing[static_cast<std::size_t>(inputWrite)] = x;
    inputWrite = nextRingSlot(inputWrite);

    ++hopCounter;
    if (hopCounter >= hopSize)
    {
        hopCounter = 0;
        processFrame();
    }

    if (outputAvailable <= 0)
        return 0.0f;

    const float y = outputRing[static_cast<std::size_t>(outputRead)];
    outputRead = nextRingSlot(outputRead);
    --outputAvailable;
    return y;
}

void FormantShifter::processFrame()
{
    // inputWrite designates the oldest sample: the frame runs oldest to newest.
    for (int32_t j = 0; j < frameSize; ++j)
    {
        const std::size_t slot = static_cast<std::size_t>((inputWrite + j) % frameSize);
        frameBuffer[static_cast<std::size_t>(j)] = inputRing[slot] * window[static_cast<std::size_t>(j)];
    }

    fft.forward(frameBuffer.data(), spectrumRe.data(), spectrumIm.data());
    updateEnvelope();
    applyFormantGains();
    fft.inverse(spectrumRe.data(), spectrumIm.data(), frameBuffer.data());

    for (std::size_t j = 0; j < frameLength; ++j)
        accumulator[j] = (frameBuffer[j] * window[j]) * overlapNorm + accumulator[j];

    // Hand the first hop of the sum over. In operation outputAvailable is 0
    // when a frame starts; the cap only keeps the count meaningful.
    for (std::size_t j = 0; j < hopLength; ++j)
    {
        outputRing[static_cast<std::size_t>(outputWrite)] = accumulator[j];
        outputWrite = nextRingSlot(outputWrite);
        if (outputAvailable < frameSize)
            ++outputAvailable;
    }

    std::copy(accumulator.begin() + hopSize, accumulator.end(), accumulator.begin());
    std::fill(accumulator.end() - hopSize, accumulator.end(), 0.0f);
}

void FormantShifter::updateEnvelope()
{
    for (std::size_t k = 0; k < binLength; ++k)
        magnitude[k] = std::sqrt(spectrumIm[k] * spectrumIm[k] + spectrumRe[k] * spectrumRe[k]);

    // Box averages as differences of running sums, so every bin costs the
    // same; the span is 17 bins inside and shrinks to 9 at bins 0 and 512.
    prefixSum[0] = 0.0f;
    for (std::size_t k = 0; k < binLength; ++k)
        prefixSum[k + 1] = prefixSum[k] + magnitude[k];

    for (int32_t k = 0; k < binCount; ++k)
    {
        const int32_t lo = std::max(k - envelopeHalfSpan, 0);
        const int32_t hi = std::min(k + envelopeHalfSpan, nyquistBin);
        const float count = static_cast<float>(hi - lo + 1);
        float average = (prefixSum[static_cast<std::size_t>(hi + 1)] - prefixSum[static_cast<std::size_t>(lo)]) / count;
        if (envelopeValid)
            average = envelopeHistory[static_cast<std::size_t>(k)] * 0.5f + average * 0.5f;
        envelopeHistory[static_cast<std::size_t>(k)] = average;
        envelope[static_cast<std::size_t>(k)] = average;
    }

    envelopeValid = true;
}

void FormantShifter::applyFormantGains()
{
    // Bin k takes the envelope at k / formantRatio: above 1 the envelope's
    // peaks move up, below 1 down; positions at or past Nyquist read bin 512.
    for (int32_t k = 0; k < binCount; ++k)
    {
        const float position = static_cast<float>(k) / formantRatio;
        const int32_t below = static_cast<int32_t>(position);
        float warped;
        if (below >= nyquistBin)
        {
            warped = envelope[static_cast<std::size_t>(nyquistBin)];
        }
        else
        {
            const float fraction = position - static_cast<float>(below);
            warped = (1.0f - fraction) * envelope[static_cast<std::size_t>(below)]
                     + fraction * envelope[static_cast<std::size_t>(below) + 1];
        }

        const std::size_t bin = static_cast<std::size_t>(k);
        float gain = warped / (envelope[bin] + envelopeFloor);
        if (gain > maxGain)
            gain = maxGain;
        else if (gain < minGain)
            gain = minGain;

        spectrumRe[bin] = gain * spectrumRe[bin];
        spectrumIm[bin] = gain * spectrumIm[bin];
    }
}
