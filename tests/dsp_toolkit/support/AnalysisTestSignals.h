#pragma once

// Test signals shared by the analysis suites.

#include <cmath>
#include <random>
#include <vector>

namespace tovren_test
{

constexpr double analysisTwoPi = 6.283185307179586;

/** amplitude · cos (2 pi f k + phase), k = 0 ... n - 1, computed in double. */
inline std::vector<float> cosine (int n, double f, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int k = 0; k < n; ++k)
        x[static_cast<std::size_t> (k)] = static_cast<float> (amplitude * std::cos (analysisTwoPi * f * k + phase));
    return x;
}

/** Seeded Gaussian noise of unit variance. */
inline std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> distribution (0.0f, 1.0f);
    std::vector<float> x (static_cast<std::size_t> (n));
    for (auto& v : x)
        v = distribution (generator);
    return x;
}

} // namespace tovren_test
