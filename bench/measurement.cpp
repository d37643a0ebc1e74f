// measurement.cpp - medians and speeds of the timed runs
#include "measurement.h"

#include <algorithm>

namespace nuvbench {

// Takes the list by value because sorting reorders it, so the caller's run order stays as it was.
// An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

double Speed(size_t bytes, const std::vector<double>& seconds) {
    const double median = Median(seconds);
    // A median of zero, which an empty list also gives, yields 0 instead of a division by zero.
    return median > 0 ? bytes / median / 1e6 : 0.0;
}

double Spread(const std::vector<double>& seconds) {
    if (seconds.empty()) return 0.0;
    const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    const double median = Median(seconds);
    // Runs of 0.9, 1.0 and 1.2 s give 0.3 / 1.0 = 0.3.
    return median > 0 ? (*high - *low) / median : 0.0;
}

}  // namespace

double Measurement::CompressMBs() const { return Speed(inputBytes, encodeSeconds); }
double Measurement::DecompressMBs() const { return Speed(inputBytes, decodeSeconds); }
double Measurement::CompressSpread() const { return Spread(encodeSeconds); }
double Measurement::DecompressSpread() const { return Spread(decodeSeconds); }

}  // namespace nuvbench
