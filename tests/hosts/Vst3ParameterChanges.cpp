/*
 * Builds the parameter change list a host hands to the processor for one block. Each parameter ID
 * gets one Queue of (sample offset, value) points. add() and addParameterData() look the queue up
 * by ID, or append a new one, before the point is appended. Both classes answer interface queries
 * through one shared helper that hands out the object itself.
 */
#include "Vst3ParameterChanges.h"

using namespace Steinberg;

namespace
{
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** object)
{
    // Only the requested interface or FUnknown is answered with the object itself. Any other ID
    // sets the out pointer to null and returns kNoInterface.
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API Vst3ParameterChanges::Queue::queryInterface (const TUID iid, void** object)
{
    return answerQuery<Vst::IParamValueQueue> (this, iid, object);
}

int32 PLUGIN_API Vst3ParameterChanges::Queue::getPointCount()
{
    return static_cast<int32> (points.size());
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // An out-of-range index returns kInvalidArgument and leaves both outputs untouched.
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;

    sampleOffset = points[static_cast<size_t> (index)].first;
    value = points[static_cast<size_t> (index)].second;
    return kResultTrue;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // The new point's index is the count before appending. Points are neither sorted nor merged,
    // so adding offsets 64 and then 0 keeps them in that order at indices 0 and 1.
    index = getPointCount();
    points.emplace_back (sampleOffset, value);
    return kResultTrue;
}

void Vst3ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 queueIndex = 0;
    int32 pointIndex = 0;
    // An ID that already has a queue reuses it, so two adds for one ID give one queue holding two
    // points. Both indices are discarded.
    addParameterData (id, queueIndex)->addPoint (sampleOffset, value, pointIndex);
}

tresult PLUGIN_API Vst3ParameterChanges::queryInterface (const TUID iid, void** object)
{
    return answerQuery<Vst::IParameterChanges> (this, iid, object);
}

int32 PLUGIN_API Vst3ParameterChanges::getParameterCount()
{
    return static_cast<int32> (queues.size());
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    return &queues[static_cast<size_t> (index)];
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Linear search by ID, so each ID appears in at most one queue.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id)
        {
            index = static_cast<int32> (i);
            return &queues[i];
        }

    // A new queue goes at the end: with two queues present, it gets index 2.
    index = getParameterCount();
    return &queues.emplace_back (id);
}
