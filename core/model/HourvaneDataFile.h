#pragma once

#include "core/storage/TreeFiler.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class THourvane;

// The data file as a whole: the model written into a fresh tree document and stored in the
// XML or the binary form, and read back all or nothing. The keys themselves are written and
// read by the WriteToFiler / ReadFromFiler of the root, the projects and the activities.

// Writes further keys into the document's root node after the model's (the main window's
// own keys: program version, window placement).
using THourvaneDocumentKeys = std::function<void(TTreeFilerNode& document)>;

// The activities of a snapshot as plain values (their texts shared, not copied): the main
// thread takes these instead of writing an activity's sixteen nodes, and Complete writes the
// nodes into their lists on whichever thread encodes the document.
class THourvaneDeferredActivities
{
public:
    THourvaneDeferredActivities();
    ~THourvaneDeferredActivities();
    THourvaneDeferredActivities(const THourvaneDeferredActivities&) = delete;
    THourvaneDeferredActivities& operator=(const THourvaneDeferredActivities&) = delete;

    // Writes every activity into its list node, in the order and with the keys a direct write
    // gives; once. The document must still hold the list nodes. Waits for activities the
    // snapshot has not taken yet.
    void Complete();
    // The snapshot failed after its encoding had started: the encoding fails for that reason.
    bool Abandoned() const;
    // Frees the activities taken, on the thread that encodes, once the snapshot that started
    // the encoding is done with them (all taken, or failed).
    void Release();
    // The activities for a save that writes them one at a time where Complete would put them,
    // the same bytes without the document ever holding them; null after Complete.
    TTreeFilerChildSource* Source();

private:
    friend struct THourvaneDataFile;
    struct TData;
    std::unique_ptr<TData> fData;
};

// The model and the document keys written into Document, a fresh tree that shares nothing the
// model changes later: a save takes it on the main thread and may encode and free it on any
// thread. With Deferred, the activities are taken there instead of into Document, to be
// completed before the encoding: after the rest of the document, so that DocumentReady (called
// in between) can start the encoding on another thread, which then writes each activity as
// soon as it is taken and waits for the ones that are not. A snapshot that fails once the
// encoding started makes that encoding fail.
bool SnapshotHourvaneData(THourvane& root, TTreeFilerNode& document,
                          const THourvaneDocumentKeys& documentKeys = nullptr,
                          QString* error = nullptr, THourvaneDeferredActivities* deferred = nullptr,
                          const std::function<void()>& documentReady = nullptr);
// A snapshot into the bytes of the chosen form; it only reads Document. The deferred
// activities of its snapshot are written in one at a time, unless Complete put them there. A
// binary encoding has checked its own output (a test may plant a fault for it to find).
bool EncodeHourvaneDocument(const TTreeFilerNode& document, bool binary, QByteArray& bytes,
                            QString* error = nullptr,
                            THourvaneDeferredActivities* deferred = nullptr,
                            const TTreeFilerBinaryFault* fault = nullptr);

// The whole document in the chosen form. Always a fresh tree: writing into the tree read at
// start would append every activity a second time and keep keys that are no longer written.
bool SaveHourvaneDataBytes(THourvane& root, bool binary, QByteArray& bytes,
                           const THourvaneDocumentKeys& documentKeys = nullptr,
                           QString* error = nullptr);
// The same into a file, through an atomic save, private to the user; the XML form is written
// as it is made, never held whole.
bool SaveHourvaneData(THourvane& root, const QString& fileName, bool binary,
                      const THourvaneDocumentKeys& documentKeys = nullptr,
                      QString* error = nullptr);

// The same into a stream; a stream that fails part way holds what it accepted, and the result
// says it failed.
bool SaveHourvaneData(THourvane& root, QIODevice& stream, bool binary,
                      const THourvaneDocumentKeys& documentKeys = nullptr,
                      QString* error = nullptr);

// Says, between the parse and the model's read, whether a parsed document is a data file at
// all; false (a reason in *error) refuses it before the model is touched.
using THourvaneDocumentCheck = std::function<bool(TTreeFilerNode& document, QString* error)>;

// Loads a document of either form (told apart by its first bytes) into Document, which the
// caller passes fresh and may read its own keys from afterwards, then reads the model from
// it. The projects' activities go straight into the model: their lists stay empty in
// Document. On any failure the result is false with a reason, and the model is as it was.
bool LoadHourvaneDataBytes(THourvane& root, const QByteArray& bytes, TTreeFilerNode& document,
                           QString* error = nullptr, const THourvaneDocumentCheck& check = nullptr);
// The same from a file; the XML form is read in pieces, so the file is never held whole beside
// the model.
bool LoadHourvaneData(THourvane& root, const QString& fileName, TTreeFilerNode& document,
                      QString* error = nullptr, const THourvaneDocumentCheck& check = nullptr);
// Whether Bytes load whole as a data file (with projects), read into a detached root that is
// freed afterwards: the live model is not touched. False with a reason.
bool CheckHourvaneDataBytes(const QByteArray& bytes, QString* error = nullptr);
