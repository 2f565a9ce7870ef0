/*
 * Joins a row of formatting buttons to one text editor that shows the document held in fStore, so
 * typing and formatting change the stored text directly. Control runs two ways: a button or box
 * builds a partial format and applies it to the editor, then OnChange is raised; editor signals
 * lead to EditorSelectionChange, which sets the buttons from the text at the caret. fUpdating
 * separates the two directions, because filling the font and size boxes emits the same signals as
 * a user's choice. Without a bound editor the commands do nothing.
 */
#include "reports/ui/RichEditToolbar.h"

#include "core/services/MervoDPI.h"

#include <QAction>
#include <QActionGroup>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

namespace {

// A FontAwesome 4.7 glyph as the button's picture, drawn in the button's text colour.
QIcon Glyph(char16_t code, const QColor& color)
{
    // Two pixmaps let the icon pick the nearer size on ordinary and high-density screens. The
    // glyph takes 7/8 of the square: 14 pixels in 16 and 28 in 32, which leaves a small margin.
    // The colour is drawn in, so a later palette change does not recolour it.
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QFont font(QStringLiteral("FontAwesome"));
        font.setPixelSize(size * 7 / 8);
        painter.setFont(font);
        painter.setPen(color);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(code)));
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// Builds the bar from left to right, so the order of the calls is the order of the buttons. The
// signals are connected after the starting values are set.
TRichEditToolbar::TRichEditToolbar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fBar = new QToolBar(this);
    fBar->setObjectName(QStringLiteral("ToolBar1"));
    fBar->setIconSize(QSize(ScaleSizeToDPI(16), ScaleSizeToDPI(16)));
    fBar->setFixedHeight(ScaleSizeToDPI(31));
    layout->addWidget(fBar);
    const QColor ink = palette().color(QPalette::ButtonText);
    const auto action = [&](const char* name, char16_t glyph, const QString& text,
                            const QString& hint, bool checkable) {
        // The bar becomes the action's parent, and the object name set next is the key by which
        // Action finds it.
        QAction* a = fBar->addAction(Glyph(glyph, ink), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setCheckable(checkable);
        return a;
    };
    fCut = action("EditCutCmd", 0xF0C4, QStringLiteral("Cu&t"),
                  QStringLiteral("Delete selected item"), false);
    fCopy = action("EditCopyCmd", 0xF0C5, QStringLiteral("&Copy"),
                   QStringLiteral("Copy selected item to clipboard"), false);
    fPaste = action("EditPasteCmd", 0xF0EA, QStringLiteral("&Paste"),
                    QStringLiteral("Paste contents of clipboard"), false);
    fUndo = action("EditUndoCmd", 0xF0E2, QStringLiteral("&Undo"),
                   QStringLiteral("Undo the last action"), false);
    fBar->addSeparator();
    fFontName = new QFontComboBox(fBar);
    fFontName->setObjectName(QStringLiteral("FontName"));
    fFontName->setMaxVisibleItems(10);
    fFontName->setFixedWidth(ScaleSizeToDPI(173));
    fFontName->setToolTip(QStringLiteral("Select font name"));
    fBar->addWidget(fFontName);
    fBar->addSeparator();
    fFontSize = new QSpinBox(fBar);
    fFontSize->setObjectName(QStringLiteral("FontSize"));
    fFontSize->setRange(1, 1638);
    fFontSize->setValue(10);
    fFontSize->setToolTip(QStringLiteral("Select font size"));
    fBar->addWidget(fFontSize);
    fBar->addSeparator();
    fBold = action("BoldButton", 0xF032, QStringLiteral("Bold"), QStringLiteral("Bold"), true);
    fItalic =
        action("ItalicButton", 0xF033, QStringLiteral("Italic"), QStringLiteral("Italic"), true);
    fUnderline = action("UnderlineButton", 0xF0CD, QStringLiteral("Underline"),
                        QStringLiteral("Underline"), true);
    fBar->addSeparator();
    fLeft = action("LeftAlign", 0xF036, QStringLiteral("Align Left"), QStringLiteral("Align Left"),
                   true);
    fCenter =
        action("CenterAlign", 0xF037, QStringLiteral("Center"), QStringLiteral("Center"), true);
    fRight = action("RightAlign", 0xF038, QStringLiteral("Align Right"),
                    QStringLiteral("Align Right"), true);
    // An action group is exclusive by default: checking one alignment unchecks the other two,
    // which EditorSelectionChange relies on.
    auto* group = new QActionGroup(this);
    for (QAction* a : {fLeft, fCenter, fRight})
        group->addAction(a);
    fLeft->setChecked(true);
    fBar->addSeparator();
    fBullets = action("BulletsButton", 0xF0CA, QStringLiteral("Bullets"),
                      QStringLiteral("Enter bullet mode"), true);

    // The clipboard and undo commands go straight to the editor and do not pass through Changed,
    // so OnChange is not raised for them.
    connect(fCut, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->cut();
    });
    connect(fCopy, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->copy();
    });
    connect(fPaste, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->paste();
    });
    connect(fUndo, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->undo();
    });
    // Unlike triggered, which setChecked does not emit, this signal and the size box's
    // valueChanged also fire when code sets the value. MergeFormat therefore has to test
    // fUpdating.
    connect(fFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        MergeFormat(format);
    });
    connect(fFontSize, &QSpinBox::valueChanged, this, [this](int size) {
        QTextCharFormat format;
        format.setFontPointSize(size);
        MergeFormat(format);
    });
    // The format carries the weight alone, so merging it leaves italic, size and face as they
    // were.
    connect(fBold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        MergeFormat(format);
    });
    connect(fItalic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        MergeFormat(format);
    });
    connect(fUnderline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        MergeFormat(format);
    });
    connect(fLeft, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignLeft); });
    connect(fCenter, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignHCenter); });
    connect(fRight, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignRight); });
    connect(fBullets, &QAction::triggered, this, [this](bool on) { SetBullets(on); });
    // No editor is bound yet, so this first call greys the buttons out.
    EditorSelectionChange();
}

// The body runs before fStore is destroyed, so the document still exists while the editor is moved
// off it.
TRichEditToolbar::~TRichEditToolbar()
{
    // The editor may outlive us: it must not keep showing our document.
    if (fEditor)
        fEditor->setDocument(nullptr);
}

// Releases the previous editor before binding the new one; null stops after the release. fEditor
// is a QPointer, so an editor deleted in the meantime reads as null and is skipped.
void TRichEditToolbar::SetEditor(QTextEdit* editor)
{
    if (fEditor) {
        // Disconnected first, so that swapping the document cannot call EditorSelectionChange for
        // an editor being released.
        disconnect(fEditor, nullptr, this, nullptr);
        fEditor->setDocument(nullptr);
    }
    fEditor = editor;
    if (!editor)
        return;
    editor->setAcceptRichText(true);
    // The editor gets the store's own document, not a copy, and does not take ownership of it.
    editor->setDocument(&fStore.Document());
    // Three signals are needed: the caret can move, the format can change while the caret stays,
    // and cut and copy depend on the selection.
    connect(editor, &QTextEdit::cursorPositionChanged, this,
            &TRichEditToolbar::EditorSelectionChange);
    connect(editor, &QTextEdit::currentCharFormatChanged, this,
            &TRichEditToolbar::EditorSelectionChange);
    connect(editor, &QTextEdit::selectionChanged, this, &TRichEditToolbar::EditorSelectionChange);
    connect(editor, &QTextEdit::undoAvailable, fUndo, &QAction::setEnabled);
    EditorSelectionChange();
}

// The buttons are refreshed on failure too, since the text may have changed either way. Loading
// does not raise OnChange.
bool TRichEditToolbar::SetCompressedString(const QString& value, QString* error)
{
    const bool ok = fStore.SetCompressedString(value, error);
    EditorSelectionChange();
    return ok;
}

void TRichEditToolbar::SetColor(const QColor& color)
{
    QPalette p = fBar->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Button, color);
    fBar->setPalette(p);
    // Without this the bar would not fill its background with the new Window colour.
    fBar->setAutoFillBackground(true);
}

// Searches the children at any depth by object name, such as "BoldButton"; an unknown name gives
// null.
QAction* TRichEditToolbar::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

void TRichEditToolbar::Changed()
{
    // Calling an empty std::function throws, so an owner that sets no handler is allowed for.
    if (OnChange)
        OnChange();
}

// Common end of the font, size, bold, italic and underline commands. Only the properties set in
// the format are changed. While fUpdating is set the call comes from a box being filled, not from
// the user, and is dropped.
void TRichEditToolbar::MergeFormat(const QTextCharFormat& format)
{
    if (fUpdating || !fEditor)
        return;
    // With a selection the selection changes; without, the text typed next.
    fEditor->mergeCurrentCharFormat(format);
    Changed();
}

void TRichEditToolbar::SetAlignment(Qt::Alignment alignment)
{
    if (fUpdating || !fEditor)
        return;
    fEditor->setAlignment(alignment);
    Changed();
}

void TRichEditToolbar::SetBullets(bool on)
{
    if (fUpdating || !fEditor)
        return;
    QTextCursor cursor = fEditor->textCursor();
    // The edit block makes the list change and the block format change a single undo step.
    cursor.beginEditBlock();
    if (on) {
        QTextListFormat list;
        list.setStyle(QTextListFormat::ListDisc);
        list.setIndent(1);
        // Puts the block at the caret, or the selected blocks, into a new list.
        cursor.createList(list);
    } else if (QTextList* list = cursor.currentList()) {
        // The format is read while the block is still in the list, so it still refers to that
        // list. Clearing the object index keeps setBlockFormat from putting the block back, and
        // indent 0 returns it to the margin.
        QTextBlockFormat block = cursor.blockFormat();
        list->remove(cursor.block());
        block.setObjectIndex(-1);
        block.setIndent(0);
        cursor.setBlockFormat(block);
    }
    cursor.endEditBlock();
    Changed();
}

// Shows the state of the text at the caret on the bar. The flag stops nested calls as well as the
// write-back from the boxes.
void TRichEditToolbar::EditorSelectionChange()
{
    if (fUpdating)
        return;
    fUpdating = true;
    const bool bound = fEditor != nullptr;
    for (QAction* a : {fBold, fItalic, fUnderline, fLeft, fCenter, fRight, fBullets})
        a->setEnabled(bound);
    fFontName->setEnabled(bound);
    fFontSize->setEnabled(bound);
    if (bound) {
        const QTextCharFormat format = fEditor->currentCharFormat();
        const QTextCursor cursor = fEditor->textCursor();
        // Heavier weights than Bold also show as bold; a demi-bold text does not.
        fBold->setChecked(format.fontWeight() >= QFont::Bold);
        fItalic->setChecked(format.fontItalic());
        fUnderline->setChecked(format.fontUnderline());
        fBullets->setChecked(cursor.currentList() != nullptr);
        const QFont font = format.font();
        // A format without a size of its own reports 0, so the resolved font's size is used. That
        // is negative for a font sized in pixels, and the box then keeps its value.
        const double points =
            format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF();
        if (points > 0)
            fFontSize->setValue(static_cast<int>(std::lround(points)));
        fFontName->setCurrentFont(font);
        const Qt::Alignment alignment = fEditor->alignment();
        // Alignment is a set of flags, so bits are tested rather than compared. Justified text
        // matches neither test and shows as left.
        if (alignment & Qt::AlignHCenter)
            fCenter->setChecked(true);
        else if (alignment & Qt::AlignRight)
            fRight->setChecked(true);
        else
            fLeft->setChecked(true);
    }
    const bool selection = bound && fEditor->textCursor().hasSelection();
    fCut->setEnabled(selection);
    fCopy->setEnabled(selection);
    fPaste->setEnabled(bound && fEditor->canPaste());
    // Asked of the document directly, because undoAvailable only reports changes and a newly bound
    // editor needs the present state.
    fUndo->setEnabled(bound && fEditor->document()->isUndoAvailable());
    fUpdating = false;
}
