#pragma once

// What the fuzz programs check on each input, kept apart from their entry points so that the
// tests replay every kept seed and crash input through the same checks. Each returns null when
// the input passed, else what went wrong.

#include "core/storage/TreeFiler.h"
#include "core/storage/TreeFilerXML.h"
#include "fuzz/FuzzInput.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace hvfuzz {

// The binary tree reader. An input that starts like a zlib stream (0x78) is a file as it is;
// any other input is taken as decompressed content and compressed first, so that the record
// reader itself sees the bytes and not only zlib's checks. A failed load must leave the target
// exactly as it was, a successful one give a tree that saves and loads again to the same bytes.
inline const char* CheckTreeBinary(const uint8_t* data, size_t size)
{
    QByteArray input;
    if (size > 0 && data[0] == 0x78)
        input = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    else if (!CompressFuzzInput(data, size, input))
        return "the input could not be compressed";
    TTreeFilerNode target;
    target.SetName(QStringLiteral("Target"));
    target.SetAsString(QStringLiteral("zero"));
    target.SetAsStringItem(1, QStringLiteral("kept"));
    target.Node(QStringLiteral("existing"))->SetAsInteger(1);
    QByteArray before;
    if (!target.SaveToBinaryBytes(before))
        return "the target does not save";

    if (!target.LoadFromBinaryBytes(input)) {
        QByteArray after;
        if (!target.SaveToBinaryBytes(after) || after != before)
            return "a failed load changed the target";
        return nullptr;
    }
    QByteArray saved;
    if (!target.SaveToBinaryBytes(saved))
        return "a loaded tree does not save";
    TTreeFilerNode again;
    QByteArray savedAgain;
    if (!again.LoadFromBinaryBytes(saved) || !again.SaveToBinaryBytes(savedAgain) ||
        savedAgain != saved)
        return "a saved tree does not load back the same";
    return nullptr;
}

// The XML readers: the element tree and the tree document in both modes. Whatever loads must
// save, the saved text must load again into the same text, and the tree must also go through
// the binary form (a data file can be switched from one form to the other).
inline const char* CheckTreeXML(const uint8_t* data, size_t size)
{
    TreeFilerUTF8Mode = true;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TXMLNode element;
    bool utf8 = false;
    QByteArray elementBytes;
    if (element.LoadFromBytes(bytes, utf8) && !element.SaveToBytes(elementBytes, utf8))
        return "a loaded element tree does not save";

    for (const bool strict : {false, true}) {
        TTreeFilerNode tree;
        if (!tree.LoadFromXMLBytes(bytes, strict))
            continue;
        QByteArray saved;
        if (!tree.SaveToXMLBytes(saved))
            return "a loaded tree does not save";
        TTreeFilerNode again;
        if (!again.LoadFromXMLBytes(saved, false))
            return "a saved tree does not load";
        QByteArray savedAgain;
        if (!again.SaveToXMLBytes(savedAgain) || savedAgain != saved)
            return "a saved tree does not save again the same";
        QByteArray binary;
        TTreeFilerNode fromBinary;
        if (!tree.SaveToBinaryBytes(binary) || !fromBinary.LoadFromBinaryBytes(binary))
            return "a loaded tree does not go through the binary form";
    }
    return nullptr;
}

} // namespace hvfuzz
