/*
 * Turns a TMessage into a Qt message box, runs it and translates the button Qt reports back into
 * one of the message's own. Show is the gate the convenience calls go through, and the place where
 * a box is either run or scripted. While a script is active it builds no box: it records the
 * message and answers from a queue. That state is one object shared by the whole process, switched
 * on by SetNextAnswers and reset by EndScript.
 */
#include "controls/MessageBox.h"

#include "controls/KitThread.h"
#include "core/services/MervoBrowseURL.h"

#include <QApplication>
#include <QMessageBox>

#include <deque>

namespace {

struct TScript
{
    bool Active = false;
    std::deque<TMessageBox::TButton> Answers;
    std::vector<TMessageBox::TMessage> Shown;
    int Unscripted = 0;
};

// Built on first use and handed out by reference, so Show and the scripting calls change the same
// state.
TScript& Script()
{
    static TScript script;
    return script;
}

// Read in both directions: MakeBox and ToQt go from our bits to Qt's, AnswerOf comes back. A
// button without a pair here would neither be shown nor be recognised as an answer.
constexpr std::pair<TMessageBox::TButton, QMessageBox::StandardButton> ButtonMap[] = {
    {TMessageBox::Ok, QMessageBox::Ok},       {TMessageBox::Cancel, QMessageBox::Cancel},
    {TMessageBox::Yes, QMessageBox::Yes},     {TMessageBox::No, QMessageBox::No},
    {TMessageBox::Retry, QMessageBox::Retry}, {TMessageBox::Ignore, QMessageBox::Ignore},
    {TMessageBox::Close, QMessageBox::Close}, {TMessageBox::Abort, QMessageBox::Abort},
};

QMessageBox::StandardButton ToQt(TMessageBox::TButton button)
{
    for (const auto& [ours, qt] : ButtonMap)
        if (ours == button)
            return qt;
    return QMessageBox::NoButton;
}

// The affirmative buttons first: a box without a named default takes the one that goes on.
TMessageBox::TButton FirstOf(TMessageBox::TButtons buttons)
{
    for (TMessageBox::TButton button :
         {TMessageBox::Ok, TMessageBox::Yes, TMessageBox::Retry, TMessageBox::Ignore,
          TMessageBox::Abort, TMessageBox::No, TMessageBox::Cancel, TMessageBox::Close})
        if (buttons & button)
            return button;
    // Reached only with no known button in the set; it matches the OK that MakeBox puts into such
    // a box.
    return TMessageBox::Ok;
}

TMessageBox::TButton DefaultOf(const TMessageBox::TMessage& message)
{
    return message.Default != TMessageBox::NoButton ? message.Default : FirstOf(message.Buttons);
}

// With Yes | No and nothing named, closing counts as No; with Ok | Retry none of the three is
// offered, so it falls to the default, Ok.
TMessageBox::TButton EscapeOf(const TMessageBox::TMessage& message)
{
    if (message.Escape != TMessageBox::NoButton)
        return message.Escape;
    for (TMessageBox::TButton button : {TMessageBox::Cancel, TMessageBox::No, TMessageBox::Close})
        if (message.Buttons & button)
            return button;
    return DefaultOf(message);
}

QMessageBox::Icon IconOf(TMessageBox::TKind kind)
{
    switch (kind) {
    case TMessageBox::TKind::Warning:
        return QMessageBox::Warning;
    case TMessageBox::TKind::Error:
        return QMessageBox::Critical;
    case TMessageBox::TKind::Question:
        return QMessageBox::Question;
    case TMessageBox::TKind::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

QString TMessageBox::DisplayText(const QString& text)
{
    QString shown = text;
    // The pair must go first: replacing the lone "\r" before it would turn "\r\n" into "\n\n", an
    // extra empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> TMessageBox::MakeBox(QWidget* parent, const TMessage& message)
{
    QMessageBox::StandardButtons buttons;
    for (const auto& [ours, qt] : ButtonMap)
        if (message.Buttons & ours)
            buttons |= qt;
    // Without this, a message with no known button would have none of our choosing, and the
    // default set below would name a button the box lacks.
    if (!buttons)
        buttons = QMessageBox::Ok;
    const QString title =
        message.Title.isEmpty() ? QApplication::applicationDisplayName() : message.Title;
    auto box = std::make_unique<QMessageBox>(IconOf(message.Kind), title, DisplayText(message.Text),
                                             buttons, parent);
    // Both calls look the button up among those already in the box, so they come after the
    // constructor has added them.
    box->setDefaultButton(ToQt(DefaultOf(message)));
    box->setEscapeButton(ToQt(EscapeOf(message)));
    // A file name or an address in a message is there to be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box;
}

// A result counts only if the message offered that button. With Buttons 0 and nothing else named,
// the box's OK matches no offered bit, yet EscapeOf leads through DefaultOf and FirstOf to Ok
// again.
TMessageBox::TButton TMessageBox::AnswerOf(int result, const TMessage& message)
{
    for (const auto& [ours, qt] : ButtonMap)
        if (result == qt && (message.Buttons & ours))
            return ours;
    return EscapeOf(message);
}

TMessageBox::TButton TMessageBox::Show(QWidget* parent, const TMessage& message)
{
    AssertKitThread();
    TScript& script = Script();
    if (script.Active) {
        // Recorded before the answer is chosen, so plain notices and unanswered questions are in
        // the record too.
        script.Shown.push_back(message);
        // A notice with at most an OK button takes nothing from the queue. A warning with Ok |
        // Cancel does take an answer, and so does a Question, even with OK alone.
        if (message.Kind != TKind::Question && !(message.Buttons & ~Ok))
            return Ok;
        if (script.Answers.empty()) {
            ++script.Unscripted;
            return EscapeOf(message);
        }
        const TButton answer = script.Answers.front();
        script.Answers.pop_front();
        return answer;
    }
    // exec() blocks until the box is closed; the box is deleted on return.
    std::unique_ptr<QMessageBox> box = MakeBox(parent, message);
    return AnswerOf(box->exec(), message);
}

void TMessageBox::Information(QWidget* parent, const QString& text)
{
    Show(parent, {TKind::Information, text});
}

// True only when BrowseURL reports success. An empty address returns false without a box; a failed
// one returns false after the notice.
bool TMessageBox::Browse(QWidget* parent, const QString& url, bool newWindow)
{
    if (url.isEmpty())
        return false;
    if (BrowseURL(url, newWindow))
        return true;
    Information(parent, QStringLiteral("No web browser is set up on this computer to open this "
                                       "address:\r\n\r\n%1")
                            .arg(url));
    return false;
}

void TMessageBox::Warning(QWidget* parent, const QString& text)
{
    Show(parent, {TKind::Warning, text});
}

void TMessageBox::Error(QWidget* parent, const QString& text)
{
    Show(parent, {TKind::Error, text});
}

TMessageBox::TButton TMessageBox::Question(QWidget* parent, const QString& text, TButtons buttons,
                                           TButton defaultButton)
{
    return Show(parent, {TKind::Question, text, buttons, defaultButton});
}

void TMessageBox::SetNextAnswers(const std::vector<TButton>& answers)
{
    TScript& script = Script();
    // Set even for an empty list, which makes each question count as unscripted.
    script.Active = true;
    script.Answers.insert(script.Answers.end(), answers.begin(), answers.end());
}

void TMessageBox::EndScript()
{
    // A fresh TScript clears the flag, the queue, the record and the counter together.
    Script() = TScript();
}

bool TMessageBox::Scripted()
{
    return Script().Active;
}

// A reference to the live record: it grows with later boxes and is emptied by EndScript, so copy
// it to keep it.
const std::vector<TMessageBox::TMessage>& TMessageBox::Shown()
{
    return Script().Shown;
}

int TMessageBox::Unscripted()
{
    return Script().Unscripted;
}

size_t TMessageBox::AnswersLeft()
{
    return Script().Answers.size();
}
