// JUCE's string pool, behind every Identifier (element, attribute and property
// names of the XML reader and of value trees). It compared decoded characters,
// and JUCE decodes text that is not well-formed UTF-8 leniently: a stray
// continuation byte reads as an ASCII character (AE as '.'), an overlong form
// as the character it encodes (C1 81 as 'A'). So the pool took such a name for
// the well-formed one and handed out whichever came first: a name pooled from
// a VST3 state's private part (a binary value tree, which no UTF-8 check sees)
// turned a later state's '.' into AE, and that save no longer read back.
// The pool now tells names apart by their bytes
// (juce-string-pool-compares-bytes.patch).

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
struct LookAlikeNames
{
    const char* name;
    const char* malformed; // decodes to the same characters as wellFormed
    const char* wellFormed;
};

// The three ways a name reaches the pool: a C string, a String, a range of
// text (the XML reader's names).
enum class PoolCall { cString, string, range };

juce::String pooled (juce::StringPool& pool, PoolCall call, const char* bytes)
{
    switch (call)
    {
        case PoolCall::cString: return pool.getPooledString (bytes);
        case PoolCall::string:  return pool.getPooledString (juce::String (juce::CharPointer_UTF8 (bytes)));
        case PoolCall::range:
        {
            const juce::CharPointer_UTF8 start (bytes);
            return pool.getPooledString (start, juce::CharPointer_UTF8 (bytes + std::char_traits<char>::length (bytes)));
        }
    }

    return {};
}

std::string lookAlikeTestName (const ::testing::TestParamInfo<std::tuple<LookAlikeNames, PoolCall>>& info)
{
    const char* const calls[] = { "CString", "String", "Range" };
    return std::string (std::get<0> (info.param).name) + calls[static_cast<int> (std::get<1> (info.param))];
}

class StringPoolLookAlikes : public ::testing::TestWithParam<std::tuple<LookAlikeNames, PoolCall>> {};

TEST_P (StringPoolLookAlikes, KeepsEachNameAsItsBytes)
{
    const auto& names = std::get<0> (GetParam());
    const auto call = std::get<1> (GetParam());

    for (const bool malformedFirst : { true, false })
    {
        SCOPED_TRACE (malformedFirst ? "malformed pooled first" : "well-formed pooled first");
        juce::StringPool pool;
        const auto* first = malformedFirst ? names.malformed : names.wellFormed;
        const auto* second = malformedFirst ? names.wellFormed : names.malformed;

        const auto pooledFirst = pooled (pool, call, first);
        const auto pooledSecond = pooled (pool, call, second);

        EXPECT_EQ (std::string (pooledFirst.toRawUTF8()), first);
        EXPECT_EQ (std::string (pooledSecond.toRawUTF8()), second);
        EXPECT_EQ (std::string (pooled (pool, call, first).toRawUTF8()), first);
        EXPECT_EQ (pooled (pool, call, second).getCharPointer(), pooledSecond.getCharPointer()) << "pooled twice";
    }
}

INSTANTIATE_TEST_SUITE_P (Names, StringPoolLookAlikes,
    ::testing::Combine (::testing::Values (LookAlikeNames { "StrayContinuationByteAsDot", "\xae", "." },
                                           LookAlikeNames { "StrayContinuationByteAsDigit", "x\xb0", "x0" },
                                           LookAlikeNames { "OverlongLetter", "P\xc1\x81RAM", "PARAM" }),
                        ::testing::Values (PoolCall::cString, PoolCall::string, PoolCall::range)),
    lookAlikeTestName);

// Well-formed names keep one pooled copy each, in the character order the pool
// always had, whatever the order they arrive in.
TEST (StringPool, PoolsWellFormedNamesOnceEach)
{
    juce::StringPool pool;
    const char* const names[] = { "value", "PARAM", "id", "Parameters", "\xc3\xa9t\xc3\xa9", "Taste", "a.b", "\xe2\x82\xac" };

    for (const auto* name : names)
        pool.getPooledString (name);

    for (const auto* name : names)
    {
        const auto again = pool.getPooledString (juce::String (juce::CharPointer_UTF8 (name)));
        EXPECT_EQ (again.getCharPointer(), pool.getPooledString (name).getCharPointer()) << name;
        EXPECT_EQ (std::string (again.toRawUTF8()), name);
    }
}
} // namespace
