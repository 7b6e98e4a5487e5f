#pragma once

#include "StereoToneBuffers.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

// What a host hands to process() for one block of the tones: their stereo
// input and output buffers as one bus each, single precision, realtime. Holds
// pointers to its own members, so it stays where it was made.
struct Vst3StereoProcessData
{
    explicit Vst3StereoProcessData (StereoToneBuffers& tones)
    {
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = tones.inPointers.data();
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = tones.outPointers.data();

        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = tones.blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
    }

    Vst3StereoProcessData (const Vst3StereoProcessData&) = delete;
    Vst3StereoProcessData& operator= (const Vst3StereoProcessData&) = delete;

    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
    Steinberg::Vst::ProcessData data {};
};
