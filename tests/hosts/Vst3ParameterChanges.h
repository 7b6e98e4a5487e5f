#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <utility>
#include <vector>

// The parameter changes a VST3 host hands to the processor with one block
// (ProcessData::inputParameterChanges): one queue per changed parameter, each
// holding (sample offset, normalised value) points in the order added. Lives
// on the test's stack, so reference counting is only pretended. Change it only
// between process() calls: the plug-in holds pointers to the queues while it
// reads them.
class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    // The points of one parameter within the block.
    class Queue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit Queue (Steinberg::Vst::ParamID parameterId) : id (parameterId) {}
        virtual ~Queue() = default;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override;
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;

        Steinberg::Vst::ParamID id;
        std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points; // (offset in samples, value 0 to 1)
    };

    virtual ~Vst3ParameterChanges() = default;

    // Appends one point to the parameter's queue, creating the queue if the
    // parameter has none yet.
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

    // Empties the list for the next block: no parameter changes.
    void clear() { queues.clear(); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    std::vector<Queue> queues;
};
