/*
 * Tests a real-input FFT against a direct double-precision DFT, along with the complex radix-2
 * transform it holds as complexFft. prepare(N) must come before forward or inverse: it sets
 * halfSize to N / 2, builds a complex transform of N / 2 points with bit-reversal and twiddle
 * tables, split tables of N / 2 + 1 entries and zeroed work arrays re and im. forward turns N
 * samples into N / 2 + 1 bins; inverse turns those bins back into N samples scaled by 1 / N. For
 * the listed sizes, the tests also check that non-powers of two are ignored, that an unprepared
 * instance writes nothing, and that preparing again at the same size reuses the same buffers.
 */
#include "RadixTwoFft.h"
#include "RealFft.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
// 2 pi as one double shared by the reference DFT and the table checks.
constexpr double twoPi = 6.283185307179586;

// Reference: direct DFT in double, sign -1 for forward, +1 for inverse (unscaled).
std::vector<std::complex<double>> plainDft(const std::vector<std::complex<double>>& x, double sign)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> result(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Reducing k * j modulo n keeps the angle in [0, 2 pi) so cos and sin keep their
            // precision; for n = 1024 and k = j = 1000, 1000000 reduces to 576.
            const double angle = sign * twoPi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            sum += x[j] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        result[k] = sum;
    }
    return result;
}

struct Spectrum
{
    std::vector<float> re;
    std::vector<float> im;
};

Spectrum forwardOf(RealFft& fft, const std::vector<float>& input)
{
    // Bins 0 through halfSize are expected; the 99 fill makes any bin forward leaves unwritten
    // fail the checks.
    Spectrum spectrum{std::vector<float>(static_cast<std::size_t>(fft.halfSize) + 1, 99.0f),
                      std::vector<float>(static_cast<std::size_t>(fft.halfSize) + 1, 99.0f)};
    fft.forward(input.data(), spectrum.re.data(), spectrum.im.data());
    return spectrum;
}

// Addresses of each buffer's data, compared before and after a call to tell reuse in place from
// reallocation.
struct FftStorage
{
    const void* bitReverse;
    const void* cosTable;
    const void* sinTable;
    const void* re;
    const void* im;
    const void* splitCos;
    const void* splitSin;
};

FftStorage storageOf(const RealFft& fft)
{
    return {fft.complexFft.bitReverse.data(), fft.complexFft.cosTable.data(), fft.complexFft.sinTable.data(),
            fft.re.data(), fft.im.data(), fft.splitCos.data(), fft.splitSin.data()};
}

// Compares sizes, tables and work arrays by value; buffer addresses are checked separately through
// FftStorage.
void expectSameState(const RealFft& actual, const RealFft& expected)
{
    EXPECT_EQ(actual.fftSize, expected.fftSize);
    EXPECT_EQ(actual.halfSize, expected.halfSize);
    EXPECT_EQ(actual.complexFft.n, expected.complexFft.n);
    EXPECT_EQ(actual.complexFft.log2n, expected.complexFft.log2n);
    EXPECT_EQ(actual.complexFft.bitReverse, expected.complexFft.bitReverse);
    EXPECT_EQ(actual.complexFft.cosTable, expected.complexFft.cosTable);
    EXPECT_EQ(actual.complexFft.sinTable, expected.complexFft.sinTable);
    EXPECT_EQ(actual.re, expected.re);
    EXPECT_EQ(actual.im, expected.im);
    EXPECT_EQ(actual.splitCos, expected.splitCos);
    EXPECT_EQ(actual.splitSin, expected.splitSin);
}
} // namespace

TEST(RealFft, ConstructedEmpty)
{
    const RealFft fft;
    EXPECT_EQ(fft.fftSize, 0);
    EXPECT_EQ(fft.halfSize, 0);
    EXPECT_EQ(fft.complexFft.n, 0);
    EXPECT_EQ(fft.complexFft.log2n, 0);
    EXPECT_TRUE(fft.complexFft.bitReverse.empty());
    EXPECT_TRUE(fft.complexFft.cosTable.empty());
    EXPECT_TRUE(fft.re.empty());
    EXPECT_TRUE(fft.splitSin.empty());
}

TEST(RealFft, PrepareFor1024BuildsTables)
{
    RealFft fft;
    // For 1024 real points the complex transform runs on 512 points, and 2^9 = 512 gives log2n.
    fft.prepare(1024);

    EXPECT_EQ(fft.fftSize, 1024);
    EXPECT_EQ(fft.halfSize, 512);
    EXPECT_EQ(fft.complexFft.n, 512);
    EXPECT_EQ(fft.complexFft.log2n, 9);

    const auto& bitReverse = fft.complexFft.bitReverse;
    ASSERT_EQ(bitReverse.size(), 512u);
    EXPECT_EQ(bitReverse[0], 0);
    // Reversal of 9 bits: 1 = 000000001 becomes 100000000 = 256, 3 becomes 256 + 128 = 384, and
    // 511, all ones, maps to itself.
    EXPECT_EQ(bitReverse[1], 256);
    EXPECT_EQ(bitReverse[2], 128);
    EXPECT_EQ(bitReverse[3], 384);
    EXPECT_EQ(bitReverse[511], 511);
    // Every entry must be in range, undo itself and, taken together, hit all 512 slots, so the
    // table is a permutation that is its own inverse.
    std::vector<bool> seen(512, false);
    for (int32_t i = 0; i < 512; ++i)
    {
        const int32_t r = bitReverse[static_cast<std::size_t>(i)];
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 512);
        EXPECT_EQ(bitReverse[static_cast<std::size_t>(r)], i) << "reversal is its own inverse";
        seen[static_cast<std::size_t>(r)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 512);

    // The complex twiddle tables hold 256 entries with negative angles, so entry 128 is sin(-pi /
    // 2) = -1.
    ASSERT_EQ(fft.complexFft.cosTable.size(), 256u);
    ASSERT_EQ(fft.complexFft.sinTable.size(), 256u);
    EXPECT_EQ(fft.complexFft.cosTable[0], 1.0f);
    EXPECT_EQ(fft.complexFft.sinTable[128], -1.0f);
    // Exact equality means the entry must equal the double sine rounded once to float.
    EXPECT_EQ(fft.complexFft.sinTable[64], static_cast<float>(std::sin(64 * -twoPi / 512)));

    // The split tables hold halfSize + 1 = 513 entries with positive angles k * 2 pi / 1024: entry
    // 256 is sin(pi / 2) = 1, entry 512 is cos(pi) = -1.
    ASSERT_EQ(fft.splitCos.size(), 513u);
    ASSERT_EQ(fft.splitSin.size(), 513u);
    EXPECT_EQ(fft.splitSin[256], 1.0f);
    EXPECT_EQ(fft.splitCos[512], -1.0f);
    // The sine of the double nearest pi is about 1.2e-16, which rounds to a nonzero float.
    EXPECT_EQ(fft.splitSin[512], static_cast<float>(std::sin(512 * twoPi / 1024)));
    EXPECT_GT(fft.splitSin[512], 0.0f) << "the float nearest sin(pi) is not zero";

    EXPECT_EQ(fft.re, std::vector<float>(512, 0.0f));
    EXPECT_EQ(fft.im, std::vector<float>(512, 0.0f));
}

TEST(RealFft, SecondPrepareRewritesInPlace)
{
    RealFft fft;
    fft.prepare(1024);
    // A copy taken right after preparing, with its own buffers, serves as the expected state.
    RealFft reference = fft;
    const FftStorage before = storageOf(fft);

    const std::vector<float> input = noise(1024, 3);
    forwardOf(fft, input);  // dirties the work arrays
    // Preparing again at the same size must zero the work arrays again and keep every buffer
    // address.
    fft.prepare(1024);

    expectSameState(fft, reference);
    const FftStorage after = storageOf(fft);
    EXPECT_EQ(after.bitReverse, before.bitReverse);
    EXPECT_EQ(after.cosTable, before.cosTable);
    EXPECT_EQ(after.sinTable, before.sinTable);
    EXPECT_EQ(after.re, before.re);
    EXPECT_EQ(after.im, before.im);
    EXPECT_EQ(after.splitCos, before.splitCos);
    EXPECT_EQ(after.splitSin, before.splitSin);
}

class RealFftRefusedSize : public testing::TestWithParam<int32_t>
{
};

TEST_P(RealFftRefusedSize, LeavesPreparedInstanceUnchanged)
{
    RealFft fft;
    fft.prepare(1024);
    // Running forward leaves the work arrays nonzero, so the check below also shows that a refused
    // size does not clear them.
    forwardOf(fft, noise(1024, 5));
    const RealFft before = fft;
    const FftStorage storage = storageOf(fft);

    fft.prepare(GetParam());

    expectSameState(fft, before);
    EXPECT_EQ(storageOf(fft).re, storage.re);
}

TEST_P(RealFftRefusedSize, LeavesFreshInstanceUnprepared)
{
    RealFft fft;
    fft.prepare(GetParam());

    // A refused size on a fresh instance must leave it equal to a default-constructed one.
    expectSameState(fft, RealFft{});
    std::vector<float> input(4, 1.0f);
    std::vector<float> re(3, 7.0f);
    std::vector<float> im(3, 7.0f);
    fft.forward(input.data(), re.data(), im.data());
    EXPECT_EQ(re, std::vector<float>(3, 7.0f));
}

// Zero, one, odd sizes, sizes just off a power of two, negatives, and INT32_MIN, whose negation
// does not fit in int32_t.
INSTANTIATE_TEST_SUITE_P(NotPowersOfTwoOfAtLeastTwo, RealFftRefusedSize,
                         testing::Values(0, 1, 3, 6, 1000, 1023, -2, -1024, INT32_MIN));

TEST(RealFft, UnpreparedTransformsDoNothing)
{
    RealFft fft;
    const std::vector<float> input(8, 1.0f);
    std::vector<float> re(5, 7.0f);
    std::vector<float> im(5, 7.0f);
    std::vector<float> output(8, 7.0f);

    fft.forward(input.data(), re.data(), im.data());
    fft.inverse(re.data(), im.data(), output.data());

    EXPECT_EQ(re, std::vector<float>(5, 7.0f));
    EXPECT_EQ(im, std::vector<float>(5, 7.0f));
    EXPECT_EQ(output, std::vector<float>(8, 7.0f));
    // Neither transform allocates work arrays on an unprepared instance.
    EXPECT_TRUE(fft.re.empty());
}

TEST(RealFft, ImpulseGivesUnitBinsExactly)
{
    RealFft fft;
    fft.prepare(1024);
    std::vector<float> input(1024, 0.0f);
    // The DFT of a unit impulse is 1 in every bin, so exact equality is demanded from bin 0 to bin
    // 512.
    input[0] = 1.0f;

    const Spectrum spectrum = forwardOf(fft, input);
    for (std::size_t k = 0; k <= 512; ++k)
    {
        EXPECT_EQ(spectrum.re[k], 1.0f) << "bin " << k;
        EXPECT_EQ(spectrum.im[k], 0.0f) << "bin " << k;
    }
}

TEST(RealFft, ConstantGivesOnlyZeroFrequency)
{
    RealFft fft;
    fft.prepare(1024);
    const Spectrum spectrum = forwardOf(fft, std::vector<float>(1024, 1.0f));

    // Bin 0 is the plain sum of 1024 ones and is expected exactly; the other bins reach zero only
    // within rounding.
    EXPECT_EQ(spectrum.re[0], 1024.0f);
    EXPECT_EQ(spectrum.im[0], 0.0f);
    for (std::size_t k = 1; k <= 512; ++k)
    {
        EXPECT_NEAR(spectrum.re[k], 0.0f, 1e-3) << "bin " << k;
        EXPECT_NEAR(spectrum.im[k], 0.0f, 1e-3) << "bin " << k;
    }
}

TEST(RealFft, CosineAndSineLandInTheirBin)
{
    RealFft fft;
    fft.prepare(1024);
    std::vector<float> cosine(1024);
    std::vector<float> sine(1024);
    for (std::size_t j = 0; j < 1024; ++j)
    {
        // Exactly five cycles over 1024 samples, so all energy falls in bin 5.
        const double angle = twoPi * 5.0 * static_cast<double>(j) / 1024.0;
        cosine[j] = static_cast<float>(std::cos(angle));
        sine[j] = static_cast<float>(std::sin(angle));
    }

    const Spectrum ofCosine = forwardOf(fft, cosine);
    const Spectrum ofSine = forwardOf(fft, sine);
    // With the forward sign -1, a unit cosine gives N / 2 = 512 in the real part and a unit sine
    // gives -512 in the imaginary part.
    EXPECT_NEAR(ofCosine.re[5], 512.0f, 1e-3);
    EXPECT_NEAR(ofCosine.im[5], 0.0f, 1e-3);
    EXPECT_NEAR(ofSine.re[5], 0.0f, 1e-3);
    EXPECT_NEAR(ofSine.im[5], -512.0f, 1e-3);
    for (std::size_t k = 0; k <= 512; ++k)
    {
        if (k == 5)
            continue;
        EXPECT_NEAR(std::hypot(ofCosine.re[k], ofCosine.im[k]), 0.0, 1e-3) << "bin " << k;
        EXPECT_NEAR(std::hypot(ofSine.re[k], ofSine.im[k]), 0.0, 1e-3) << "bin " << k;
    }
}

TEST(RealFft, ZeroFrequencyImaginaryIsExactlyZero)
{
    RealFft fft;
    fft.prepare(1024);
    // Bin 0's imaginary part must be exactly zero for every seed, not merely small.
    for (uint32_t seed = 0; seed < 20; ++seed)
        EXPECT_EQ(forwardOf(fft, noise(1024, seed)).im[0], 0.0f) << "seed " << seed;
}

TEST(RealFft, SizeTwo)
{
    RealFft fft;
    // Size 2 leaves a one-point complex transform, so log2n is 0.
    fft.prepare(2);
    EXPECT_EQ(fft.halfSize, 1);
    EXPECT_EQ(fft.complexFft.log2n, 0);

    const Spectrum spectrum = forwardOf(fft, {3.0f, 5.0f});
    // Bin 0 is 3 + 5 = 8 and the Nyquist bin 3 - 5 = -2; the inverse then gives (8 - 2) / 2 = 3
    // and (8 + 2) / 2 = 5 exactly.
    EXPECT_EQ(spectrum.re[0], 8.0f);
    EXPECT_EQ(spectrum.re[1], -2.0f);
    EXPECT_EQ(spectrum.im[0], 0.0f);
    // Only the Nyquist imaginary part is allowed a small error here.
    EXPECT_NEAR(spectrum.im[1], 0.0f, 1e-6);

    std::vector<float> output(2, 99.0f);
    fft.inverse(spectrum.re.data(), spectrum.im.data(), output.data());
    EXPECT_EQ(output[0], 3.0f);
    EXPECT_EQ(output[1], 5.0f);
}

class RealFftBySize : public testing::TestWithParam<int32_t>
{
};

TEST_P(RealFftBySize, ForwardMatchesPlainDft)
{
    const int32_t size = GetParam();
    RealFft fft;
    fft.prepare(size);
    // Seeding with 11 + size gives each size its own input.
    const std::vector<float> input = noise(size, 11u + static_cast<uint32_t>(size));

    std::vector<std::complex<double>> reference(input.begin(), input.end());
    reference = plainDft(reference, -1.0);

    const Spectrum spectrum = forwardOf(fft, input);
    // Float rounding grows about with sqrt(size) * log2(size) for inputs in [-1, 1].
    const double tolerance = 2e-6 * std::sqrt(static_cast<double>(size)) * std::log2(2.0 * size);
    // For size 1024 the tolerance is 2e-6 * 32 * 11 ≈ 7e-4; for size 2 about 5.7e-6.
    for (int32_t k = 0; k <= size / 2; ++k)
    {
        const std::size_t bin = static_cast<std::size_t>(k);
        EXPECT_NEAR(spectrum.re[bin], reference[bin].real(), tolerance) << "bin " << k;
        EXPECT_NEAR(spectrum.im[bin], reference[bin].imag(), tolerance) << "bin " << k;
    }
}

TEST_P(RealFftBySize, InverseMatchesPlainInverseDft)
{
    // A spectrum of a real signal: bins 0 and Nyquist real, the upper half the
    // conjugate mirror of the lower one.
    const int32_t size = GetParam();
    const int32_t half = size / 2;
    RealFft fft;
    fft.prepare(size);
    std::vector<float> re = noise(half + 1, 29u);
    std::vector<float> im = noise(half + 1, 31u);
    // Bins 0 and half are their own mirror, so their imaginary parts must be zero for the spectrum
    // to belong to a real signal.
    im[0] = 0.0f;
    im[static_cast<std::size_t>(half)] = 0.0f;

    std::vector<std::complex<double>> full(static_cast<std::size_t>(size));
    for (int32_t k = 0; k <= half; ++k)
    {
        const std::complex<double> bin(re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]);
        full[static_cast<std::size_t>(k)] = bin;
        // The mirror of bin k is size - k; the modulo maps k = 0 onto itself, and k = half lands
        // on itself too.
        full[static_cast<std::size_t>((size - k) % size)] = std::conj(bin);
    }
    const std::vector<std::complex<double>> reference = plainDft(full, 1.0);

    std::vector<float> output(static_cast<std::size_t>(size), 99.0f);
    fft.inverse(re.data(), im.data(), output.data());
    // Dividing the unscaled reference by size checks that inverse applies the 1 / N scale; 99
    // marks any sample left unwritten.
    for (int32_t j = 0; j < size; ++j)
        EXPECT_NEAR(output[static_cast<std::size_t>(j)], reference[static_cast<std::size_t>(j)].real() / size, 1e-6)
            << "sample " << j;
}

TEST_P(RealFftBySize, RoundTripReturnsInput)
{
    const int32_t size = GetParam();
    RealFft fft;
    fft.prepare(size);
    const std::vector<float> input = noise(size, 7u);

    Spectrum spectrum = forwardOf(fft, input);
    std::vector<float> output(static_cast<std::size_t>(size), 99.0f);
    fft.inverse(spectrum.re.data(), spectrum.im.data(), output.data());

    for (std::size_t j = 0; j < input.size(); ++j)
        EXPECT_NEAR(output[j], input[j], 1e-6) << "sample " << j;
}

// Sizes from the smallest accepted, 2, up to 1024.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftBySize, testing::Values(2, 4, 8, 64, 256, 1024));

TEST(RealFft, CanBePreparedForAnotherSize)
{
    RealFft fft;
    fft.prepare(1024);
    // Preparing a smaller size after a larger one must resize every table, as the whole-vector
    // checks below require.
    fft.prepare(16);
    EXPECT_EQ(fft.halfSize, 8);
    EXPECT_EQ(fft.complexFft.n, 8);
    EXPECT_EQ(fft.complexFft.log2n, 3);
    // Three-bit reversal: 1 = 001 goes to 100 = 4, and 3 = 011 to 110 = 6.
    EXPECT_EQ(fft.complexFft.bitReverse, (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));
    EXPECT_EQ(fft.splitCos.size(), 9u);

    const std::vector<float> input = noise(16, 2);
    Spectrum spectrum = forwardOf(fft, input);
    std::vector<float> output(16);
    fft.inverse(spectrum.re.data(), spectrum.im.data(), output.data());
    for (std::size_t j = 0; j < 16; ++j)
        EXPECT_NEAR(output[j], input[j], 1e-6);
}

class RadixTwoFftBySize : public testing::TestWithParam<int32_t>
{
};

TEST_P(RadixTwoFftBySize, BothDirectionsMatchPlainDft)
{
    const int32_t n = GetParam();
    RadixTwoFft fft;
    fft.prepare(n);
    const std::vector<float> re = noise(n, 41u);
    const std::vector<float> im = noise(n, 43u);
    std::vector<std::complex<double>> points(static_cast<std::size_t>(n));
    for (std::size_t m = 0; m < points.size(); ++m)
        points[m] = {re[m], im[m]};

    const double tolerance = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(2.0 * n);
    for (const bool inverse : {false, true})
    {
        // transform works in place, so each direction starts from a fresh copy of the same input.
        std::vector<float> outRe = re;
        std::vector<float> outIm = im;
        fft.transform(outRe.data(), outIm.data(), inverse);
        const std::vector<std::complex<double>> reference = plainDft(points, inverse ? 1.0 : -1.0);
        // The inverse comes back scaled by 1 / n, so the unscaled reference is scaled to match.
        const double scale = inverse ? 1.0 / n : 1.0;
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            EXPECT_NEAR(outRe[k], reference[k].real() * scale, tolerance) << "inverse " << inverse << " point " << k;
            EXPECT_NEAR(outIm[k], reference[k].imag() * scale, tolerance) << "inverse " << inverse << " point " << k;
        }
    }
}

// n = 1 is included: a one-point transform must return its input in both directions.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RadixTwoFftBySize, testing::Values(1, 2, 8, 512));
