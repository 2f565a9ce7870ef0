#pragma once

#include "templates/HourvaneTemplateABI.h"

// What the probe plug-in does on each call: whatever the test installed.
struct TProbeHooks
{
    void (*Initialize)(const char16_t* data) = nullptr;
    uint8_t (*Render)(int32_t pageIndex, const THVRect* printRect, const THVRect* pageRect,
                      double scale, THVDrawCallback callback) = nullptr;
    void (*Finalize)() = nullptr;
    void (*Info)(int32_t index, char16_t* buffer, int32_t capacity) = nullptr;
};

extern "C" {
typedef void (*TProbeInstall)(const TProbeHooks* hooks);
}
