// Content compressed piece by piece on worker threads into one zlib stream.

#include "core/storage/TreeFilerDeflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <zlib.h>

namespace {

constexpr size_t Window = 32 * 1024;

// The header of the default level with a 32 KB window: 78 9C, as zlib writes it.
constexpr unsigned char ZlibHeader[2] = {0x78, 0x9C};

unsigned Workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 8u);
}

} // namespace

void TPieceDeflater::TFree::operator()(unsigned char* p) const noexcept
{
    std::free(p);
}

TPieceDeflater::TPieceDeflater(QByteArray& out) : fOut(out)
{
    fOut.append(reinterpret_cast<const char*>(ZlibHeader), sizeof(ZlibHeader));
    const unsigned workers = Workers();
    fWorkers.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        // A process out of threads compresses with the workers it got; without any, the
        // save fails as any other that runs out of resources.
        try {
            fWorkers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (fWorkers.empty())
                throw;
            break;
        }
    }
    fMaxInFlight = 2 * fWorkers.size() + 2;
}

TPieceDeflater::~TPieceDeflater()
{
    {
        const std::lock_guard lock(fMutex);
        fStop = true;
    }
    fWake.notify_all();
    for (std::thread& worker : fWorkers)
        worker.join();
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
    std::unique_lock lock(fMutex);
    fTodo.push_back(piece.get());
    fInOrder.push_back(std::move(piece));
    lock.unlock();
    fWake.notify_one();
    lock.lock();
    Collect(lock, false);
    while (fInOrder.size() > fMaxInFlight)
        Collect(lock, true);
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

bool TPieceDeflater::Compress(void* stream, TPiece& piece)
{
    auto& z = *static_cast<z_stream*>(stream);
    if (deflateReset(&z) != Z_OK)
        return false;
    if (!piece.Dictionary.empty() &&
        deflateSetDictionary(&z, piece.Dictionary.data(),
                             static_cast<uInt>(piece.Dictionary.size())) != Z_OK)
        return false;
    // A sync flush adds an empty stored block of five bytes after the bound's worth.
    piece.Output.resize(deflateBound(&z, static_cast<uLong>(piece.Size)) + 16);
    z.next_in = piece.Content.get();
    z.avail_in = static_cast<uInt>(piece.Size);
    z.next_out = piece.Output.data();
    z.avail_out = static_cast<uInt>(piece.Output.size());
    const int flush = piece.Last ? Z_FINISH : Z_SYNC_FLUSH;
    const int rc = deflate(&z, flush);
    if (piece.Last ? rc != Z_STREAM_END : (rc != Z_OK || z.avail_in != 0 || z.avail_out == 0))
        return false;
    piece.Output.resize(piece.Output.size() - z.avail_out);
    piece.Adler = adler32(1, piece.Content.get(), static_cast<uInt>(piece.Size));
    return true;
}

void TPieceDeflater::Work() noexcept
{
    z_stream z{};
    // Raw deflate: the header and the check are written once for the whole stream.
    const bool started = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                                      Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        TPiece* piece = nullptr;
        {
            std::unique_lock lock(fMutex);
            fWake.wait(lock, [this] { return fStop || !fTodo.empty(); });
            if (fTodo.empty())
                break;
            piece = fTodo.front();
            fTodo.pop_front();
        }
        bool ok = false;
        try {
            ok = started && Compress(&z, *piece);
        } catch (...) {
            ok = false;
        }
        {
            const std::lock_guard lock(fMutex);
            piece->Failed = !ok;
            piece->Done = true;
            try {
                fSpare.push_back(std::move(piece->Content));
            } catch (...) {
                piece->Content.reset();
            }
        }
        fFinished.notify_all();
    }
    if (started)
        deflateEnd(&z);
}
