# The JUCE plug-in target (VST3, VST 2.4, standalone) and its shared code.
#
# Targets made here:
#   tilvar_shared_code    INTERFACE: processor (and editor) sources, `engine`, the JUCE
#                         modules and JUCE options. The plug-in and the plug-in tests link it.
#   tilvar_plugin_defines INTERFACE: the JucePlugin_* identity macros exactly as the plug-in
#                         target gets them, for test executables that build the processor.
#   TilvarOspen           JUCE's shared-code static library; TilvarOspen_VST3,
#                         TilvarOspen_VST and TilvarOspen_Standalone are the deliverables.
# Artefacts, as variables holding generator expressions for the host tests (use them in
# add_test or compile definitions; TILVAR_VST3_BUNDLE nests one more level, so wrap it in
# $<TARGET_GENEX_EVAL:TilvarOspen_VST3,...>):
#   TILVAR_VST3_BUNDLE      <build>/TilvarOspen_artefacts/<config>/VST3/TilvarOspen.vst3
#   TILVAR_VST2_MODULE      <build>/TilvarOspen_artefacts/<config>/VST/TilvarOspen.so
#   TILVAR_STANDALONE_APP   <build>/TilvarOspen_artefacts/<config>/Standalone/TilvarOspen

set(TILVAR_DEPS_DIR "${CMAKE_SOURCE_DIR}/deps" CACHE PATH
    "Folder holding juce/, vst2/ and VST3_SDK/ (fetched by scripts/setup/10-juce-and-sdks.sh)")

foreach(dependency juce vst2 VST3_SDK)
    if(NOT EXISTS "${TILVAR_DEPS_DIR}/${dependency}")
        message(FATAL_ERROR "${TILVAR_DEPS_DIR}/${dependency} is missing: run scripts/setup/10-juce-and-sdks.sh "
                            "(or configure with -DTILVAR_BUILD_PLUGIN=OFF for the engine alone)")
    endif()
endforeach()

add_subdirectory("${TILVAR_DEPS_DIR}/juce" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# VST 2.4 interface definitions from FST; VST3 SDK 3.8.0 instead of the copy inside JUCE.
juce_set_vst2_sdk_path("${TILVAR_DEPS_DIR}/vst2")
juce_set_vst3_sdk_path("${TILVAR_DEPS_DIR}/VST3_SDK")

# ------------------------------------------------------------------------------------------
add_library(tilvar_shared_code INTERFACE)

target_sources(tilvar_shared_code INTERFACE
    "${CMAKE_SOURCE_DIR}/processor/TilvarOspenProcessor.cpp")
target_include_directories(tilvar_shared_code INTERFACE "${CMAKE_SOURCE_DIR}/processor")

target_link_libraries(tilvar_shared_code INTERFACE
    engine
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_gui_extra
    juce::juce_gui_basics
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Debian's JUCE source has its bundled libpng and libjpeg removed; juce_add_plugin links
# the system ones, plain executables (the tests) need them through this target.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(tilvar_shared_code INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(tilvar_shared_code INTERFACE
    JUCE_WEB_BROWSER=0                 # no webkit/gtk
    JUCE_USE_CURL=0                    # no network
    JUCE_USE_FLAC=0                    # codecs removed from Debian's JUCE source
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0       # replaces no VST 2.4 plug-in (JUCE's default would be 1)
    JUCE_VST3_LIST_COMPATIBILITY_CLASS=0  # no class to replace: the factory lists exactly two
    JUCE_ALSA=1
    JUCE_JACK=1)                       # the standalone plays through JACK

# The processor's per-sample arithmetic is part of the output bits, like the engine's:
# the same exact floating-point flags as tilvar_exact_floating_point(), on every target
# that compiles the processor.
target_compile_options(tilvar_shared_code INTERFACE
    -ffp-contract=off
    -fno-fast-math
    -march=x86-64
    -mfpmath=sse)

# ------------------------------------------------------------------------------------------
juce_add_plugin(TilvarOspen
    PRODUCT_NAME                "${TILVAR_PRODUCT_NAME}"
    PLUGIN_NAME                 "${TILVAR_PRODUCT_NAME}"
    DESCRIPTION                 "${TILVAR_PRODUCT_NAME}"
    COMPANY_NAME                "${TILVAR_COMPANY_NAME}"
    COMPANY_WEBSITE             ""
    COMPANY_EMAIL               ""
    VERSION                     "${TILVAR_VERSION}"
    PLUGIN_MANUFACTURER_CODE    "${TILVAR_MANUFACTURER_CODE}"
    PLUGIN_CODE                 "${TILVAR_PLUGIN_CODE}"
    IS_SYNTH                    FALSE
    NEEDS_MIDI_INPUT            FALSE
    NEEDS_MIDI_OUTPUT           FALSE
    IS_MIDI_EFFECT              FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    FORMATS                     VST3 VST Standalone
    VST3_CATEGORIES             Fx
    VST2_CATEGORY               kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD     FALSE)   # scripts/install-plugins.sh installs

target_link_libraries(TilvarOspen PRIVATE tilvar_shared_code)

# VST 2.4 hosts look for TilvarOspen.so, not libTilvarOspen.so.
set_target_properties(TilvarOspen_VST PROPERTIES PREFIX "")

# Each plug-in module exports its entry points and nothing else. Otherwise inline data
# of the standard library, the engine and the embedded images leak out, some as GNU
# unique symbols, which make the dynamic loader keep the module mapped for good after
# a host has unloaded it.
function(tilvar_export_only target)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
    list(JOIN ARGN ";\n        " symbols)
    file(WRITE "${script}" "{\n    global:\n        ${symbols};\n    local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

tilvar_export_only(TilvarOspen_VST VSTPluginMain)
tilvar_export_only(TilvarOspen_VST3 GetPluginFactory ModuleEntry ModuleExit)

# ------------------------------------------------------------------------------------------
# The identity macros (JucePlugin_Name, JucePlugin_VersionString, ...) that juce_add_plugin
# gives the shared code, taken from that target so that tests see the same values. The
# JucePlugin_Build_* switches stay with the plug-in: a test is none of the formats.
add_library(tilvar_plugin_defines INTERFACE)
target_compile_definitions(tilvar_plugin_defines INTERFACE
    "$<FILTER:$<TARGET_PROPERTY:TilvarOspen,INTERFACE_COMPILE_DEFINITIONS>,INCLUDE,^JucePlugin_>")

set(TILVAR_VST3_BUNDLE "$<TARGET_PROPERTY:TilvarOspen_VST3,JUCE_PLUGIN_ARTEFACT_FILE>")
set(TILVAR_VST2_MODULE "$<TARGET_FILE:TilvarOspen_VST>")
set(TILVAR_STANDALONE_APP "$<TARGET_FILE:TilvarOspen_Standalone>")
