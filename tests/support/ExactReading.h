// What a raw reading must look like on screen, worked out without the
// program's conversion, formatting or truncation: the conversion is done in
// exact decimal integer arithmetic on the constants' decimal expansions, the
// rounding to single precision and the text rounding on those integers.
#pragma once

#include <cstdint>
#include <string>

struct ExactReading
{
    // The exact decimal expansion of the single-precision temperature,
    // e.g. "26.84999847412109375".
    std::string celsius;
    // The same value as a float, built from its exact binary form.
    float value = 0.0f;
    // One decimal, ties away from zero on the first 17 significant digits.
    std::string text;
    // Truncated toward zero.
    std::int32_t barPosition = 0;
};

ExactReading ExactReadingOf(std::uint16_t nRaw);
