#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

// The one way the program asks and tells in a box: information, warning, error and questions
// with the buttons and default the caller names. Texts come in the system's words ("\r\n"
// and a lone "\r" break lines). Tests script the answers (SetNextAnswers): no box shows then,
// every box is recorded, a question takes the next answer.
class TMessageBox
{
public:
    enum class TKind : uint8_t
    {
        Information,
        Warning,
        Error,
        Question
    };
    // Bits, so a question names its set of buttons; an answer is one of them.
    enum TButton : uint16_t
    {
        NoButton = 0,
        Ok = 1 << 0,
        Cancel = 1 << 1,
        Yes = 1 << 2,
        No = 1 << 3,
        Retry = 1 << 4,
        Ignore = 1 << 5,
        Close = 1 << 6,
        Abort = 1 << 7
    };
    using TButtons = uint16_t;

    struct TMessage
    {
        TMessage() = default;
        TMessage(TKind kind, const QString& text, TButtons buttons = Ok,
                 TButton defaultButton = NoButton, TButton escape = NoButton,
                 const QString& title = QString())
            : Kind(kind), Text(text), Buttons(buttons), Default(defaultButton), Escape(escape),
              Title(title)
        {
        }

        TKind Kind = TKind::Information;
        QString Text;
        TButtons Buttons = Ok;
        // The button Enter takes; NoButton: the first of Buttons that goes on (OK, Yes, Retry,
        // Ignore, Abort), else the first other.
        TButton Default = NoButton;
        // What closing the box without a button (Escape, the title bar) counts as; NoButton:
        // Cancel, No or Close when offered, else the default.
        TButton Escape = NoButton;
        // Empty: the application's name.
        QString Title;
    };

    // A box of the message, modal, over Parent; the button chosen.
    static TButton Show(QWidget* parent, const TMessage& message);
    static void Information(QWidget* parent, const QString& text);
    static void Warning(QWidget* parent, const QString& text);
    static void Error(QWidget* parent, const QString& text);
    static TButton Question(QWidget* parent, const QString& text, TButtons buttons,
                            TButton defaultButton);
    // Opens a web address in the default browser; where no browser is set up, says so with
    // the address, so a click never goes nowhere without a word.
    static bool Browse(QWidget* parent, const QString& url, bool newWindow = false);

    // The box Show would run, not yet shown (for a caller that shows it without waiting).
    static std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, const TMessage& message);
    // A QMessageBox result (a standard button) as ours; closing without one as Escape.
    static TButton AnswerOf(int result, const TMessage& message);
    // "\r\n" and a lone "\r" as the line breaks a Qt label knows.
    static QString DisplayText(const QString& text);

    // --- Scripted answers (tests) ---
    // From now on no box shows: each question takes the next of Answers (an unscripted one is
    // answered with its escape button and counted), every box is recorded. Calling it again
    // adds answers.
    static void SetNextAnswers(const std::vector<TButton>& answers);
    // Back to real boxes; the record and the answers left are dropped.
    static void EndScript();
    static bool Scripted();
    // The boxes shown since the script began, in order.
    static const std::vector<TMessage>& Shown();
    // Questions asked with no answer left in the script.
    static int Unscripted();
    // Answers not taken yet.
    static size_t AnswersLeft();
};
