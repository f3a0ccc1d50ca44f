/*
 * Play modifiers as single bits of a 64-bit word, and a small set type that combines, tests and
 * clears them without touching other bits.
 */
#pragma once

#include <cstdint>

namespace sampler
{
// The play modifiers, as bits of a ModifierMask.
enum class Modifier : std::uint64_t
{
    Chaos = 0x1,
    Reverse = 0x2,
    Stutter8 = 0x4,
    Stutter12 = 0x8,
    Stutter16 = 0x10,
    Double = 0x20,
    Half = 0x40,
    PitchUp = 0x80,
    PitchDown = 0x100,
    HalfDown = 0x200,
    TapeStop = 0x400
};

// The set of play modifiers whose notes are held.
struct ModifierMask
{
    std::uint64_t bits = 0;

    ModifierMask() = default;
    constexpr explicit ModifierMask (std::uint64_t b) : bits (b) {}
    constexpr ModifierMask (Modifier m) : bits (static_cast<std::uint64_t> (m)) {}

    void set (ModifierMask other) { bits |= other.bits; }
    void clear (ModifierMask other) { bits &= ~other.bits; }
    // True when any bit is shared, so testing Half | HalfDown asks whether either is held, not
    // both.
    constexpr bool test (ModifierMask other) const { return (bits & other.bits) != 0; }

    constexpr ModifierMask operator| (ModifierMask other) const { return ModifierMask (bits | other.bits); }
    constexpr bool operator== (ModifierMask other) const { return bits == other.bits; }
    constexpr bool operator!= (ModifierMask other) const { return bits != other.bits; }
};

// Lets two Modifier values combine straight into a ModifierMask.
constexpr ModifierMask operator| (Modifier a, Modifier b) { return ModifierMask (a) | ModifierMask (b); }
} // namespace sampler
