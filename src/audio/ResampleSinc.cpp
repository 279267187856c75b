// A windowed-sinc resampler for interleaved 16-bit stereo: each output
// sample is the input convolved with a low-pass kernel (a sinc cut off
// below the lower of the two Nyquist frequencies, under a Kaiser window of
// 16 zero crossings each side), read from a table with linear
// interpolation between its points.
#include <cmath>
#include <cstddef>
#include <vector>

#include "audio/Resample.h"
#include "common/Memory.h"

namespace {

constexpr int ZeroCrossings = 16;
constexpr int TablePoints = 512;  // per input sample
constexpr double KaiserBeta = 9.0;
constexpr double Pi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0 (its power series).
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

}  // namespace

int16_t* resampleStereoSinc(const int16_t* samples, int64_t frames, int32_t rate, int64_t* outFrames) {
    const int64_t count = framesAtDeviceRate(frames, rate);
    *outFrames = count;
    auto* out = static_cast<int16_t*>(zeroAlloc(static_cast<std::size_t>(count) * 2 * sizeof(int16_t)));
    // Input frames per output frame, and the cut-off as a share of the input's
    // Nyquist frequency (a little below the lower one, for the transition).
    const double step = static_cast<double>(rate) / MusicSampleRate;
    const double cutoff = 0.95 * (step > 1.0 ? 1.0 / step : 1.0);
    const double reach = ZeroCrossings / cutoff;  // in input samples, each side

    // The kernel at distances 0, 1/TablePoints, ... reach (one point past).
    const auto points = static_cast<std::size_t>(std::ceil(reach * TablePoints)) + 2;
    std::vector<double> kernel(points);
    const double windowNorm = besselI0(KaiserBeta);
    for (std::size_t i = 0; i < points; ++i) {
        const double x = static_cast<double>(i) / TablePoints;
        const double ratio = x / reach;
        const double window = ratio >= 1.0 ? 0.0 : besselI0(KaiserBeta * std::sqrt(1.0 - ratio * ratio)) / windowNorm;
        const double arg = Pi * cutoff * x;
        const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
        kernel[i] = cutoff * sinc * window;
    }
    auto weight = [&](double distance) {
        const double at = std::fabs(distance) * TablePoints;
        const auto i = static_cast<std::size_t>(at);
        if (i + 1 >= points) return 0.0;
        const double f = at - static_cast<double>(i);
        return kernel[i] + (kernel[i + 1] - kernel[i]) * f;
    };

    const auto span = static_cast<int64_t>(std::ceil(reach));
    for (int64_t n = 0; n < count; ++n) {
        // Exact position of output frame n in the input.
        const double t = static_cast<double>(n) * rate / MusicSampleRate;
        const auto centre = static_cast<int64_t>(std::floor(t));
        double left = 0.0, right = 0.0;
        for (int64_t k = centre - span + 1; k <= centre + span; ++k) {
            if (k < 0 || k >= frames) continue;
            const double w = weight(t - static_cast<double>(k));
            left += w * samples[2 * k];
            right += w * samples[2 * k + 1];
        }
        for (int side = 0; side < 2; ++side) {
            const double v = std::nearbyint(side == 0 ? left : right);
            out[2 * n + side] = static_cast<int16_t>(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
        }
    }
    return out;
}

#ifdef _WIN32
// No SoX resampler for this system: the sinc resampler serves.
int16_t* resampleStereo(const int16_t* samples, int64_t frames, int32_t rate, int64_t* outFrames, const char**) {
    return resampleStereoSinc(samples, frames, rate, outFrames);
}
#endif
