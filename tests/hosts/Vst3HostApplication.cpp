/*
 * Answers queries for IHostApplication and FUnknown with itself and refuses every other interface.
 * It gives the plug-in a fixed name and creates no objects for it.
 */
#include "Vst3HostApplication.h"

using namespace Steinberg;

tresult PLUGIN_API Vst3HostApplication::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid) || FUnknownPrivate::iidEqual (iid, FUnknown_iid))
    {
        *object = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3HostApplication::getName (Vst::String128 name)
{
    const char* text = "TilvarOspen host test";
    int i = 0;

    // Each ASCII character becomes one UTF-16 unit, and the short name fits well inside String128.
    for (; text[i] != 0; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);

    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API Vst3HostApplication::createInstance (TUID, TUID, void** object)
{
    *object = nullptr;
    return kResultFalse;
}
