#pragma once

#include "TilvarOspenProcessor.h"

// "Taste" set to a raw value (0 to 100) the way a host or the editor's knob
// sets it: through the parameter, notifying its listeners.
inline void setTaste(TilvarOspenProcessor& processor, float raw)
{
    auto* parameter = processor.parameterState.getParameter(TilvarOspenProcessor::tasteParameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(raw));
}

// The raw "Taste" value that processBlock and the editor's timer read.
inline float rawTaste(const TilvarOspenProcessor& processor)
{
    return processor.parameterState.getRawParameterValue(TilvarOspenProcessor::tasteParameterId)->load();
}
