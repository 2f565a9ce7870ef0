#pragma once

// The wait cursor over the whole program while long work holds the window busy: calls nest,
// the first Begin sets it, the matching End takes it back, an End too many does nothing, and
// going away ends what is still open.
class TBusyCursor
{
public:
    TBusyCursor() = default;
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    void Begin();
    void End();
    bool Busy() const { return fDepth > 0; }

private:
    int fDepth = 0;
};
