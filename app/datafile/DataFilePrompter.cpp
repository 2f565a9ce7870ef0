#include "app/datafile/DataFilePrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

std::unique_ptr<QMessageBox> TDataFilePrompter::QuestionBox(QWidget* parent, const QString& text,
                                                            QMessageBox::StandardButton first)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Critical, QApplication::applicationDisplayName(), DisplayText(text),
        first | QMessageBox::Ignore | QMessageBox::Close, parent);
    box->setDefaultButton(first);
    // Closing the box by its title bar or Escape goes on, as "Ignore" does.
    box->setEscapeButton(QMessageBox::Ignore);
    return box;
}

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
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString TDataFilePrompter::QtFilter(const QString& filter)
{
    // Every other part is the pattern the name already shows.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

IDataFilePrompter::TAnswer TDataFilePrompter::AskRecovery(const QString& text)
{
    return AnswerOf(QuestionBox(fParent, text, QMessageBox::Ok)->exec());
}

IDataFilePrompter::TAnswer TDataFilePrompter::AskNotFound(const QString& text)
{
    return AnswerOf(QuestionBox(fParent, text, QMessageBox::Retry)->exec());
}

QString TDataFilePrompter::LocateFile(const QString& title, const QString& filter,
                                      const QString& folder)
{
    return QFileDialog::getOpenFileName(fParent, title, folder, QtFilter(filter));
}

void TDataFilePrompter::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), DisplayText(text),
                    QMessageBox::Ok, fParent);
    box.exec();
}
