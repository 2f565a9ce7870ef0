// Content compressed piece by piece by the process's deflate workers into one zlib stream.

#include "core/storage/TreeFilerDeflate.h"

#include "core/storage/TreeFilerDeflateEncoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace {

constexpr size_t Window = 32 * 1024;
constexpr unsigned MaxWorkers = 8;

std::atomic<unsigned> WorkersThatCompressed{0};

// The CPUs the process may run on (taskset, cgroups, a laptop's power settings), not the
// machine's: workers beyond them only take turns on the same cores.
unsigned AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The process's deflate workers: started on the first save that needs them and kept for the
// life of the process (never destroyed: a worker may still be waiting when the process ends).
class TDeflateWorkers
{
public:
    static TDeflateWorkers& Get()
    {
        static const bool made = [] {
            Instance.store(new TDeflateWorkers);
            // A child made by fork has none of the parent's threads: it starts its own.
            pthread_atfork(nullptr, nullptr, [] { Instance.store(new TDeflateWorkers); });
            return true;
        }();
        (void)made;
        return *Instance.load();
    }

    // As many workers as wanted, or as many as could be started. Throws when none runs.
    unsigned Start()
    {
        const std::lock_guard lock(fMutex);
        const unsigned wanted = DeflateWorkerCount();
        while (fStarted < wanted) {
            // A process out of threads compresses with the workers it got; without any, the
            // save fails as any other that runs out of resources.
            try {
                std::thread([this] { Work(); }).detach();
            } catch (const std::system_error&) {
                if (fStarted == 0)
                    throw;
                break;
            }
            ++fStarted;
        }
        return fStarted;
    }

    void Submit(TPieceDeflater::TPiece* piece)
    {
        {
            const std::lock_guard lock(fMutex);
            fTodo.push_back(piece);
        }
        fWake.notify_one();
    }

private:
    void Work() noexcept
    {
        bool counted = false;
        for (;;) {
            TPieceDeflater::TPiece* piece = nullptr;
            {
                std::unique_lock lock(fMutex);
                fWake.wait(lock, [this] { return !fTodo.empty(); });
                piece = fTodo.front();
                fTodo.pop_front();
            }
            if (!counted) {
                WorkersThatCompressed.fetch_add(1, std::memory_order_relaxed);
                counted = true;
            }
            bool ok = false;
            try {
                ok = DeflatePiece(*piece);
            } catch (...) {
                ok = false;
            }
            piece->Owner->PieceDone(*piece, ok);
        }
    }

    static inline std::atomic<TDeflateWorkers*> Instance{nullptr};

    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<TPieceDeflater::TPiece*> fTodo;
    unsigned fStarted = 0;
};

} // namespace

unsigned DeflateWorkerCount()
{
    return std::clamp(AllowedCpus(), 1u, MaxWorkers);
}

unsigned DeflateThreadsUsed()
{
    return WorkersThatCompressed.load(std::memory_order_relaxed);
}

bool DeflatePiece(TPieceDeflater::TPiece& piece)
{
    // Its table and token buffer are made once per thread: a small save sets nothing up.
    thread_local TContentDeflater encoder;
    piece.Output.clear();
    encoder.Compress(piece.Dictionary.data(), piece.Dictionary.size(), piece.Content.get(),
                     piece.Size, piece.Last, piece.Output);
    // zlib's sum costs a tenth of the compression; libdeflate's is several times faster.
    piece.Adler = libdeflate_adler32(1, piece.Content.get(), piece.Size);
    return true;
}

void TPieceDeflater::TFree::operator()(unsigned char* p) const noexcept
{
    std::free(p);
}

TPieceDeflater::TPieceDeflater(QByteArray& out) : fOut(out)
{
    const unsigned workers = TDeflateWorkers::Get().Start();
    fOut.append(reinterpret_cast<const char*>(TreeFilerZlibHeader), sizeof(TreeFilerZlibHeader));
    fMaxInFlight = 2 * workers + 2;
}

TPieceDeflater::~TPieceDeflater()
{
    // The workers hold pointers to this one's pieces until they are done.
    std::unique_lock lock(fMutex);
    fFinished.wait(lock, [this] { return fWithWorkers == 0; });
}

TPieceDeflater::TBuffer TPieceDeflater::NewBuffer()
{
    {
        const std::lock_guard lock(fMutex);
        if (!fSpare.empty()) {
            TBuffer buffer = std::move(fSpare.back());
            fSpare.pop_back();
            return buffer;
        }
    }
    auto* memory = static_cast<unsigned char*>(std::malloc(PieceBytes));
    if (!memory)
        throw std::bad_alloc();
    return TBuffer(memory);
}

void TPieceDeflater::Add(TBuffer buffer, size_t size)
{
    Submit(std::move(buffer), size, false);
}

bool TPieceDeflater::Finish(TBuffer buffer, size_t size, QString& error)
{
    Submit(std::move(buffer), size, true);
    std::unique_lock lock(fMutex);
    while (!fInOrder.empty())
        Collect(lock, true);
    if (fFailed) {
        error = QStringLiteral("Compression failed");
        return false;
    }
    const unsigned char check[4] = {
        static_cast<unsigned char>(fAdler >> 24), static_cast<unsigned char>(fAdler >> 16),
        static_cast<unsigned char>(fAdler >> 8), static_cast<unsigned char>(fAdler)};
    fOut.append(reinterpret_cast<const char*>(check), 4);
    return true;
}

void TPieceDeflater::Submit(TBuffer buffer, size_t size, bool last)
{
    auto piece = std::make_unique<TPiece>();
    piece->Owner = this;
    piece->Dictionary = fTail;
    piece->Last = last;
    if (!last) {
        // The window of the next piece: the end of this one, with the end of the one before
        // when this one is shorter than a window.
        const unsigned char* data = buffer.get();
        if (size >= Window) {
            fTail.assign(data + size - Window, data + size);
        } else {
            fTail.insert(fTail.end(), data, data + size);
            if (fTail.size() > Window)
                fTail.erase(fTail.begin(), fTail.end() - static_cast<ptrdiff_t>(Window));
        }
    }
    piece->Content = std::move(buffer);
    piece->Size = size;
    TPiece* const handed = piece.get();
    std::unique_lock lock(fMutex);
    fInOrder.push_back(std::move(piece));
    ++fWithWorkers;
    lock.unlock();
    try {
        TDeflateWorkers::Get().Submit(handed);
    } catch (...) {
        lock.lock();
        handed->Done = true;
        handed->Failed = true;
        --fWithWorkers;
        throw;
    }
    lock.lock();
    Collect(lock, false);
    while (fInOrder.size() > fMaxInFlight)
        Collect(lock, true);
}

void TPieceDeflater::PieceDone(TPiece& piece, bool ok) noexcept
{
    // Notified under the lock: once it is released, the owner may be gone.
    const std::lock_guard lock(fMutex);
    piece.Failed = !ok;
    piece.Done = true;
    try {
        fSpare.push_back(std::move(piece.Content));
    } catch (...) {
        piece.Content.reset();
    }
    --fWithWorkers;
    fFinished.notify_all();
}

void TPieceDeflater::Collect(std::unique_lock<std::mutex>& lock, bool wait)
{
    if (wait)
        fFinished.wait(lock, [this] { return fInOrder.front()->Done; });
    while (!fInOrder.empty() && fInOrder.front()->Done) {
        std::unique_ptr<TPiece> piece = std::move(fInOrder.front());
        fInOrder.pop_front();
        if (piece->Failed) {
            fFailed = true;
            continue;
        }
        if (!fFailed) {
            fOut.append(reinterpret_cast<const char*>(piece->Output.data()),
                        static_cast<qsizetype>(piece->Output.size()));
            fAdler = adler32_combine(fAdler, piece->Adler, static_cast<z_off_t>(piece->Size));
        }
    }
}
