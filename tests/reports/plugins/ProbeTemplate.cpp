// A layout plug-in whose calls run the hooks a test installed through ProbeInstall.
#include "ProbeTemplate.h"

// Exports share one set of hooks, read at each call, so a replacement takes effect from the next
// call on.
#define HV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
TProbeHooks Hooks;
}

HV_EXPORT void ProbeInstall(const TProbeHooks* hooks)
{
    // Copies the struct, so the caller's may go away afterwards; null clears every hook.
    Hooks = hooks ? *hooks : TProbeHooks();
}

HV_EXPORT void InitializeTemplate(const char16_t* data)
{
    if (Hooks.Initialize)
        Hooks.Initialize(data);
}

HV_EXPORT uint8_t RenderPage(int32_t pageIndex, const THVRect* printRect, const THVRect* pageRect,
                             double scale, THVDrawCallback callback)
{
    return Hooks.Render ? Hooks.Render(pageIndex, printRect, pageRect, scale, callback) : 0;
}

HV_EXPORT void FinalizeTemplate(void)
{
    if (Hooks.Finalize)
        Hooks.Finalize();
}

HV_EXPORT void TemplateGetInfo(int32_t index, char16_t* buffer, int32_t capacity)
{
    // Without a hook the buffer stays unwritten, not even terminated, so its earlier content
    // remains.
    if (Hooks.Info)
        Hooks.Info(index, buffer, capacity);
}
