// Content compressed piece by piece by the process's deflate workers into one zlib stream.

#include "core/storage/TreeFilerDeflate.h"

#include "core/storage/TreeFilerDeflateEncoder.h"
#include "core/storage/TreeFilerInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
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

// What the check inflates at a time: the inflate keeps the 32 KB before each step itself, so a
// step much larger than that costs no more and only takes more cache.
constexpr size_t CheckStep = 128 * 1024;

// A worker's inflater for the check, made on its first piece and kept (its state is some 85 KB).
struct TCheckInflater
{
    inflate_state State;
    unsigned char Out[CheckStep];
};

QString NotReadBack(const TPieceDeflater::TPiece& piece, const QString& how)
{
    return QStringLiteral("The compressed data does not read back as the content (piece %1: %2)")
        .arg(piece.Index)
        .arg(how);
}

// The first place where Made differs from Expected, both of Size bytes, or Size.
size_t FirstDifference(const unsigned char* made, const unsigned char* expected, size_t size)
{
    return static_cast<size_t>(std::mismatch(made, made + size, expected).first - made);
}

// A whole content in one call, as a load of a small file inflates it: into a block of the
// content's size, which any longer output overflows.
bool WholeReadsBack(TPieceDeflater::TPiece& piece)
{
    libdeflate_decompressor* const decompressor = TreeFilerThreadDecompressor();
    if (!decompressor)
        throw std::bad_alloc();
    const std::unique_ptr<unsigned char[]> made(new unsigned char[std::max<size_t>(piece.Size, 1)]);
    size_t used = 0;
    size_t produced = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(decompressor, piece.Output.data(), piece.Output.size(),
                                         made.get(), piece.Size, &used, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        piece.Error = NotReadBack(piece, QStringLiteral("longer than its content"));
        return false;
    }
    if (result != LIBDEFLATE_SUCCESS) {
        piece.Error = NotReadBack(piece, QStringLiteral("damaged data"));
        return false;
    }
    const size_t differs = FirstDifference(made.get(), piece.Content.get(), produced);
    if (differs < produced) {
        piece.Error = NotReadBack(piece, QStringLiteral("byte %1 differs").arg(differs));
        return false;
    }
    if (produced != piece.Size) {
        piece.Error = NotReadBack(piece, QStringLiteral("shorter than its content"));
        return false;
    }
    if (used != piece.Output.size()) {
        piece.Error = NotReadBack(piece, QStringLiteral("data after the final block"));
        return false;
    }
    return true;
}

// A piece of a larger content, inflated with its dictionary in steps, each compared with the
// content where it belongs. The piece must end where the next one can start: the last with the
// final block and no byte after it, any other on a byte boundary between blocks, not final.
bool PieceReadsBack(TPieceDeflater::TPiece& piece)
{
    thread_local const std::unique_ptr<TCheckInflater> kept =
        std::make_unique_for_overwrite<TCheckInflater>();
    inflate_state& z = kept->State;
    isal_inflate_init(&z);
    z.crc_flag = ISAL_DEFLATE;
    // The window the zlib header names: a distance past it would fail the load.
    z.hist_bits = 15;
    if (!piece.Dictionary.empty() &&
        isal_inflate_set_dict(&z, piece.Dictionary.data(),
                              static_cast<uint32_t>(piece.Dictionary.size())) != COMP_OK)
        throw std::runtime_error("The inflater takes no dictionary");
    // A piece of a megabyte never compresses to more than deflate's worst case of it.
    z.next_in = piece.Output.data();
    z.avail_in = static_cast<uint32_t>(piece.Output.size());
    const unsigned char* expected = piece.Content.get();
    size_t left = piece.Size;
    for (;;) {
        z.next_out = kept->Out;
        z.avail_out = static_cast<uint32_t>(CheckStep);
        const int rc = isal_inflate(&z);
        const size_t produced = CheckStep - z.avail_out;
        const size_t compared = std::min(produced, left);
        const size_t differs = FirstDifference(kept->Out, expected, compared);
        if (differs < compared) {
            piece.Error = NotReadBack(
                piece, QStringLiteral("byte %1 differs").arg(piece.Size - left + differs));
            return false;
        }
        if (produced > left) {
            piece.Error = NotReadBack(piece, QStringLiteral("longer than its content"));
            return false;
        }
        expected += produced;
        left -= produced;
        if (rc != ISAL_DECOMP_OK) {
            piece.Error = NotReadBack(piece, QStringLiteral("damaged data"));
            return false;
        }
        // Room left over: the input is used up or the final block is done.
        if (z.avail_out > 0)
            break;
    }
    if (left > 0) {
        piece.Error = NotReadBack(piece, QStringLiteral("shorter than its content"));
        return false;
    }
    const bool finished = z.block_state == ISAL_BLOCK_FINISH;
    // After the last block the inflate holds at most the padding bits of its last byte. Between
    // blocks it has looked for the next header and found no input: no bit of a header taken,
    // none left over, so the next piece's first block follows on the next byte.
    const bool ends =
        piece.Last
            ? finished && z.avail_in == 0 && z.read_in_length < 8
            : (z.block_state == ISAL_BLOCK_NEW_HDR || z.block_state == ISAL_BLOCK_HDR) &&
                  z.bfinal == 0 && z.avail_in == 0 && z.read_in_length == 0 && z.tmp_in_size == 0;
    if (!ends) {
        piece.Error = NotReadBack(piece, piece.Last || finished
                                             ? QStringLiteral("does not end with the final block")
                                             : QStringLiteral("does not end between blocks"));
        return false;
    }
    return true;
}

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
    if (piece.Fault && !piece.Output.empty())
        piece.Output[piece.Output.size() / 2] ^= 0xFF;
    // zlib's sum costs a tenth of the compression; libdeflate's is several times faster.
    piece.Adler = libdeflate_adler32(1, piece.Content.get(), piece.Size);
    return piece.Last && piece.Dictionary.empty() ? WholeReadsBack(piece) : PieceReadsBack(piece);
}

void TPieceDeflater::TFree::operator()(unsigned char* p) const noexcept
{
    std::free(p);
}

TPieceDeflater::TPieceDeflater(QByteArray& out, int64_t faultPiece)
    : fOut(out), fFaultPiece(faultPiece)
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
        error = fFailure.isEmpty() ? QStringLiteral("Compression failed") : fFailure;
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
    {
        // The save has failed: the rest of its content is not worth compressing.
        const std::lock_guard lock(fMutex);
        if (fFailed) {
            fSpare.push_back(std::move(buffer));
            return;
        }
    }
    auto piece = std::make_unique<TPiece>();
    piece->Owner = this;
    piece->Dictionary = fTail;
    piece->Last = last;
    piece->Index = fSubmitted++;
    piece->Fault = static_cast<int64_t>(piece->Index) == fFaultPiece;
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
            if (!fFailed)
                fFailure = piece->Error;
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
