#include "PeakVirtualMemory.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// ValueTree's binary form, as JUCE's VST3 wrapper stores its private part of
// a component state: the type as a terminated string, the property count
// (compressed int), each property as a terminated name and a var, the child
// count, the children. A var is its size (compressed int), a type marker and
// its data. Counts and sizes come from the data, so a hostile state can ask
// for anything.
namespace
{
constexpr std::int64_t megabyte = 1024 * 1024;

enum VarMarker : std::uint8_t
{
    boolFalse = 3,
    array = 7,
    binary = 8,
};

class Stream
{
public:
    Stream& text(const char* s)
    {
        out.writeString(s);
        return *this;
    }

    Stream& count(int n)
    {
        out.writeCompressedInt(n);
        return *this;
    }

    Stream& byte(std::uint8_t b)
    {
        out.writeByte(static_cast<char>(b));
        return *this;
    }

    juce::MemoryBlock bytes() const { return out.getMemoryBlock(); }
    juce::ValueTree read() const { return juce::ValueTree::readFromData(out.getData(), out.getDataSize()); }

private:
    juce::MemoryOutputStream out;
};

int depthOf(const juce::ValueTree& tree)
{
    int depth = 0;
    for (auto t = tree; t.isValid(); t = t.getChild(0))
        ++depth;
    return depth;
}

// Trees nested this many levels deep, the outermost one included.
juce::ValueTree readNestedTrees(int levels)
{
    Stream stream;
    for (int i = 1; i < levels; ++i)
        stream.text("a").count(0).count(1);
    stream.text("a").count(0).count(0);
    return stream.read();
}

TEST(ValueTreeStream, WrittenTreesReadBackUnchanged)
{
    juce::ValueTree tree("Root");
    tree.setProperty("Bypass", false, nullptr);
    tree.setProperty("name", "text", nullptr);
    juce::Array<juce::var> list { 1, "two", juce::Array<juce::var> { 3.5, true } };
    tree.setProperty("list", list, nullptr);
    tree.setProperty("data", juce::var(juce::MemoryBlock("bytes", 5)), nullptr);
    juce::ValueTree child("Child");
    child.setProperty("x", 1, nullptr);
    child.appendChild(juce::ValueTree("Grandchild"), nullptr);
    tree.appendChild(child, nullptr);
    tree.appendChild(juce::ValueTree("Second"), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    const auto read = juce::ValueTree::readFromData(out.getData(), out.getDataSize());

    EXPECT_TRUE(read.isEquivalentTo(tree));
}

struct HostileCountCase
{
    const char* name;
    juce::MemoryBlock (*make)();
};

std::ostream& operator<<(std::ostream& os, const HostileCountCase& c)
{
    return os << c.name;
}

class ValueTreeHostileCount : public testing::TestWithParam<HostileCountCase>
{
};

// Each count or size is far beyond the bytes that follow it. The reader used
// to reserve room for it first (13.8 GB for the child count of a VST3 state
// found by fuzzing) or to loop that many times on an exhausted stream; it
// must instead read what is there and stop.
TEST_P(ValueTreeHostileCount, ReadsWhatIsThereWithoutReservingTheCount)
{
    const juce::MemoryBlock bytes = GetParam().make();
    const std::int64_t peakBefore = peakVirtualMemoryBytes();
    ASSERT_GT(peakBefore, 0);

    const juce::ValueTree tree = juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());

    EXPECT_TRUE(tree.hasType("T"));
    EXPECT_EQ(tree.getNumChildren(), 0);
    EXPECT_LT(peakVirtualMemoryBytes() - peakBefore, 256 * megabyte);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ValueTreeHostileCount,
    testing::Values(
        HostileCountCase { "ChildCount", [] {
                              Stream s;
                              s.text("T").count(0).count(1150000000);
                              return s.bytes();
                          } },
        HostileCountCase { "ChildCountThenOneChild", [] {
                              Stream s;
                              s.text("T").count(0).count(1150000000).text("c").count(0).count(0);
                              return s.bytes();
                          } },
        HostileCountCase { "PropertyCount", [] {
                              Stream s;
                              s.text("T").count(0x7FFFFFFF);
                              return s.bytes();
                          } },
        HostileCountCase { "ArrayLength", [] {
                              Stream s;
                              s.text("T").count(1).text("p").count(6).byte(array).count(0x7FFFFFFF);
                              return s.bytes();
                          } },
        HostileCountCase { "BinarySize", [] {
                              Stream s;
                              s.text("T").count(1).text("p").count(0x7FFFFFFF).byte(binary).byte(1);
                              return s.bytes();
                          } }),
    [](const testing::TestParamInfo<HostileCountCase>& info) { return std::string(info.param.name); });

// Nesting is recursion in the reader: a stream only a few bytes per level
// deep could overflow the stack. Like the XML reader, it takes 256 levels;
// a deeper child ends the reading of its parent, as any unreadable child does.
TEST(ValueTreeStreamNesting, TakesTwoHundredFiftySixLevelsAndCutsDeeperTrees)
{
    EXPECT_EQ(depthOf(readNestedTrees(256)), 256);
    EXPECT_EQ(depthOf(readNestedTrees(257)), 256);
    EXPECT_EQ(depthOf(readNestedTrees(200000)), 256);
}

TEST(ValueTreeStreamNesting, CutsArraysNestedTooDeep)
{
    const auto readNestedArrays = [](int levels)
    {
        Stream s;
        s.text("T").count(1).text("p");
        for (int i = 0; i < levels; ++i)
            s.count(4).byte(array).count(1);
        s.count(1).byte(boolFalse).count(0);
        return s.read();
    };

    const auto arrayDepth = [](const juce::var& value)
    {
        int depth = 0;
        for (const juce::var* v = &value; v->isArray() && v->size() > 0; v = &(*v)[0])
            ++depth;
        return depth;
    };

    EXPECT_EQ(arrayDepth(readNestedArrays(200)["p"]), 200);

    const juce::ValueTree deep = readNestedArrays(200000);
    EXPECT_TRUE(deep.hasType("T"));
    EXPECT_LE(arrayDepth(deep["p"]), 256);
}
} // namespace
