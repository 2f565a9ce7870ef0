#pragma once

#include <functional>

class TImageList;

// The notification-area icon as the model sees it: a list of animation frames and the frame
// that shows. The user interface supplies it and hands it to the root (THourvane::SetTrayIcon),
// which installs itself as the animation handler to mirror each frame into the tray popup.
class THourvaneTrayIcon
{
public:
    virtual ~THourvaneTrayIcon() = default;

    // The frames the icon steps through; null before any were built.
    virtual const TImageList* IconList() const = 0;
    // The frame showing now.
    virtual int IconIndex() const = 0;

    // Called by the icon once per animation frame, after the new frame shows.
    std::function<void(THourvaneTrayIcon* sender)> OnAnimate;
};
