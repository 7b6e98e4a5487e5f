#pragma once

// Helpers shared by the editor tests: the PNG files as shipped in resources/ (the tests read
// expected sizes and pixels from them rather than from constants of the artwork), and pixel
// comparison.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace editor_test
{
    inline juce::File resourceFile(const char* fileName)
    {
        return juce::File(TILVAR_RESOURCES_DIR).getChildFile(fileName);
    }

    inline juce::MemoryBlock resourceBytes(const char* fileName)
    {
        juce::MemoryBlock bytes;
        resourceFile(fileName).loadFileAsData(bytes);
        return bytes;
    }

    // Decoded from the file on disk, independently of the embedded copy.
    inline juce::Image resourceImage(const char* fileName)
    {
        return juce::ImageFileFormat::loadFrom(resourceFile(fileName));
    }

    // Largest difference over red, green, blue and alpha (unpremultiplied, 0 to 255).
    inline int channelDistance(juce::Colour a, juce::Colour b)
    {
        return juce::jmax(std::abs(a.getRed() - b.getRed()),
                           std::abs(a.getGreen() - b.getGreen()),
                           std::abs(a.getBlue() - b.getBlue()),
                           std::abs(a.getAlpha() - b.getAlpha()));
    }

    // Keeps a rendered image in the build tree for a look by eye (tests/editor/artefacts/).
    inline void saveArtefact(const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder(TILVAR_TEST_ARTEFACTS_DIR);
        folder.createDirectory();
        const juce::File file = folder.getChildFile(fileName);
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }

    inline juce::String describe(juce::Colour c)
    {
        return c.toDisplayString(true);
    }
}
