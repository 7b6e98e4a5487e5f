# The JUCE plug-in target (VST3, VST 2.4, standalone) and its shared code.
#
# Targets made here:
#   TilvarOspen           static library made by juce_add_plugin: the processor, the editor,
#                         the embedded pictures and the JUCE modules, compiled once with the
#                         plug-in's options. processor/, editor/ and resources/ add their sources.
#   TilvarOspen_VST3, TilvarOspen_VST, TilvarOspen_Standalone
#                         the deliverables: JUCE's format wrappers linked with TilvarOspen.
#   tilvar_shared_code    INTERFACE, for tests: links TilvarOspen and gives the JUCE headers.
#   tilvar_plugin_defines INTERFACE, for tests: every compile definition TilvarOspen is built
#                         with, so a test sees the JUCE configuration that ships.
# Artefacts, as variables holding generator expressions for the host tests (use them in
# add_test or compile definitions; TILVAR_VST3_BUNDLE nests one more level, so wrap it in
# $<TARGET_GENEX_EVAL:TilvarOspen_VST3,...>):
#   TILVAR_VST3_BUNDLE      <build>/TilvarOspen_artefacts/<config>/VST3/TilvarOspen.vst3
#   TILVAR_VST2_MODULE      <build>/TilvarOspen_artefacts/<config>/VST/TilvarOspen.so
#   TILVAR_STANDALONE_APP   <build>/TilvarOspen_artefacts/<config>/Standalone/TilvarOspen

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

# The JUCE modules are linked PRIVATE: their sources compile into TilvarOspen alone.
# `engine` is PUBLIC so that its exact floating-point flags reach every target that
# includes the processor's headers.
target_link_libraries(TilvarOspen
    PUBLIC
        engine
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# PUBLIC, as in JUCE's own plug-in example: the format wrappers and the tests must see
# the same configuration as the modules compiled into TilvarOspen.
target_compile_definitions(TilvarOspen PUBLIC
    JUCE_WEB_BROWSER=0                 # no webkit/gtk
    JUCE_USE_CURL=0                    # no network
    JUCE_USE_FLAC=0                    # codecs removed from Debian's JUCE source
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0       # replaces no VST 2.4 plug-in (JUCE's default would be 1)
    JUCE_VST3_LIST_COMPATIBILITY_CLASS=0  # no class to replace: the factory lists exactly two
    JUCE_ALSA=1
    JUCE_JACK=1)                       # the standalone plays through JACK

# VST 2.4 hosts look for TilvarOspen.so, not libTilvarOspen.so.
set_target_properties(TilvarOspen_VST PROPERTIES PREFIX "")

# Each plug-in module exports its entry points and nothing else. Otherwise inline data
# of the standard library, the engine and the embedded images leak out, some as GNU
# unique symbols, which make the dynamic loader keep the module mapped for good after
# a host has unloaded it. The script is rewritten only when its text changes, so that
# a re-configure does not relink the plug-ins.
function(tilvar_export_only target)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
    list(JOIN ARGN ";\n        " symbols)
    file(CONFIGURE OUTPUT "${script}"
         CONTENT "{\n    global:\n        ${symbols};\n    local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

tilvar_export_only(TilvarOspen_VST VSTPluginMain)
tilvar_export_only(TilvarOspen_VST3 GetPluginFactory ModuleEntry ModuleExit)

# ------------------------------------------------------------------------------------------
# For tests: compile against the shared code the way JUCE's format wrappers do (the same
# include folders and definitions as TilvarOspen) and link it. Linking TilvarOspen
# brings the JUCE modules' libraries and `engine` with its flags; the modules' sources
# stay in TilvarOspen.
add_library(tilvar_plugin_defines INTERFACE)
target_compile_definitions(tilvar_plugin_defines INTERFACE
    $<TARGET_PROPERTY:TilvarOspen,COMPILE_DEFINITIONS>)

add_library(tilvar_shared_code INTERFACE)
target_include_directories(tilvar_shared_code INTERFACE
    $<TARGET_PROPERTY:TilvarOspen,INCLUDE_DIRECTORIES>)
target_link_libraries(tilvar_shared_code INTERFACE TilvarOspen tilvar_plugin_defines)

set(TILVAR_VST3_BUNDLE "$<TARGET_PROPERTY:TilvarOspen_VST3,JUCE_PLUGIN_ARTEFACT_FILE>")
set(TILVAR_VST2_MODULE "$<TARGET_FILE:TilvarOspen_VST>")
set(TILVAR_STANDALONE_APP "$<TARGET_FILE:TilvarOspen_Standalone>")
