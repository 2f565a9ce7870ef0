#pragma once

#include "reports/RichText.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <functional>

class QAction;
class QFontComboBox;
class QSpinBox;
class QTextCharFormat;
class QToolBar;

// The formatting bar of one rich-text editor: clipboard and undo, font name and size, bold,
// italic, underline, alignment and bullets, its buttons following the formatting at the caret.
// The text it edits is the stored rich text (CompressedString), kept unchanged until edited.
class TRichEditToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit TRichEditToolbar(QWidget* parent = nullptr);
    ~TRichEditToolbar() override;

    QTextEdit* Editor() const { return fEditor; }
    // The editor shows the toolbar's text from now on; null unbinds.
    void SetEditor(QTextEdit* editor);

    QString CompressedString() const { return fStore.CompressedString(); }
    // False with the reason for a string that is refused (the text is then empty).
    bool SetCompressedString(const QString& value, QString* error = nullptr);
    const TRichTextStore& Store() const { return fStore; }
    void SetColor(const QColor& color);

    // Once per formatting command, after the text changed (the owner saves then).
    std::function<void()> OnChange;

    QToolBar* ToolBar() const { return fBar; }
    QAction* Action(const QString& name) const;
    QFontComboBox* FontName() const { return fFontName; }
    QSpinBox* FontSize() const { return fFontSize; }

private:
    void MergeFormat(const QTextCharFormat& format);
    void Changed();
    void EditorSelectionChange();
    void SetAlignment(Qt::Alignment alignment);
    void SetBullets(bool on);

    TRichTextStore fStore;
    QPointer<QTextEdit> fEditor;
    QToolBar* fBar = nullptr;
    QFontComboBox* fFontName = nullptr;
    QSpinBox* fFontSize = nullptr;
    QAction* fCut = nullptr;
    QAction* fCopy = nullptr;
    QAction* fPaste = nullptr;
    QAction* fUndo = nullptr;
    QAction* fBold = nullptr;
    QAction* fItalic = nullptr;
    QAction* fUnderline = nullptr;
    QAction* fLeft = nullptr;
    QAction* fCenter = nullptr;
    QAction* fRight = nullptr;
    QAction* fBullets = nullptr;
    bool fUpdating = false;
};
