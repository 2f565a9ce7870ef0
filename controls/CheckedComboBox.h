#pragma once

#include <QComboBox>
#include <QVariant>
#include <vector>

class QStandardItemModel;

// A combo box whose entries are check boxes: the list stays open while entries are checked,
// the box shows the checked texts joined by ", ", and its context menu checks all, none or the
// opposite. Each entry may carry a value (a key, never a pointer into a model). Changed is
// sent once per user action.
class TCheckedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TCheckedComboBox(QWidget* parent = nullptr);

    void AddItem(const QString& text, const QVariant& value = QVariant());
    // Removes every entry; sends nothing.
    void ClearItems();
    int Count() const;
    QString ItemText(int index) const;
    QVariant ItemValue(int index) const;
    bool Checked(int index) const;
    // Sends Changed when the state changes.
    void SetChecked(int index, bool checked);
    std::vector<int> CheckedIndexes() const;
    bool AnyChecked() const;
    void CheckAll();
    void UncheckAll();
    void InvertAll();
    // The checked texts joined by ", ".
    QString DisplayText() const;
    // Shown while nothing is checked.
    void SetEmptyText(const QString& text);
    // Opens the list at least as wide as its widest entry, so no entry is cut.
    void showPopup() override;

Q_SIGNALS:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(int index);
    void SetAll(int mode); // 0 uncheck, 1 check, 2 invert

    QStandardItemModel* fModel;
    QString fEmptyText;
    // A press began in the open list: only its release checks an entry, never the release of
    // the click that opened the list under the pointer.
    bool fPressInList = false;
};
