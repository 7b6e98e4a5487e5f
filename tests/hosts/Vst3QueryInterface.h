#pragma once

#include <pluginterfaces/base/funknown.h>

// Another interface of a VST3 object, as an owning pointer; null when the
// object is null or does not implement it.
template <typename Interface>
Steinberg::IPtr<Interface> queryAs (Steinberg::FUnknown* object)
{
    Interface* result = nullptr;

    if (object != nullptr && object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != Steinberg::kResultOk)
        result = nullptr;

    return Steinberg::owned (result);
}
