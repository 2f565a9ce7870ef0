#pragma once

#include "grid/FloatGridModel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>

class TFloatGrid;
class TFloatEditInplaceEdit;

// The list of the pop-up: Tab reaches its key steps.
class TListBox2 : public QListWidget
{
    Q_OBJECT

public:
    using QListWidget::QListWidget;
    std::function<bool(QKeyEvent*)> OnKey;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The edit line of the pop-up: grey InitialText while empty, the wheel scrolls the list.
class TFloatGridEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
    QString InitialText;
    QWidget* FocusControl = nullptr;
    std::function<bool(QKeyEvent*)> OnKey;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

using TAutoCompleteDrawItemEvent = std::function<void(
    QPainter& canvas, int index, const QString& text, const QRect& rect, bool& defaultDraw)>;

// A list that drops down under (or over) a cell to pick from, with an edit line to type
// into: filtering as the user types, item names split at separator characters into levels,
// sized to the screen's work area.
class TAutoCompletePopup : public QWidget
{
    Q_OBJECT

public:
    explicit TAutoCompletePopup(QWidget* owner);

    // The full list; the opener fills it before Open.
    TGridStrings& Items() { return fItems2; }
    QRect AutoCompleteRect;
    bool AutoAdjustWidth() const { return fAutoAdjustWidth; }
    void SetAutoAdjustWidth(bool value) { fAutoAdjustWidth = value; }
    QString AutoCompleteChars = QStringLiteral(".");
    TAutoCompleteDrawItemEvent OnDrawItem;
    std::function<void(QObject*, const QString&, TGridStrings&, QString&)> OnGetItems;

    virtual void Open();
    // The pop-up's parts, for the screens' and the tests' eyes.
    TListBox2* ListBox() const { return fListBox; }
    TFloatGridEdit* Editor() const { return fEditor; }
    bool OpensUpward() const { return fUp; }
    bool IsPartialResult() const { return fIsPartialResult; }
    const QString& Prefix() const { return fPrefix; }
    // The entry shown at a list row as an index into Items (-1 when none).
    int ItemIndexAt(int listRow) const;

protected:
    virtual void PaintListItem(QPainter& canvas, int index, const QString& text, const QRect& rect,
                               bool selected);
    virtual void ApplyValue(bool cancelled);
    virtual int GetPopupMode() const { return 0; }
    virtual int GetInitialIndex() const { return -1; }
    virtual QString GetInitialText() const { return QString(); }
    virtual void GetItems(const QString& line, TGridStrings& items, QString& prefix);
    // Where the focus goes when the pop-up closes.
    virtual void FocusOwner() {}
    // Tab accepted: the owner moves on.
    virtual void OwnerTab() {}
    // Backspace past the start of a completed word: the owner deletes on.
    virtual void OwnerBackspace() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QString SelectedItem() const;
    // The entry of Items behind the selected row (-1 when none).
    int SelectedIndex() const;
    bool ChoiceComplete() const;
    bool fListboxChanged = false;

private:
    friend class TPopupPaintBox;
    void UpdateList(const QString& text);
    void FilterItems(QString text, TGridStrings& items, QString& prefix, bool& isPartial);
    void SetPopupBounds();
    void ShowEditor();
    void MarkListChanged();
    void ClearListChanged();
    void LayoutHeader();
    void Close(bool apply, bool cancelled);
    bool ListKey(QKeyEvent* event);
    bool EditKey(QKeyEvent* event);
    void ListChar(QChar c);
    void PaintButtonBox(QPainter& p, const QRect& r);
    void PaintEditBox(QPainter& p, const QRect& r);
    bool HasItem(const QString& text) const;
    QChar Separator() const;

    TListBox2* fListBox;
    int fInitialHeight = 0;
    QWidget* fHeader;
    TFloatGridEdit* fEditor;
    QWidget* fBtnPaintBox;
    QWidget* fEdtPaintBox;
    bool fAutoAdjustWidth = true;
    bool fIsPartialResult = false;
    bool fIsEditing = false;
    bool fUp = true;
    TGridStrings fItems2;
    QString fPrefix;
    TGridStrings fShown;
    int fItemHeight = 18;
    bool fClosing = false;
};

// The pop-up bound to one grid: reads the cell, writes the choice back and reports it.
class TFloatGridPopup : public TAutoCompletePopup
{
    Q_OBJECT

public:
    explicit TFloatGridPopup(TFloatGrid* grid);

    void Open() override;

    TFloatGrid* FloatGrid;
    int Row = -1;
    int Col = -1;
    // 0 text, 1 index, 2 object, 3 free text, 4 a word of the text editor.
    int DataType = 0;
    QPointer<TFloatEditInplaceEdit> InplaceEdit;

protected:
    void PaintListItem(QPainter& canvas, int index, const QString& text, const QRect& rect,
                       bool selected) override;
    void ApplyValue(bool cancelled) override;
    int GetPopupMode() const override;
    int GetInitialIndex() const override;
    QString GetInitialText() const override;
    void GetItems(const QString& line, TGridStrings& items, QString& prefix) override;
    void FocusOwner() override;
    void OwnerTab() override;
    void OwnerBackspace() override;
    void hideEvent(QHideEvent* event) override;
};
