// The binary tree reader on arbitrary bytes. An input that starts like a zlib stream (0x78) is
// a file as it is; any other input is taken as decompressed content and compressed first, so
// that the record reader itself sees the fuzzer's bytes and not only zlib's checks.
//
// Checked: no crash, a failed load leaves the target exactly as it was, a successful one gives
// a tree that saves and loads again to the same bytes.

#include "core/storage/TreeFiler.h"

#include <QByteArray>
#include <cstdlib>
#include <zlib.h>

namespace {

QByteArray Compress(const uint8_t* data, size_t size)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    QByteArray out(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, data, static_cast<uLong>(size),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        std::abort();
    out.resize(static_cast<qsizetype>(length));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        size > 0 && data[0] == 0x78
            ? QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
            : Compress(data, size);
    TTreeFilerNode target;
    target.SetName(QStringLiteral("Target"));
    target.SetAsString(QStringLiteral("zero"));
    target.SetAsStringItem(1, QStringLiteral("kept"));
    target.Node(QStringLiteral("existing"))->SetAsInteger(1);
    QByteArray before;
    if (!target.SaveToBinaryBytes(before))
        std::abort();

    if (!target.LoadFromBinaryBytes(input)) {
        QByteArray after;
        if (!target.SaveToBinaryBytes(after) || after != before)
            std::abort();
        return 0;
    }
    QByteArray saved;
    if (!target.SaveToBinaryBytes(saved))
        std::abort();
    TTreeFilerNode again;
    QByteArray savedAgain;
    if (!again.LoadFromBinaryBytes(saved) || !again.SaveToBinaryBytes(savedAgain) ||
        savedAgain != saved)
        std::abort();
    return 0;
}
