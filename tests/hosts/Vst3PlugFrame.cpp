/*
 * Host-side editor frame: size requests go straight back to the view, and any other interface
 * query falls through to the run loop.
 */
#include "Vst3PlugFrame.h"

using namespace Steinberg;

namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugView)
}

tresult PLUGIN_API Vst3PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // The requested size is applied unchanged, and the view's own result is returned.
    return view->onSize (newSize);
}

tresult PLUGIN_API Vst3PlugFrame::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    // This lets a plug-in obtain the IRunLoop by querying its frame.
    return runLoop.queryInterface (iid, object);
}
