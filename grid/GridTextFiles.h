#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text files the grid exchanges with people and spreadsheets: exports, its own tab-delimited
// files and the import dialog's "Load File...".

// Larger files are refused before they are read: the grid could not hold them anyway.
constexpr qint64 MaxGridTextFileSize = qint64(64) << 20;

// A byte-order mark decides (UTF-8, UTF-16 LE or BE); else valid UTF-8; else Windows-1252,
// which older files were written in.
QString DecodeGridText(const QByteArray& bytes);
// The whole file decoded; false with the reason for a missing, unreadable or too large file.
bool ReadGridTextFile(const QString& fileName, QString& text, QString* error = nullptr);
// Lines ended by CR LF, LF or a lone CR; a final line break starts no further line.
QStringList SplitGridLines(QStringView text);
// Lines each ended by CR LF, in UTF-8 (with a byte-order mark when asked: spreadsheets need
// it to read UTF-8), written atomically.
bool WriteGridTextFile(const QString& fileName, const QStringList& lines, bool byteOrderMark,
                       QString* error = nullptr);
// Characters up to code 32 removed from both ends.
QString TrimControls(QStringView text);
// TAB, CR and LF inside a text become blanks: a cell stays one field of one line.
QString OneLine(QString text);
