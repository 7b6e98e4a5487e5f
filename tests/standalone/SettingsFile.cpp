/*
 * Writes and reads the standalone's XML settings text with string building and regular expressions
 * rather than an XML parser. userSetup emits a PROPERTIES document whose audio set-up is a child
 * element and whose other keys sit in val attributes. parse collects both forms back into one
 * key-value map and unescapes only the attribute text.
 */
#include "SettingsFile.h"

#include <regex>

namespace
{
// Scans left to right once and replaces each entity where it starts, so the output is never
// rescanned: "&amp;lt;" becomes "&lt;", not "<". Unknown entities and a lone '&' pass through
// unchanged.
std::string unescapeXml(const std::string& text)
{
    static const std::pair<const char*, const char*> entities[] = {
        { "&quot;", "\"" }, { "&apos;", "'" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&amp;", "&" },
    };
    std::string result;
    for (size_t i = 0; i < text.size();)
    {
        bool replaced = false;
        for (const auto& [entity, character] : entities)
        {
            const std::string e(entity);
            if (text.compare(i, e.size(), e) == 0)
            {
                result += character;
                i += e.size();
                replaced = true;
                break;
            }
        }
        if (! replaced)
            result += text[i++];
    }
    return result;
}
} // namespace

std::string SettingsFile::userSetup(const std::optional<std::string>& filterState)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "\n"
        "<PROPERTIES>\n"
        "  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" + std::string(jackServerClient) + "\"\n"
        "                 audioInputDeviceName=\"" + std::string(jackServerClient) + "\" audioDeviceRate=\"48000.0\"\n"
        "                 audioDeviceBufferSize=\"1024\" audioDeviceInChans=\"11\" audioDeviceOutChans=\"11\"/>\n"
        "  </VALUE>\n"
        "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n";
    if (filterState)
        text += "  <VALUE name=\"filterState\" val=\"" + *filterState + "\"/>\n";
    text += "</PROPERTIES>\n";
    return text;
}

std::map<std::string, std::string> SettingsFile::parse(const std::string& text)
{
    std::map<std::string, std::string> values;
    if (text.find("<PROPERTIES>") == std::string::npos)
        return values;

    static const std::regex attributeValue("<VALUE\\s+name=\"([^\"]*)\"\\s+val=\"([^\"]*)\"\\s*/>");
    for (std::sregex_iterator it(text.begin(), text.end(), attributeValue), end; it != end; ++it)
        values[unescapeXml((*it)[1])] = unescapeXml((*it)[2]);

    static const std::regex elementValue("<VALUE\\s+name=\"([^\"]*)\"\\s*>\\s*([\\s\\S]*?)\\s*</VALUE>");
    // The child text is kept as written, escapes included, and the lazy match ends at the first
    // </VALUE>. Self-closing VALUE elements never match here, because this pattern needs '>'
    // straight after the name.
    for (std::sregex_iterator it(text.begin(), text.end(), elementValue), end; it != end; ++it)
        values[unescapeXml((*it)[1])] = (*it)[2];

    return values;
}
