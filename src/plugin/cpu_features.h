// What the processor may use beyond baseline x86-64.
#pragma once

namespace CorvelRimo {

// CPUID and XGETBV: the processor has AVX2 and the operating system saves the AVX state.
bool cpuHasAvx2();

}  // namespace CorvelRimo
