#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TFloatGrid;

// Splits lines of text into the cells of a grid, at a delimiter or at fixed character
// positions, with a live preview. The controls keep the names the grid's screens and tests
// know them by.
class TImportTableForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportTableForm(QWidget* parent = nullptr);
    ~TImportTableForm() override;

    // Sizes the preview and the field list to Target (none: a preview of five columns) and
    // takes Lines into the editor (none: the sample lines); then the preview.
    void Setup(TFloatGrid* target, const QStringList* lines);

    // Splits the editor's text into Grid: the target on OK, StringGrid1 for the preview.
    // False, Grid unchanged, when the text would grow it beyond the grid's cell limit.
    bool ImportData(TFloatGrid& grid, QString* error = nullptr);
    void CheckListBox1Update();
    // Reads a text file into the editor, guesses the delimiter and refreshes the preview.
    bool LoadFile(const QString& fileName, QString* error = nullptr);

    // The handlers, public so that screens and tests drive the dialog as a user would.
    void Button1Click(); // the preview
    void RadioButton1Click();
    void RichEdit1Change();
    void Button3Click();
    void SpeedButton1Click();
    void CheckListBox1ClickCheck();

    int OrgColCount = 0;

    QLabel* Label2 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    TFloatGrid* FloatGrid1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Label4 = nullptr;
    QFrame* Bevel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label1 = nullptr;
    TFloatGrid* StringGrid1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    // Plain information boxes; tests record them instead.
    virtual void ShowMessage(const QString& text);
    virtual QString PromptOpenFile();

private:
    void BuildControls();
    QStringList EditorLines() const;
    QButtonGroup* fModeGroup = nullptr;
    QButtonGroup* fDelimiterGroup = nullptr;
    bool fUpdatingList = false;
};

// The dialog while ExecuteImportTableForm shows it; null otherwise.
extern TImportTableForm* ImportTableForm;

// Shows the dialog modally for Grid with Data in its editor and imports on OK.
void ExecuteImportTableForm(TFloatGrid& grid, const QStringList* lines);
