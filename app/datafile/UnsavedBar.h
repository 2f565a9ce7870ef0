#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class TMainFormDataFile;

// The main window's bar while the data is not on disk: why, and where a copy of it is kept,
// with "Save elsewhere..."; shown as a save fails or the data file is found read-only, hidden
// by the next save that puts the data file in place. It cannot be closed: what it says holds
// until then.
class TUnsavedBar : public QWidget
{
    Q_OBJECT

public:
    TUnsavedBar(TMainFormDataFile& dataFile, QWidget* parent);
    QString Caption() const;
    // The bar's text for the data file's state; empty when everything is saved. Tried: a save
    // tried to keep a copy (at start, none has yet).
    static QString CaptionOf(const QString& reason, const QString& copy, bool tried);

private:
    void Follow();

    TMainFormDataFile& fDataFile;
    QLabel* fCaption = nullptr;
    QPushButton* fSaveElsewhere = nullptr;
};
