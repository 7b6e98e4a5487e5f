#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's four pictures ("background_png", "doubledimage_png", "indicator_png",
// "knob_png"), compiled into every deliverable from resources/*.png at build time. A
// resource is named after its file with the dot turned into an underscore.
namespace EmbeddedResources
{
    // Finds a resource by the 32-bit hash of its name alone (h = h * 31 + each byte taken as a
    // signed char); the text is not compared, so another name with the same hash finds the same
    // bytes. sizeInBytes is written on every call: the resource's size, or 0 when the result is
    // null (null, empty or unknown name). Reads only constant data, so any thread may call it.
    const char* lookup(const char* resourceName, int& sizeInBytes);
}

// Decodes an embedded picture, anew on every call (no cache); a null image when the name is
// unknown or the bytes do not decode. Called on the message thread by the editor's components.
juce::Image loadEmbeddedImage(const char* resourceName);
