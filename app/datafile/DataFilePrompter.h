#pragma once

#include "app/datafile/MainFormDataFile.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

// The data file's questions as the desktop's own message boxes and file prompt.
class TDataFilePrompter final : public IDataFilePrompter
{
public:
    explicit TDataFilePrompter(QWidget* parent = nullptr) : fParent(parent) {}

    TAnswer AskRecovery(const QString& text) override;
    TAnswer AskNotFound(const QString& text) override;
    QString LocateFile(const QString& title, const QString& filter, const QString& folder) override;
    void ShowMessage(const QString& text) override;
    bool AskLoadBackup(const QString& text) override;
    TUnsavedAnswer AskUnsavedAtClose(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    QString SaveFileName(const QString& title, const QString& filter, const QString& name) override;

    // The error box of a question, not yet shown: OK (Recovery) or Retry first, then Ignore and
    // Close; closing it otherwise counts as Ignore.
    static std::unique_ptr<QMessageBox> QuestionBox(QWidget* parent, const QString& text,
                                                    QMessageBox::StandardButton first);
    static TAnswer AnswerOf(int button);
    // "\r\n" and a lone "\r" as the line breaks a Qt label knows.
    static QString DisplayText(const QString& text);
    // "Name (*.a)|*.a|Other (*.b)|*.b" as a Qt name filter list.
    static QString QtFilter(const QString& filter);

private:
    QPointer<QWidget> fParent;
};
