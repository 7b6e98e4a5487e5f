#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <cstdint>
#include <vector>

// The byte stream a VST3 host hands to getState/setState: a growable block of
// memory with a read/write position. Lives on the test's stack, so reference
// counting is only pretended.
class Vst3MemoryStream : public Steinberg::IBStream
{
public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream (std::vector<std::uint8_t> initialBytes) : bytes (std::move (initialBytes)) {}
    virtual ~Vst3MemoryStream() = default;

    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
};
