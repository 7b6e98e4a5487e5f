# JUCE, the VST 2.4 interface headers (FST) and the VST3 SDK from the folder that
# scripts/setup/10-juce-and-sdks.sh fills.

set(TILVAR_DEPS_DIR "${PROJECT_SOURCE_DIR}/deps" CACHE PATH
    "Folder holding juce/, vst2/, VST3_SDK/ and vst3-validator/ (filled by scripts/setup.sh)")

foreach(dependency juce vst2 VST3_SDK)
    if(NOT EXISTS "${TILVAR_DEPS_DIR}/${dependency}")
        message(FATAL_ERROR "${TILVAR_DEPS_DIR}/${dependency} is missing: run scripts/setup.sh "
                            "(or configure with -DTILVAR_BUILD_PLUGIN=OFF for the engine alone)")
    endif()
endforeach()

# JUCE builds its helper tools as a separate CMake project inside its build folder,
# and that project's cache remembers the JUCE source it was made from. A build folder
# switched to another deps folder gets a fresh JUCE build folder instead of a cache
# mismatch; everything else follows the new paths by itself.
set(juce_build_dir "${CMAKE_BINARY_DIR}/juce")
if(DEFINED CACHE{TILVAR_DEPS_DIR_IN_USE} AND NOT TILVAR_DEPS_DIR_IN_USE STREQUAL TILVAR_DEPS_DIR)
    message(STATUS "Dependency folder changed from ${TILVAR_DEPS_DIR_IN_USE} to ${TILVAR_DEPS_DIR}: "
                   "rebuilding JUCE's build folder")
    file(REMOVE_RECURSE "${juce_build_dir}")
endif()
set(TILVAR_DEPS_DIR_IN_USE "${TILVAR_DEPS_DIR}" CACHE INTERNAL "Deps folder the build folder was made from")

add_subdirectory("${TILVAR_DEPS_DIR}/juce" "${juce_build_dir}" EXCLUDE_FROM_ALL)

# VST 2.4 interface definitions from FST; VST3 SDK 3.8.0 instead of the copy inside JUCE.
juce_set_vst2_sdk_path("${TILVAR_DEPS_DIR}/vst2")
juce_set_vst3_sdk_path("${TILVAR_DEPS_DIR}/VST3_SDK")
