#pragma once

#include <cstddef>
#include <vector>

namespace velnor
{

/** A binaural impulse response at one sample rate: what reaches the left ear and the right ear. */
struct StereoResponse
{
    std::vector<double> left;
    std::vector<double> right;
    double sampleRate = 0.0;

    StereoResponse() = default;

    StereoResponse (size_t length, double rate)
        : left (length, 0.0), right (length, 0.0), sampleRate (rate)
    {
    }

    size_t length() const noexcept                     { return left.size(); }

    std::vector<double>& ear (int index) noexcept               { return index == 0 ? left : right; }
    const std::vector<double>& ear (int index) const noexcept   { return index == 0 ? left : right; }

    void resize (size_t newLength)
    {
        left.resize (newLength, 0.0);
        right.resize (newLength, 0.0);
    }
};

} // namespace velnor
