#pragma once

#include <functional>

// The notification-area icon as the model sees it: the animation frame it shows and the
// handler it calls after every step of its animation. The user interface supplies it; the
// root state object installs itself as the handler (THourvane::SetTrayIcon).
class THourvaneTrayIcon
{
public:
    virtual ~THourvaneTrayIcon() = default;

    // The frame the icon shows now, 0 to 3.
    virtual int IconIndex() const = 0;

    std::function<void(THourvaneTrayIcon* sender)> OnAnimate;
};
