/*
 * Puts the data file's questions to the user as message boxes and file dialogs, and turns the
 * button pressed back into the interface's answer. The two error questions share one message
 * builder and one mapping, and differ only in their first button. The unsaved-changes question may
 * build its own box to rename a button. File filters are converted to Qt's form before a dialog
 * sees them.
 */
#include "app/datafile/DataFilePrompter.h"

#include "controls/MessageBox.h"
#include "grid/SaveBox.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

// An error box: OK (Recovery) or Retry first, then Ignore and Close; closing it otherwise
// counts as Ignore, which goes on.
TMessageBox::TMessage Question(const QString& text, TMessageBox::TButton first)
{
    return {TMessageBox::TKind::Error, text,
            static_cast<TMessageBox::TButtons>(first | TMessageBox::Ignore | TMessageBox::Close),
            first, TMessageBox::Ignore};
}

IDataFilePrompter::TAnswer AnswerOfButton(TMessageBox::TButton button)
{
    switch (button) {
    case TMessageBox::Ok:
        return IDataFilePrompter::paOK;
    case TMessageBox::Retry:
        return IDataFilePrompter::paRetry;
    case TMessageBox::Close:
        return IDataFilePrompter::paClose;
    // Ignore lands here with any button not listed above, so an unexpected answer goes on rather
    // than closes.
    default:
        return IDataFilePrompter::paIgnore;
    }
}

} // namespace

std::unique_ptr<QMessageBox> TDataFilePrompter::QuestionBox(QWidget* parent, const QString& text,
                                                            QMessageBox::StandardButton first)
{
    // Any first button other than Ok gives a Retry box.
    return TMessageBox::MakeBox(
        parent, Question(text, first == QMessageBox::Ok ? TMessageBox::Ok : TMessageBox::Retry));
}

// Takes Qt's button value, as exec() returns it for a box from QuestionBox; AnswerOfButton does
// the same for TMessageBox's own buttons.
IDataFilePrompter::TAnswer TDataFilePrompter::AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return paOK;
    case QMessageBox::Retry:
        return paRetry;
    case QMessageBox::Close:
        return paClose;
    default:
        return paIgnore;
    }
}

QString TDataFilePrompter::DisplayText(const QString& text)
{
    return TMessageBox::DisplayText(text);
}

QString TDataFilePrompter::QtFilter(const QString& filter)
{
    // Every other part is the pattern the name already shows.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    // "A (*.a)|*.a|B (*.b)|*.b" splits into four parts; 0 and 2 stay, giving "A (*.a);;B (*.b)".
    // The pattern must therefore stand in the name's parentheses.
    for (qsizetype i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

IDataFilePrompter::TAnswer TDataFilePrompter::AskRecovery(const QString& text)
{
    return AnswerOfButton(TMessageBox::Show(fParent, Question(text, TMessageBox::Ok)));
}

IDataFilePrompter::TAnswer TDataFilePrompter::AskNotFound(const QString& text)
{
    return AnswerOfButton(TMessageBox::Show(fParent, Question(text, TMessageBox::Retry)));
}

QString TDataFilePrompter::LocateFile(const QString& title, const QString& filter,
                                      const QString& folder)
{
    // A cancelled dialog returns an empty name.
    return QFileDialog::getOpenFileName(fParent, title, folder, QtFilter(filter));
}

void TDataFilePrompter::ShowMessage(const QString& text)
{
    TMessageBox::Information(fParent, text);
}

bool TDataFilePrompter::AskLoadBackup(const QString& text)
{
    // Any answer but Yes declines the backup.
    return TMessageBox::Question(
               fParent, text,
               static_cast<TMessageBox::TButtons>(TMessageBox::Yes | TMessageBox::Close),
               TMessageBox::Yes) == TMessageBox::Yes;
}

IDataFilePrompter::TUnsavedAnswer TDataFilePrompter::AskUnsavedAtClose(const QString& text)
{
    // Yes stands for "Save elsewhere..."; Escape closes, as the text says what that keeps.
    const TMessageBox::TMessage message(TMessageBox::TKind::Warning, text,
                                        static_cast<TMessageBox::TButtons>(TMessageBox::Yes |
                                                                           TMessageBox::Retry |
                                                                           TMessageBox::Close),
                                        TMessageBox::Yes, TMessageBox::Close);
    TMessageBox::TButton answer;
    // When Scripted() holds, Show supplies the answer and no box is built here.
    if (TMessageBox::Scripted()) {
        answer = TMessageBox::Show(fParent, message);
    } else {
        const std::unique_ptr<QMessageBox> box = TMessageBox::MakeBox(fParent, message);
        // Only the label changes: the button still reports Yes, which becomes uaSaveElsewhere
        // below.
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->setText(QStringLiteral("Save elsewhere..."));
        answer = TMessageBox::AnswerOf(box->exec(), message);
    }
    switch (answer) {
    case TMessageBox::Yes:
        return uaSaveElsewhere;
    case TMessageBox::Retry:
        return uaRetry;
    // Close shares this branch with any unexpected button, so neither repeats the save.
    default:
        return uaClose;
    }
}

bool TDataFilePrompter::AskYesNo(const QString& text)
{
    return TMessageBox::Question(
               fParent, text,
               static_cast<TMessageBox::TButtons>(TMessageBox::Yes | TMessageBox::No),
               TMessageBox::Yes) == TMessageBox::Yes;
}

QString TDataFilePrompter::SaveFileName(const QString& title, const QString& filter,
                                        const QString& name)
{
    TSaveBox box;
    box.Kind = TFileKind::Export;
    box.Title = title;
    // "Hourvane files (*.xml)|*.xml" becomes the single entry "Hourvane files (*.xml)".
    box.Filters = QStringList{QtFilter(filter)};
    box.ProposedName = name;
    return AskSaveFile(fParent, box);
}
