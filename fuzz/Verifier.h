#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding: libFuzzer keeps the input that broke it.
#define VERIFIER(condition)                                                                                  \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Readers of outside input stay linear: the work on one input of at most 64 KB is bounded far
// below what a quadratic scan of it takes (under the sanitizers).
class ChronoLineaire
{
public:
    ~ChronoLineaire()
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_debut)
                .count();
        if (ms > 1000) {
            std::fprintf(stderr, "slow input: %lld ms\n", static_cast<long long>(ms));
            std::abort();
        }
    }

private:
    std::chrono::steady_clock::time_point m_debut = std::chrono::steady_clock::now();
};
