/*
 * Reports whether AVX2 code may run. The processor must offer AVX and AVX2, and the operating
 * system must save AVX register state. Each call re-runs CPUID and XGETBV; nothing is cached.
 */
#include "cpu_features.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace CorvelRimo {
namespace {

struct CpuidResult {
    unsigned eax, ebx, ecx, edx;
};

// Hides the MSVC and GCC/Clang intrinsic forms so callers read all four registers the same way.
CpuidResult cpuid(unsigned leaf, unsigned subleaf) {
#if defined(_MSC_VER)
    int regs[4];
    __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<unsigned>(regs[0]), static_cast<unsigned>(regs[1]), static_cast<unsigned>(regs[2]),
            static_cast<unsigned>(regs[3])};
#else
    CpuidResult r{};
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
#endif
}

unsigned long long readXcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
#endif
}

constexpr unsigned kOsxsaveBit = 1u << 27;
constexpr unsigned kAvxBit = 1u << 28;
constexpr unsigned long long kSseAndAvxState = 0x6;
constexpr unsigned kAvx2Bit = 1u << 5;

}  // namespace

bool cpuHasAvx2() {
    const CpuidResult leaf1 = cpuid(1, 0);
    // OSXSAVE is tested before XGETBV runs, because that instruction is undefined while the bit is
    // clear.
    if ((leaf1.ecx & kOsxsaveBit) == 0 || (leaf1.ecx & kAvxBit) == 0) {
        return false;
    }
    // Bits 1 and 2 of XCR0 must both be set, so the OS saves both XMM and YMM state.
    if ((readXcr0() & kSseAndAvxState) != kSseAndAvxState) {
        return false;
    }
    // Leaf 7 is queried only if the highest leaf reaches it.
    if (cpuid(0, 0).eax < 7) {
        return false;
    }
    return (cpuid(7, 0).ebx & kAvx2Bit) != 0;
}

}  // namespace CorvelRimo
