#pragma once

#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace hvtest {

// A source that cannot seek, as a pipe: the loads stream whatever the size. With Step, it
// hands out at most that many bytes per read, so every token meets the end of the reader's
// window somewhere.
class TPipeSource final : public QIODevice
{
public:
    explicit TPipeSource(QByteArray data, qint64 step = std::numeric_limits<qint64>::max())
        : fData(std::move(data)), fStep(step)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, fStep, fData.size() - fPos});
        std::memcpy(data, fData.constData() + fPos, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray fData;
    qint64 fStep;
    qint64 fPos = 0;
};

} // namespace hvtest
