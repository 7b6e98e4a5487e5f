/*
 * Implements IBStream over a byte vector with one shared cursor. read copies out from `position`
 * and stops at the end, write grows the vector and overwrites from `position`, and seek and tell
 * move and report the cursor. queryInterface hands out only IBStream and FUnknown.
 */
#include "Vst3MemoryStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

tresult PLUGIN_API Vst3MemoryStream::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, IBStream_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
    {
        *object = static_cast<IBStream*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // After a seek past the end, available is negative and the clamp makes count 0. For example,
    // with 10 bytes, position 8 and numBytes 5, count is 2 and position becomes 10.
    const auto available = static_cast<std::int64_t> (bytes.size()) - position;
    const auto count = static_cast<int32> (std::clamp<std::int64_t> (available, 0, numBytes));

    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = count;

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;

    // Writing beyond the end zero-fills the gap. For example, at position 12 on 10 bytes, writing
    // 3 resizes to 15 and leaves bytes 10 and 11 zero.
    const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);

    if (end > bytes.size())
        bytes.resize (end);

    if (numBytes > 0)
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));

    position += numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    std::int64_t target = pos;

    if (mode == kIBSeekCur)
        target += position;
    else if (mode == kIBSeekEnd)
        target += static_cast<std::int64_t> (bytes.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    // A negative target is refused and leaves the position unchanged; a target past the end is
    // allowed.
    if (target < 0)
        return kInvalidArgument;

    position = target;

    if (result != nullptr)
        *result = position;

    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultOk;
}
