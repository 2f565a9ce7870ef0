#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One zlib stream (header, deflate data at the default level with a 32 KB window, Adler-32
// check) made from content handed over in pieces, the pieces compressed side by side on
// worker threads. Each piece is primed with the 32 KB of content before it and ends on a byte
// boundary with an empty stored block (a sync flush), the last one with the final block, so
// the pieces' output laid end to end is a single deflate stream: any inflater reads it as a
// whole, and it is hardly larger than the same content compressed in one go. Memory stays
// bounded: a few pieces are in flight, and a piece's buffer is reused once compressed.
class TPieceDeflater
{
public:
    // Content buffers handed out and taken back hold this much.
    static constexpr size_t PieceBytes = size_t(1) << 20;

    explicit TPieceDeflater(QByteArray& out);
    ~TPieceDeflater();
    TPieceDeflater(const TPieceDeflater&) = delete;
    TPieceDeflater& operator=(const TPieceDeflater&) = delete;

    struct TFree
    {
        void operator()(unsigned char* p) const noexcept;
    };
    using TBuffer = std::unique_ptr<unsigned char, TFree>;

    // A buffer of PieceBytes to fill, reused when one is free.
    TBuffer NewBuffer();
    // The next piece of content, size bytes at the start of buffer. Appends to the output
    // every piece finished so far in order; waits while too many are in flight.
    void Add(TBuffer buffer, size_t size);
    // The last piece (possibly empty): waits for all, appends them and the check. False, with
    // the reason, when a piece could not be compressed.
    bool Finish(TBuffer buffer, size_t size, QString& error);

private:
    struct TPiece
    {
        TBuffer Content;
        size_t Size = 0;
        std::vector<unsigned char> Dictionary;
        bool Last = false;
        std::vector<unsigned char> Output;
        unsigned long Adler = 1;
        bool Done = false;
        bool Failed = false;
    };

    void Submit(TBuffer buffer, size_t size, bool last);
    void Work() noexcept;
    static bool Compress(void* stream, TPiece& piece);
    // Appends the finished pieces at the front; with wait, first until the front one is done.
    void Collect(std::unique_lock<std::mutex>& lock, bool wait);

    QByteArray& fOut;
    std::vector<unsigned char> fTail; // the last 32 KB of content handed over
    std::mutex fMutex;
    std::condition_variable fWake;     // workers: a piece to compress, or stop
    std::condition_variable fFinished; // the producer: a piece is done
    std::deque<std::unique_ptr<TPiece>> fInOrder;
    std::deque<TPiece*> fTodo;
    std::vector<TBuffer> fSpare;
    std::vector<std::thread> fWorkers;
    size_t fMaxInFlight = 0;
    unsigned long fAdler = 1;
    bool fFailed = false;
    bool fStop = false;
};
