#include "app/shell/HourvaneDebugLog.h"

#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString Mask = QStringLiteral("***");

} // namespace

THourvaneDebugLog::THourvaneDebugLog(QPlainTextEdit& memo, QObject* parent)
    : QObject(parent), fMemo(memo)
{
    pmDebug = new QMenu(&memo);
    pmDebug->setObjectName(QStringLiteral("pmDebug"));
    QAction* copy = pmDebug->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("miDebugCopy"));
    connect(copy, &QAction::triggered, &memo, &QPlainTextEdit::copy);
    QAction* selectAll = pmDebug->addAction(QStringLiteral("Select all"));
    selectAll->setObjectName(QStringLiteral("miDebugSelectAll"));
    connect(selectAll, &QAction::triggered, &memo, &QPlainTextEdit::selectAll);
    QAction* clear = pmDebug->addAction(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("miDebugClear"));
    connect(clear, &QAction::triggered, &memo, &QPlainTextEdit::clear);
    // A log has nothing to undo, and with the history on, every trimmed line stays in the
    // document's buffer and undo stack, so each entry gets dearer the longer the program runs.
    memo.setUndoRedoEnabled(false);
    memo.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmDebug->actions().at(0)->setEnabled(fMemo.textCursor().hasSelection());
        pmDebug->popup(fMemo.viewport()->mapToGlobal(at));
    });
}

QString THourvaneDebugLog::Clean(const QString& text, const QStringList& secrets)
{
    QString result = text;
    for (const QString& secret : secrets) {
        // A one-letter secret would blank the whole log and protect nothing.
        if (secret.size() >= 3)
            result.replace(secret, Mask, Qt::CaseInsensitive);
    }
    if (result.size() > MaxLineChars) {
        const qsizetype more = result.size() - MaxLineChars;
        result.truncate(MaxLineChars);
        result += QStringLiteral("... (%1 more)").arg(more);
    }
    return result;
}

QString THourvaneDebugLog::TimeStamp(double dateTime)
{
    return SerialToDate(dateTime).toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char(' ') +
           SerialToTime(dateTime).toString(QStringLiteral("hh:mm:ss"));
}

void THourvaneDebugLog::AddDebugLine(const void* sender, const QString& msg)
{
    Q_UNUSED(sender);
    if (fMemo.isHidden())
        return;
    QTextDocument* document = fMemo.document();
    if (document->blockCount() > MaxLines) {
        // By positions inside one edit: a cursor that walks block by block lays out every block
        // it passes, which made each trim cost as much as shaping the whole memo again.
        QTextCursor cut(document);
        cut.beginEditBlock();
        cut.setPosition(document->findBlockByNumber(TrimLines).position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        cut.endEditBlock();
    }
    const QStringList secrets = fSecrets ? fSecrets() : QStringList();
    const bool hasLine = !document->isEmpty();
    if (msg.startsWith(QLatin1Char('_')) && hasLine) {
        // The continuation is cut together with the line it joins.
        const QTextBlock last = document->lastBlock();
        const QString joined = Clean(last.text() + msg.mid(1), secrets);
        QTextCursor line(document);
        line.beginEditBlock();
        line.setPosition(last.position());
        line.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        line.insertText(joined);
        line.endEditBlock();
        return;
    }
    // Line breaks inside a message would make lines the trim cannot count.
    QString text = msg;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    fMemo.appendPlainText(Clean(TimeStamp(Now()) + QStringLiteral(" - ") + text, secrets));
}
