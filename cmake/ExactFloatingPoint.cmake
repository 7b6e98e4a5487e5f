# The engine's output is pinned to the bit: every float operation must happen
# in the written order and precision. No fused multiply-add contraction, no
# fast-math, and the plain x86-64 baseline (no -march=native, which would let
# the compiler pick FMA or different vector widths per machine).
#
# Applied PUBLIC to `engine` only: its headers hold inline float arithmetic, so
# everything that includes them (the processor, the tests, the benchmarks)
# must compile with the same flags, and gets them by linking `engine`.
function(tilvar_exact_floating_point target)
    target_compile_options(${target} PUBLIC
        -ffp-contract=off
        -fno-fast-math
        -march=x86-64
        -mfpmath=sse)
endfunction()
