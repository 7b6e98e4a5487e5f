// Writes and reads the standalone's settings file for the end-to-end test.
//
//   tilvar_settings write FILE [--taste VALUE | --hostile NAME]
//       A user's saved set-up: JACK with the server's "system" ports, input
//       not muted and, with --taste, the effect's state holding that value.
//       With --hostile, a settings file that once kept the application from
//       starting or restored a state it could not save, as it stood after a
//       crash or a hand edit:
//         negative-size-state  "filterState" is the fresh state's base64
//                              text with the size "-1" before the '.'
//         nested-state         "filterState" holds a state whose XML nests
//                              100,000 elements deep
//         nested-settings      the settings file itself nests 100,000
//                              elements deep inside its root
//         repeated-value-behind-unquoted
//                              "filterState" holds a state whose "Taste"
//                              has two values, the second followed by an
//                              attribute without quotes
//   tilvar_settings show FILE [--expect-taste VALUE]
//       Prints every key and decodes "filterState". Fails unless that key
//       holds JUCE's base64 text of exactly the blob the effect writes for
//       the stored "Taste" (and, when given, that value is VALUE).
//   tilvar_settings taste FILE
//       Prints the stored "Taste" text alone, after the same checks.

#include "JuceBase64.h"
#include "SettingsFile.h"
#include "StateBlob.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace
{
std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

constexpr int hostileNestingLevels = 100000;

// The whole text of the settings file that --hostile NAME writes; none for an unknown name.
std::optional<std::string> hostileSettings(const std::string& name)
{
    if (name == "negative-size-state")
    {
        const std::string fresh = JuceBase64::encode(StateBlob::forTaste("45.0"));
        return SettingsFile::userSetup("-1" + fresh.substr(fresh.find('.')));
    }
    if (name == "nested-state")
    {
        const std::string xml = std::string(StateBlob::xmlDeclaration) + " <Parameters>"
            + repeated("<a>", hostileNestingLevels - 1) + repeated("</a>", hostileNestingLevels - 1) + "</Parameters>";
        return SettingsFile::userSetup(JuceBase64::encode(StateBlob::around(xml)));
    }
    if (name == "repeated-value-behind-unquoted")
    {
        const std::string xml = "<Parameters><PARAM id=\"Taste\" value=\"80\" value=\"5\" a=b/></Parameters>";
        return SettingsFile::userSetup(JuceBase64::encode(StateBlob::around(xml)));
    }
    if (name == "nested-settings")
    {
        std::string text = SettingsFile::userSetup(std::nullopt);
        const std::string nested = repeated("<a>", hostileNestingLevels) + repeated("</a>", hostileNestingLevels) + "\n";
        return text.insert(text.find("</PROPERTIES>"), nested);
    }
    return std::nullopt;
}

// The stored "Taste" text when "filterState" is exactly the effect's blob.
std::optional<std::string> checkedTaste(const std::map<std::string, std::string>& values, bool verbose)
{
    const auto found = values.find("filterState");
    if (found == values.end())
    {
        std::printf("settings: no \"filterState\" key\n");
        return std::nullopt;
    }
    const auto blob = JuceBase64::decode(found->second);
    if (! blob)
    {
        std::printf("settings: \"filterState\" is not JUCE base64 text\n");
        return std::nullopt;
    }
    const auto contents = StateBlob::read(*blob);
    if (verbose)
        std::printf("settings: filterState decodes to %zu bytes: %s\n", blob->size(),
                    contents.xml.empty() ? "(no XML)" : contents.xml.c_str());
    if (! contents.valid)
    {
        std::printf("settings: \"filterState\" is not the effect's state blob: %s\n", contents.error.c_str());
        return std::nullopt;
    }
    if (*blob != StateBlob::forTaste(contents.tasteValue) || JuceBase64::encode(*blob) != found->second)
    {
        std::printf("settings: \"filterState\" is not byte for byte the blob of \"Taste\" %s\n",
                    contents.tasteValue.c_str());
        return std::nullopt;
    }
    return contents.tasteValue;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc >= 3 ? argv[1] : "";
    const std::string path = argc >= 3 ? argv[2] : "";
    const std::string option = argc >= 5 ? argv[3] : "";
    const std::string optionValue = argc >= 5 ? argv[4] : "";

    if (command == "write" && argc == 5 && option == "--hostile")
    {
        const auto text = hostileSettings(optionValue);
        if (! text)
        {
            std::fprintf(stderr, "settings: no hostile settings named %s\n", optionValue.c_str());
            return 2;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
        std::printf("settings: wrote %s as %s (%zu bytes)\n", path.c_str(), optionValue.c_str(), text->size());
        return 0;
    }

    if (command == "write" && (argc == 3 || (argc == 5 && option == "--taste")))
    {
        std::optional<std::string> state;
        if (argc == 5)
            state = JuceBase64::encode(StateBlob::forTaste(optionValue));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << SettingsFile::userSetup(state);
        std::printf("settings: wrote %s%s\n", path.c_str(),
                    state ? (" with \"Taste\" " + optionValue + " as filterState " + *state).c_str() : "");
        return 0;
    }

    if ((command == "show" && (argc == 3 || (argc == 5 && option == "--expect-taste")))
        || (command == "taste" && argc == 3))
    {
        const auto text = readText(path);
        if (! text)
        {
            std::printf("settings: %s does not exist\n", path.c_str());
            return 1;
        }
        const auto values = SettingsFile::parse(*text);
        const bool verbose = command == "show";
        if (verbose)
        {
            std::printf("settings: %s holds %zu keys\n", path.c_str(), values.size());
            for (const auto& [key, value] : values)
                std::printf("settings:   %s = %s\n", key.c_str(), value.c_str());
        }
        const auto taste = checkedTaste(values, verbose);
        if (! taste)
            return 1;
        if (! verbose)
        {
            std::printf("%s\n", taste->c_str());
            return 0;
        }
        std::printf("settings: stored \"Taste\" %s\n", taste->c_str());
        if (argc == 5 && *taste != optionValue)
        {
            std::printf("FAIL: expected \"Taste\" %s\n", optionValue.c_str());
            return 1;
        }
        return 0;
    }

    std::fprintf(stderr, "usage: tilvar_settings write FILE [--taste VALUE | --hostile NAME]"
                         " | show FILE [--expect-taste VALUE]"
                         " | taste FILE\n");
    return 2;
}
