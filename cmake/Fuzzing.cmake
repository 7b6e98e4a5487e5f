# The fuzz build (TILVAR_BUILD_FUZZERS, the "fuzz" presets): libFuzzer targets for
# the three paths by which a host hands the effect a saved state. The build preset
# builds only the fuzzers, what they load and the editor tests (run here for the knob
# under UBSan); the test preset runs only the tests labelled "fuzz". The project's
# other tests are configured but not built there.
#
# Everything in this build is compiled with AddressSanitizer, UndefinedBehavior-
# Sanitizer and libFuzzer's coverage instrumentation: the engine, JUCE, the
# processor, the VST3 and VST 2.4 modules and the fuzzers. So an over-read inside
# a loaded module is caught, and the fuzzer sees which branches of the module's
# XML reader an input reached (tests/fuzz/coverage_ignorelist.txt names the code
# left out of the coverage counting). Only the fuzzer executables link libFuzzer itself
# (tilvar_link_libfuzzer); the sanitizer runtimes live in the executable that
# loads a module, so the modules leave those symbols to be resolved at load time.
if(NOT TILVAR_BUILD_FUZZERS)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TILVAR_BUILD_FUZZERS needs clang and its libFuzzer runtime: use the \"fuzz\" preset")
endif()

if(NOT TILVAR_BUILD_PLUGIN)
    message(FATAL_ERROR "TILVAR_BUILD_FUZZERS fuzzes the plug-in: leave TILVAR_BUILD_PLUGIN on")
endif()

if(TILVAR_SANITIZE)
    message(FATAL_ERROR "TILVAR_BUILD_FUZZERS brings its own sanitizers: leave TILVAR_SANITIZE off")
endif()

add_compile_options(
    -fsanitize=fuzzer-no-link,address,undefined
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignorelist.txt
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# A fuzzer executable: libFuzzer's main and mutation engine on top of the sanitizers.
function(tilvar_link_libfuzzer target)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# A plug-in module of this build: JUCE links it with --no-undefined, but the
# sanitizer and coverage symbols it calls come from the executable that loads it.
function(tilvar_allow_sanitizer_symbols_from_host target)
    target_link_options(${target} PRIVATE "LINKER:-z,undefs")
endfunction()
