#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace
{
std::string repeated(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every byte of a literal, a zero byte inside it included.
template <size_t size>
std::string bytesOf(const char (&literal)[size])
{
    return std::string(literal, size - 1);
}

// Elements nested this many levels deep, the outermost one included.
std::string nested(int levels)
{
    return repeated("<a>", levels) + repeated("</a>", levels);
}

int depthOf(const juce::XmlElement& element)
{
    int depth = 1;
    for (const auto* e = &element; e->getNumChildElements() > 0; e = e->getFirstChildElement())
        ++depth;
    return depth;
}

// The children of an element in order, elements as "<tag>", text as its text.
std::string childrenOf(const juce::XmlElement& element)
{
    std::string children;
    for (const auto* child : element.getChildIterator())
        children += child->isTextElement() ? child->getText().toStdString()
                                           : "<" + child->getTagName().toStdString() + ">";
    return children;
}

struct ParseCase
{
    const char* name;
    const char* text;
    const char* children; // of the root; nullptr when the text must be rejected
};

class XmlDocumentParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(XmlDocumentParse, ReadsOrRejectsTheText)
{
    const ParseCase& c = GetParam();
    // Sized, as the state reader makes its text: the bytes are kept as they are.
    juce::XmlDocument document(juce::String::fromUTF8(c.text, static_cast<int>(std::strlen(c.text))));
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();

    if (c.children == nullptr)
    {
        EXPECT_EQ(root, nullptr);
        EXPECT_TRUE(document.getLastParseError().isNotEmpty());
        return;
    }
    ASSERT_NE(root, nullptr) << document.getLastParseError();
    EXPECT_EQ(childrenOf(*root), c.children);
}

// A processing instruction (like a comment) may stand anywhere in an
// element's content. The reader used to roll back over one that came right
// before text and then stop at its '<' again, for ever.
INSTANTIATE_TEST_SUITE_P(
    ProcessingInstructions, XmlDocumentParse,
    testing::Values(ParseCase { "BeforeText", "<r><?pi?>x<c/></r>", "x<c>" },
                    ParseCase { "BeforeTextWithSpace", "<r> <?pi data?> x <c/></r>", "  x <c>" },
                    ParseCase { "BetweenTexts", "<r>x<?pi?>y</r>", "xy" },
                    ParseCase { "AfterText", "<r>x<?pi?></r>", "x" },
                    ParseCase { "BeforeAnElement", "<r><?pi?><c/></r>", "<c>" },
                    ParseCase { "CommentBeforeText", "<r><!--c-->x<c/></r>", "x<c>" },
                    ParseCase { "UnterminatedAfterText", "<r>x<?pi</r>", nullptr },
                    ParseCase { "UnterminatedBeforeText", "<r><?pi x</r>", nullptr }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// An error that stops reading (a repeated attribute) was forgotten when the
// reader later met one it reads on from (an unknown entity, a bad character
// reference), and the document was accepted after all: a state with two
// "value"s then restored one and saved another.
INSTANTIATE_TEST_SUITE_P(
    ErrorsStay, XmlDocumentParse,
    testing::Values(ParseCase { "UnknownEntityAlone", "<r>&e;</r>", "e" },
                    ParseCase { "RepeatedAttributeThenUnknownEntity", R"(<r><c x="1" x="2"/>&e;</r>)", nullptr },
                    ParseCase { "RepeatedAttributeThenBadReference", R"(<r><c x="1" x="2"/>&#q;</r>)", nullptr }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Entities declared in the document's DTD: a reference inside an entity's
// text is expanded in turn. The reader looked for it at an unrelated place
// (it garbled such text), expanded an entity that refers to itself until the
// stack overflowed, and expanded entities that refer to each other many times
// over for minutes, into gigabytes. Now they expand to 16 levels and within
// 1 MB of text a document; beyond that the document is refused.
INSTANTIATE_TEST_SUITE_P(
    Entities, XmlDocumentParse,
    testing::Values(ParseCase { "Declared", R"(<!DOCTYPE r [ <!ENTITY a "xy"> ]><r>&a;</r>)", "xy" },
                    ParseCase { "ReferringToAnother", R"(<!DOCTYPE r [ <!ENTITY a "x&b;z"> <!ENTITY b "y"> ]><r>&a;</r>)", "xyz" },
                    ParseCase { "TwoLevelsAndAnAmpersand",
                                R"(<!DOCTYPE r [ <!ENTITY a "1&b;&b;&amp;"> <!ENTITY b "2&c;"> <!ENTITY c "3"> ]><r>&a;</r>)", "12323&" },
                    ParseCase { "ReferringToItself", R"(<!DOCTYPE r [ <!ENTITY e "x&e;"> ]><r>&e;</r>)", nullptr },
                    ParseCase { "ReferringToEachOther", R"(<!DOCTYPE r [ <!ENTITY a "&b;"> <!ENTITY b "&a;"> ]><r>&a;</r>)", nullptr },
                    ParseCase { "ExpandingTenfoldSixLevels",
                                R"(<!DOCTYPE r [ <!ENTITY a "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"> <!ENTITY b "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"> )"
                                R"(<!ENTITY c "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"> <!ENTITY d "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"> )"
                                R"(<!ENTITY e "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"> <!ENTITY f "0123456789"> ]><r>&a;</r>)", nullptr }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// XML must be well-formed UTF-8, and malformed bytes misled the reader and
// what it built: names that differ in their bytes could compare equal (C1 AC
// is an overlong "l"), and a restored state saved one that did not read back.
// Each kind of malformed sequence is refused, well-formed ones up to U+10FFFF
// are read.
INSTANTIATE_TEST_SUITE_P(
    Utf8, XmlDocumentParse,
    testing::Values(ParseCase { "TwoByteCharacter", "<r>\xc3\xa9</r>", "\xc3\xa9" },
                    ParseCase { "ThreeByteCharacter", "<r>\xef\xbf\xbd</r>", "\xef\xbf\xbd" },
                    ParseCase { "HighestCodePoint", "<r>\xf4\x8f\xbf\xbf</r>", "\xf4\x8f\xbf\xbf" },
                    ParseCase { "OverlongElementName", "<r><\xc1\xac/></r>", nullptr },
                    ParseCase { "OverlongAttributeName", "<r a\xc1\xac=\"1\"/>", nullptr },
                    ParseCase { "OverlongSlash", "<r>\xc0\xaf</r>", nullptr },
                    ParseCase { "OverlongThreeBytes", "<r>\xe0\x80\xaf</r>", nullptr },
                    ParseCase { "StrayContinuationByte", "<r>a\x80" "b</r>", nullptr },
                    ParseCase { "LeadByteBeforeALetter", "<r>\xc3" "A</r>", nullptr },
                    ParseCase { "CutThreeByteCharacter", "<r>\xe2\x82</r>", nullptr },
                    ParseCase { "Surrogate", "<r>\xed\xa0\x80</r>", nullptr },
                    ParseCase { "AboveHighestCodePoint", "<r>\xf4\x90\x80\x80</r>", nullptr },
                    ParseCase { "ByteFE", "<r>\xfe</r>", nullptr }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Reading only a file's outer element reads its first 8 KB, which may end in
// the middle of a character; that is no reason to refuse the file.
TEST(XmlDocumentMalformedUtf8, OuterElementOfAFileCutInsideACharacter)
{
    const std::string text = "<r>" + std::string(8192 - 4, 'x') + "\xc3\xa9</r>";
    ASSERT_EQ(text.find('\xc3'), 8191u); // the character spans bytes 8191 and 8192

    const juce::TemporaryFile file(".xml");
    ASSERT_TRUE(file.getFile().replaceWithData(text.data(), text.size()));
    const auto root = juce::parseXMLIfTagMatches(file.getFile(), "r");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getAllSubText().getNumBytesAsUTF8(), 8192u - 4u + 2u);
}

// Malformed UTF-8 at the very end of the text: the reader's step over the
// lead byte used to skip the terminator and read past the text's buffer
// (seen by AddressSanitizer; here the text must simply be rejected).
INSTANTIATE_TEST_SUITE_P(
    MalformedUtf8, XmlDocumentParse,
    testing::Values(ParseCase { "ShortTagThenFF", "<P>\xff", nullptr },
                    ParseCase { "RootThenFF", "<Parameters>\xff", nullptr },
                    ParseCase { "AttributeValueEndsInALeadByte", "<r x=\"\xff", nullptr },
                    ParseCase { "TextEndsInALeadByte", "<r>ab\xe2", nullptr }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Every level of nesting is a level of recursion in the reader: deep enough
// nesting used to overflow the stack (40,000 levels in 280 KB). The reader
// takes 256 levels, far more than any settings or state file holds, and
// rejects deeper text as a parse error.
TEST(XmlDocumentNesting, TakesTwoHundredFiftySixLevels)
{
    const auto root = juce::parseXML(juce::String(nested(256)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(depthOf(*root), 256);
}

TEST(XmlDocumentNesting, RejectsDeeperTextWithoutRecursingIntoIt)
{
    for (const int levels : { 257, 40000, 100000 })
    {
        SCOPED_TRACE(levels);
        juce::XmlDocument document(juce::String(nested(levels)));
        EXPECT_EQ(document.getDocumentElement(), nullptr);
        EXPECT_TRUE(document.getLastParseError().isNotEmpty());
    }

    // Deep nesting inside a shallow document counts the same way.
    const std::string deepInside = "<r><ok/>" + nested(100000) + "</r>";
    EXPECT_EQ(juce::parseXML(juce::String(deepInside)), nullptr);
}

// A hexadecimal character reference cut off by the end of the text ("&#x" as
// a state's last bytes) made the reader step over the terminator and go on
// past the text (a heap over-read under AddressSanitizer). These texts hold
// more after their terminator, as a state blob's text can: a reader that
// stepped over it would find the element <c> there.
TEST(XmlDocumentCharacterReference, NothingAfterTheTerminatorIsRead)
{
    const std::string texts[] { bytesOf("<r>&#x\0<c/></r>"),
                                bytesOf("<r>&#x4\0<c/></r>"),
                                bytesOf("<r a=\"&#x\0\"><c/></r>") };

    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text.substr(0, text.find('\0')));
        juce::XmlDocument document(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
        EXPECT_TRUE(root == nullptr || root->getChildByName("c") == nullptr);
    }
}

// Stray continuation bytes in an attribute value: BB reads as ';' and A6 as
// '&'. After reading a character the reader stepped back to its start, and
// the step back went on over the continuation bytes before it, so it read the
// same "entity" again and again, for ever (its text growing until memory ran
// out). The reader must come to an end, here by refusing the malformed text.
TEST(XmlDocumentMalformedUtf8, AttributeValueIsReadOnce)
{
    for (const std::string text : { bytesOf("<M d=\">\xbb\xa6"), bytesOf("<M d=\">\xbb\xa6\"/>") })
    {
        juce::XmlDocument document(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();

        if (root != nullptr)
            EXPECT_TRUE(root->hasTagName("M"));
    }
}

// The same reader reads files, such as the standalone's settings.
TEST(XmlDocumentNesting, RejectsADeeplyNestedFile)
{
    const juce::TemporaryFile file(".xml");
    ASSERT_TRUE(file.getFile().replaceWithText("<PROPERTIES>" + juce::String(nested(100000)) + "</PROPERTIES>"));
    EXPECT_EQ(juce::parseXML(file.getFile()), nullptr);
}
// The attribute list of a tag, as one table. XML allows each name once per
// element: a reader that takes the first of two and a tree that keeps the last
// would disagree about the value ("Taste" read the first, the saved tree kept the
// last). A list that is not well formed (a value without quotes, the end of the
// text inside a tag) is a parse error whatever follows it, so no repeated name
// behind it goes unseen. A list that is well formed is read whole, JUCE's own
// output among them.
struct AttributeListCase
{
    const char* name;
    std::string text;
    std::string attributes; // of the root's first child, as "name=value " each; "-" when rejected
    std::shared_ptr<const juce::XmlElement> written = nullptr; // when set, the root must read back equal to it
};

std::ostream& operator<<(std::ostream& os, const AttributeListCase& c)
{
    return os << c.name;
}

class XmlDocumentAttributeList : public testing::TestWithParam<AttributeListCase>
{
};

TEST_P(XmlDocumentAttributeList, IsReadWholeOrRejected)
{
    const AttributeListCase& c = GetParam();
    juce::XmlDocument document(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())));
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();

    if (c.attributes == "-")
    {
        EXPECT_EQ(root, nullptr) << root->toString().toStdString();
        EXPECT_TRUE(document.getLastParseError().isNotEmpty());
        return;
    }
    ASSERT_NE(root, nullptr) << document.getLastParseError();
    const auto* child = root->getFirstChildElement();
    ASSERT_NE(child, nullptr);
    std::string attributes;
    for (int i = 0; i < child->getNumAttributes(); ++i)
        attributes += child->getAttributeName(i).toStdString() + "=" + child->getAttributeValue(i).toStdString() + " ";
    EXPECT_EQ(attributes, c.attributes);
    if (c.written != nullptr)
        EXPECT_TRUE(root->isEquivalentTo(c.written.get(), false)) << root->toString().toStdString();
}

namespace
{
std::string manyAttributes(bool repeatTheFirstAtTheEnd)
{
    std::string list;
    for (int i = 0; i < 300; ++i)
        list += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return "<r><c" + list + (repeatTheFirstAtTheEnd ? " a0=\"x\"" : "") + "/></r>";
}

std::string manyAttributesRead()
{
    std::string read;
    for (int i = 0; i < 300; ++i)
        read += "a" + std::to_string(i) + "=" + std::to_string(i) + " ";
    return read;
}

// A state as XmlElement::toString() writes it: an element whose attributes run
// past a line and go on on the next, nested children, and characters that are
// written escaped ('<', '&', '>', quotes, line breaks, a tab, non-ASCII).
std::shared_ptr<const juce::XmlElement> writtenByJuce()
{
    auto root = std::make_shared<juce::XmlElement>("r");
    auto* state = root->createNewChildElement("STATE");
    state->setAttribute("version", "1.0.0");
    state->setAttribute("note", "a < b & c > d, \"double\" and 'single'");
    state->setAttribute("lines", "one\ntwo\tthree\r\n");
    state->setAttribute("xmlns:t", "urn:tilvar");
    state->setAttribute("t:taste", 45.0);
    auto* param = state->createNewChildElement("PARAM");
    param->setAttribute("id", "Taste");
    param->setAttribute("value", 45.0);
    auto* group = state->createNewChildElement("GROUP");
    group->createNewChildElement("PARAM")->setAttribute("id", "inner");
    group->createNewChildElement("LABEL")->addTextElement(juce::String::fromUTF8("<, & and > in text, \xc3\xa9"));
    return root;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    AttributeList, XmlDocumentAttributeList,
    testing::Values(
        // Well formed: read whole.
        AttributeListCase { "None", "<r><c/></r>", "" },
        AttributeListCase { "Distinct", R"(<r><c x="1" y="2"/></r>)", "x=1 y=2 " },
        AttributeListCase { "DoubleQuotes", R"(<r><c a="1" b="two"/></r>)", "a=1 b=two " },
        AttributeListCase { "SingleQuotes", R"(<r><c a='1' b='say "2"'/></r>)", "a=1 b=say \"2\" " },
        AttributeListCase { "GreaterThanInAValue", R"(<r><c a="x>y" b='>'/></r>)", "a=x>y b=> " },
        AttributeListCase { "PrefixedNames", R"(<r xmlns:x="urn:x"><c xmlns:y="urn:y" x:a="1" y:a="2" a="3"/></r>)",
                            "xmlns:y=urn:y x:a=1 y:a=2 a=3 " },
        AttributeListCase { "WhiteSpaceAroundEquals", "<r><c a = \"1\"\n\tb\t=\t'2' \r\n/></r>", "a=1 b=2 " },
        AttributeListCase { "BeforeContent", R"(<r><c a="1">text<d x=""/></c></r>)", "a=1 " },
        AttributeListCase { "EmptyValue", R"(<r><c a=""/></r>)", "a= " },
        AttributeListCase { "SameNameOnDifferentElements", R"(<r x="1"><c x="2"/></r>)", "x=2 " },
        AttributeListCase { "NamesDifferingInCase", R"(<r><c x="1" X="2"/></r>)", "x=1 X=2 " },
        AttributeListCase { "Many", manyAttributes(false), manyAttributesRead() },
        AttributeListCase { "WrittenByJuce", writtenByJuce()->toString().toStdString(),
                            "version=1.0.0 note=a < b & c > d, \"double\" and 'single' lines=one\ntwo\tthree\r\n "
                            "xmlns:t=urn:tilvar t:taste=45.0 ",
                            writtenByJuce() },
        // Not well formed: rejected.
        AttributeListCase { "UnquotedValue", "<r><c a=b/></r>", "-" },
        AttributeListCase { "UnquotedValueThenMore", R"(<r><c a=b x="1"/><d y="2"/></r>)", "-" },
        AttributeListCase { "UnquotedValueOnTheRoot", R"(<r a=b><c x="1"/></r>)", "-" },
        AttributeListCase { "EqualsWithoutValue", "<r><c a=/></r>", "-" },
        AttributeListCase { "EqualsWithoutValueThenMore", R"(<r><c a= x="1"/><d/></r>)", "-" },
        AttributeListCase { "NameWithoutEquals", "<r><c a/></r>", "-" },
        AttributeListCase { "NameWithoutEqualsThenMore", R"(<r><c a x="1"/><d/></r>)", "-" },
        AttributeListCase { "RepeatedName", R"(<r><c a="1" a="2"/></r>)", "-" },
        AttributeListCase { "RepeatedOnTheRoot", R"(<r x="1" x="2"/>)", "-" },
        AttributeListCase { "RepeatedOnAChild", R"(<r><c id="Taste" value="80.0" value="5.5"/></r>)", "-" },
        AttributeListCase { "RepeatedAfterAnother", R"(<r><c x="1" y="2" x="1"/></r>)", "-" },
        AttributeListCase { "RepeatedPrefixedName", R"(<r><c x:a="1" a="2" x:a="3"/></r>)", "-" },
        AttributeListCase { "RepeatedNameThenMore", R"(<r><c a="1" a="2" x="3"><d/></c><e/></r>)", "-" },
        AttributeListCase { "RepeatedNameBehindAnUnquotedValue", R"(<r><c a="1" a="2" z=u/></r>)", "-" },
        AttributeListCase { "RepeatedNameBehindAnUnquotedValueThenMore",
                            R"(<r><c id="Taste" value="80" value="5" a=b x="1"/><d/></r>)", "-" },
        AttributeListCase { "RepeatedIdBehindAnUnquotedValue", R"(<r><c id="Taste" id="X" value="80.0" z=u/></r>)", "-" },
        AttributeListCase { "RepeatedNameAmongMany", manyAttributes(true), "-" },
        AttributeListCase { "IllegalCharacter", R"(<r><c a="1" %/></r>)", "-" },
        AttributeListCase { "TextEndsInTheRootTag", R"(<r a="1")", "-" },
        AttributeListCase { "TextEndsAfterTheRootName", "<r", "-" },
        AttributeListCase { "TextEndsAfterEquals", "<r a=", "-" },
        AttributeListCase { "TextEndsInAChildTag", R"(<r><c a="1" )", "-" },
        AttributeListCase { "TextEndsInTheRootTagBeforeMoreBytes", bytesOf("<r a=\"1\"\0/><c/>"), "-" }),
    [](const testing::TestParamInfo<AttributeListCase>& info) { return std::string(info.param.name); });

// Reading only the outer element of a file (how a PropertiesFile finds out
// whether a file is one of its own before reading it whole) reads the first
// 8 KB: a settings file as the standalone writes it, with the effect's state
// and the audio set-up far beyond that, loads with every value.
TEST(XmlDocumentSettingsFile, LoadsWhole)
{
    const juce::TemporaryFile file(".settings");
    const juce::String filterState = "305.VC2!.....W4yTheRestOfABase64State";
    const juce::String audioSetup = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" bufferSize="512"/>)";
    const juce::String padding(juce::String::repeatedString("0123456789", 1000));
    ASSERT_TRUE(file.getFile().replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        "  <VALUE name=\"padding\" val=\"" + padding + "\"/>\n"
        "  <VALUE name=\"audioSetup\">\n    " + audioSetup + "\n  </VALUE>\n"
        "  <VALUE name=\"filterState\" val=\"" + filterState + "\"/>\n"
        "  <VALUE name=\"shouldMuteInput\" val='1'/>\n"
        "</PROPERTIES>\n"));

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile settings(file.getFile(), options);

    EXPECT_TRUE(settings.isValidFile());
    EXPECT_EQ(settings.getValue("padding"), padding);
    EXPECT_EQ(settings.getValue("filterState"), filterState);
    EXPECT_EQ(settings.getValue("shouldMuteInput"), "1");
    const auto device = settings.getXmlValue("audioSetup");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getStringAttribute("bufferSize"), "512");
}
} // namespace
