#pragma once

// What the data-file fuzz program checks on each input, apart from its entry point so that the
// model's tests replay the kept seeds through the same check. Null when the input passed, else
// what went wrong.

#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "fuzz/FuzzInput.h"

#include <QByteArray>
#include <cstdint>
#include <exception>

namespace hvfuzz {

// A data-file load reads the activities straight from the file into the model. It must accept
// and refuse exactly what the whole document read first and the model read from it accepts and
// refuses, with the same reason, and give the same model. An input that starts like a zlib
// stream or like XML is a file as it is; any other is taken as the decompressed content of a
// binary file and compressed first, so that the records themselves are mutated.
inline const char* CheckDataFileRoads(const uint8_t* data, size_t size, bool* loaded = nullptr)
{
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool xml = input.startsWith("<?xml") || input.startsWith("\xFF\xFE");
    if (!xml && !(size > 0 && data[0] == 0x78) && !CompressFuzzInput(data, size, input))
        return "the input could not be compressed";

    THourvane direct;
    TTreeFilerNode directDocument;
    QString directError;
    const bool directLoaded = LoadHourvaneDataBytes(direct, input, directDocument, &directError);
    if (loaded)
        *loaded = directLoaded;

    THourvane viaTree;
    TTreeFilerNode document;
    QString treeError;
    bool treeLoaded = xml ? document.LoadFromXMLBytes(input, false, &treeError)
                          : document.LoadFromBinaryBytes(input, &treeError);
    if (treeLoaded) {
        try {
            viaTree.ReadFromFiler(document);
        } catch (const std::exception& e) {
            treeLoaded = false;
            treeError = QString::fromUtf8(e.what());
        }
    }

    if (directLoaded != treeLoaded)
        return directLoaded ? "the direct load accepted what the tree refused"
                            : "the direct load refused what the tree accepted";
    if (!directLoaded)
        return directError == treeError ? nullptr : "the two loads failed for different reasons";
    if (direct.Projects().Count() != viaTree.Projects().Count())
        return "the two loads read different projects";
    for (int i = 0; i < direct.Projects().Count(); ++i)
        if (direct.Projects()[i]->Activities().Count() !=
            viaTree.Projects()[i]->Activities().Count())
            return "the two loads read different activities";
    // A file without a usable user hash gets a drawn one, and the ids of items without one are
    // drawn from it: the saved files can only match when the hash came from the file.
    if (direct.UserHash() != viaTree.UserHash())
        return nullptr;
    QByteArray directBytes;
    QByteArray treeBytes;
    if (!SaveHourvaneDataBytes(direct, false, directBytes) ||
        !SaveHourvaneDataBytes(viaTree, false, treeBytes))
        return "a loaded model did not save";
    return directBytes == treeBytes ? nullptr : "the two loads gave different models";
}

} // namespace hvfuzz
