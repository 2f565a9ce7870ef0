#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The zlib header of every binary save: deflate with a 32 KB window, marked as a fast level.
// The deflate data is TContentDeflater's. Measured on the content of 100,000 activities
// (88.6 MB, CPU ms for MB out): zlib at levels 1, 5 and 6 265-320/6.38, 450-510/4.61 and
// 695/4.22; libdeflate 1 and 4 188/6.13 and 366/4.70; ISA-L's igzip at its levels 1 to 3
// 66-173 ms for 6.16-6.31 MB, a third larger; TContentDeflater 88-107/4.67.
constexpr unsigned char TreeFilerZlibHeader[2] = {0x78, 0x5E};

// One zlib stream (header, deflate data with a 32 KB window, Adler-32 check) made from
// content handed over in pieces, the pieces compressed side by side by the process's deflate
// workers. Each piece is primed with the 32 KB of content before it and ends on a byte
// boundary with an empty stored block (a sync flush), the last one with the final block, so
// the pieces' output laid end to end is a single deflate stream: any inflater reads it as a
// whole, and it is hardly larger than the same content compressed in one go. Memory stays
// bounded: a few pieces are in flight, and a piece's buffer is reused once compressed. The
// workers are started once per process, as many as the CPUs the process may run on (at most
// 8), and serve every save: a save sets up no thread and no compressor of its own. Each worker
// inflates the piece it made back with a stock inflater and compares it with the content before
// the piece counts as done (DeflatePiece), so a save never stands on the encoder alone.
class TPieceDeflater
{
public:
    // Content buffers handed out and taken back hold this much.
    static constexpr size_t PieceBytes = size_t(1) << 20;

    // FaultPiece, a test's: the piece of that number gets a byte of its compressed data changed
    // before its check (TPiece::Fault); none when negative.
    explicit TPieceDeflater(QByteArray& out, int64_t faultPiece = -1);
    // Waits for its pieces still with the workers.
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
    // the reason, when a piece could not be compressed or did not read back as its content;
    // once one has failed, later pieces are not compressed.
    bool Finish(TBuffer buffer, size_t size, QString& error);

    struct TPiece
    {
        TPieceDeflater* Owner = nullptr;
        TBuffer Content;
        size_t Size = 0;
        std::vector<unsigned char> Dictionary;
        bool Last = false;
        // Its place in the content, counted from 0, for the reason of a failure.
        size_t Index = 0;
        // A test's planted fault: a byte of the output changed before the check.
        bool Fault = false;
        std::vector<unsigned char> Output;
        unsigned long Adler = 1;
        bool Done = false;
        bool Failed = false;
        // Why it failed, when it did (empty: it could not be compressed at all).
        QString Error;
    };
    // A worker has compressed the piece (ok) or failed to.
    void PieceDone(TPiece& piece, bool ok) noexcept;

private:
    void Submit(TBuffer buffer, size_t size, bool last);
    // Appends the finished pieces at the front; with wait, first until the front one is done.
    void Collect(std::unique_lock<std::mutex>& lock, bool wait);

    QByteArray& fOut;
    std::vector<unsigned char> fTail; // the last 32 KB of content handed over
    std::mutex fMutex;
    std::condition_variable fFinished; // a piece is done
    std::deque<std::unique_ptr<TPiece>> fInOrder;
    std::vector<TBuffer> fSpare;
    size_t fMaxInFlight = 0;
    size_t fWithWorkers = 0; // pieces handed to the workers and not yet done
    size_t fSubmitted = 0;
    int64_t fFaultPiece = -1;
    unsigned long fAdler = 1;
    bool fFailed = false;
    QString fFailure; // the first failed piece's reason
};

// Compresses one piece (raw deflate, primed and flushed as above) with the calling thread's
// own encoder, made on its first call and kept for later ones, then inflates the output back
// and compares it with the content: a whole content (no dictionary, the last piece) in one
// libdeflate call, as a load of a small file reads it; any other piece through ISA-L's raw
// inflate primed with the piece's dictionary, in small steps compared as they come, so the
// check holds no copy of the piece. False, the reason in the piece's Error, when the output
// does not give back exactly the content or does not end where the piece must end.
bool DeflatePiece(TPieceDeflater::TPiece& piece);

// The deflate workers the process starts: the CPUs its affinity allows now, at most 8.
unsigned DeflateWorkerCount();

// How many different threads of this process have compressed a piece so far.
unsigned DeflateThreadsUsed();
