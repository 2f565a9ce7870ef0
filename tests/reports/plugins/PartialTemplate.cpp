// A layout plug-in that lacks one export (chosen when built): one page, nothing drawn.
#include "templates/HourvaneTemplateABI.h"

#define HV_EXPORT extern "C" __attribute__((visibility("default")))

HV_EXPORT void InitializeTemplate(const char16_t*)
{
}

#ifndef HV_WITHOUT_RENDER
HV_EXPORT uint8_t RenderPage(int32_t, const THVRect*, const THVRect*, double, THVDrawCallback)
{
    return 0;
}
#endif

HV_EXPORT void FinalizeTemplate(void)
{
}

#ifndef HV_WITHOUT_INFO
HV_EXPORT void TemplateGetInfo(int32_t, char16_t* buffer, int32_t capacity)
{
    if (buffer && capacity > 1) {
        buffer[0] = u'x';
        buffer[1] = 0;
    }
}
#endif
