# The JUCE plug-in target (VST3, VST 2.4, standalone), its shared code and tests.
# Filled in with the processor.
