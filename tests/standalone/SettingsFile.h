#pragma once

#include <map>
#include <optional>
#include <string>

// The standalone shell's settings file: JUCE's PropertiesFile in its XML
// form, a "PROPERTIES" root with one "VALUE" element per key. A plain value
// sits in the "val" attribute; a value that is itself XML (the audio set-up)
// is stored as the element's child instead.
class SettingsFile
{
public:
    // What a user's saved set-up looks like after choosing the JACK device
    // type with the server's "system" ports (48 kHz, 1024-sample periods, as
    // the test runs its server) and unmuting the input, plus the
    // effect's state under "filterState" when one is given (JUCE base64 text).
    static std::string userSetup(const std::optional<std::string>& filterState);

    // Every key with its value: the "val" text, unescaped, or the child
    // element's XML text. Empty when the text is not a settings file.
    static std::map<std::string, std::string> parse(const std::string& text);

    static constexpr const char* jackServerClient = "system";
};
