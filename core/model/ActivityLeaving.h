#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class THourvaneActivity;

// The root's observers of leaving activities, each under its own number.
struct TActivityLeavingObservers
{
    std::vector<std::pair<int, std::function<void(const THourvaneActivity*)>>> Items;
    int Last = 0;
};

// One observer of leaving activities: it ends with the subscription, or with the root when
// the root goes first. Whichever of the two outlives the other, nothing is left behind.
class TActivityLeavingSubscription
{
public:
    TActivityLeavingSubscription() = default;
    ~TActivityLeavingSubscription() { Reset(); }
    TActivityLeavingSubscription(TActivityLeavingSubscription&& other) noexcept
        : fObservers(std::move(other.fObservers)), fHandle(std::exchange(other.fHandle, 0))
    {
    }
    TActivityLeavingSubscription& operator=(TActivityLeavingSubscription&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fObservers = std::move(other.fObservers);
            fHandle = std::exchange(other.fHandle, 0);
        }
        return *this;
    }
    TActivityLeavingSubscription(const TActivityLeavingSubscription&) = delete;
    TActivityLeavingSubscription& operator=(const TActivityLeavingSubscription&) = delete;

    // Ends the observer now; nothing when the root already went.
    void Reset() noexcept
    {
        if (const std::shared_ptr<TActivityLeavingObservers> observers = fObservers.lock())
            std::erase_if(observers->Items,
                          [handle = fHandle](const auto& entry) { return entry.first == handle; });
        fObservers.reset();
        fHandle = 0;
    }

private:
    friend class THourvane;
    TActivityLeavingSubscription(std::weak_ptr<TActivityLeavingObservers> observers, int handle)
        : fObservers(std::move(observers)), fHandle(handle)
    {
    }

    std::weak_ptr<TActivityLeavingObservers> fObservers;
    int fHandle = 0;
};
