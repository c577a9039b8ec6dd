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
// below what a quadratic scan of it takes (under the sanitizers). An input over the bound is run
// once more, so that a pause of a loaded machine is not taken for a finding.
template <typename F> int VerifierLineaire(F&& executer)
{
    for (int essai = 0;; ++essai) {
        const auto debut = std::chrono::steady_clock::now();
        const int resultat = executer();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut)
                .count();
        if (ms <= 1000)
            return resultat;
        if (essai == 1) {
            std::fprintf(stderr, "slow input: %lld ms\n", static_cast<long long>(ms));
            std::abort();
        }
    }
}
