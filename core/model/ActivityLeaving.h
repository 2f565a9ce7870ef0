#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class THourvaneActivity;

// The root's observers of leaving activities, each under its own number. While they are being
// told (Walking), an observer ended is only marked (its number 0) and one added waits in Added:
// the list walked, and the observer running, stay as they are until the walk is over.
struct TActivityLeavingObservers
{
    using TItem = std::pair<int, std::function<void(const THourvaneActivity*)>>;
    std::vector<TItem> Items;
    std::vector<TItem> Added;
    int Last = 0;
    int Walking = 0;

    // After a walk: the marked ones go, the added ones join.
    void Settle()
    {
        if (Walking > 0)
            return;
        std::erase_if(Items, [](const TItem& entry) { return entry.first == 0; });
        for (TItem& entry : Added)
            Items.push_back(std::move(entry));
        Added.clear();
    }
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
        if (const std::shared_ptr<TActivityLeavingObservers> observers = fObservers.lock()) {
            std::erase_if(observers->Added,
                          [handle = fHandle](const auto& entry) { return entry.first == handle; });
            for (auto& entry : observers->Items)
                if (entry.first == fHandle)
                    entry.first = 0;
            observers->Settle();
        }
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
