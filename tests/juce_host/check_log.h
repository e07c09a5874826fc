/*
 * Collects the host's checks. expect prints one line and counts a failure, expectEqual adds both
 * values to the line when they differ, and note prints an indented line. failures() gives the
 * count for the exit code. Flushing after each line gets it out before the next step runs.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

namespace corvel::juce_peer {

// Prints one line per check; the host's exit code says whether every check passed.
class CheckLog
{
public:
    bool expect(bool passed, const juce::String& what)
    {
        std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.toRawUTF8());
        std::fflush(stdout);
        if (!passed)
            ++failures_;
        return passed;
    }

    // Both arguments must have the same type T, and one of the text overloads below must accept
    // it.
    template <typename T>
    bool expectEqual(const T& actual, const T& expected, const juce::String& what)
    {
        if (actual == expected)
            return expect(true, what);
        return expect(false, what + ": got " + text(actual) + ", expected " + text(expected));
    }

    void note(const juce::String& line)
    {
        std::printf("     %s\n", line.toRawUTF8());
        std::fflush(stdout);
    }

    int failures() const { return failures_; }

private:
    static juce::String text(const juce::String& s) { return "\"" + s + "\""; }
    static juce::String text(bool b) { return b ? "true" : "false"; }
    static juce::String text(int v) { return juce::String(v); }
    static juce::String text(std::int64_t v) { return juce::String(v); }
    static juce::String text(std::uint32_t v) { return juce::String(v); }
    static juce::String text(std::uint64_t v) { return juce::String(v); }
    // 9 and 17 significant digits are enough to tell any two distinct float or double values
    // apart.
    static juce::String text(float v) { return juce::String::formatted("%.9g", static_cast<double>(v)); }
    static juce::String text(double v) { return juce::String::formatted("%.17g", v); }

    int failures_ = 0;
};

} // namespace corvel::juce_peer
