#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QTimer;
class THourvaneClient;
class THourvane;

// A rich-text editor with its formatting toolbar, as the client screens take it in: the stored
// string in and out, and a signal for each change the user makes (typing or the toolbar), none
// for a string set from code. Until the text is edited the string set is given back unchanged.
class TClientInformationEditor : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void SetCompressedString(const QString& value) = 0;
    virtual QString CompressedString() const = 0;

Q_SIGNALS:
    void Changed();
};

// Makes the information editor of one client editor; empty where the program has none: the
// information is then not shown and never written.
using TClientInformationFactory = std::function<TClientInformationEditor*(QWidget* parent)>;

// The program's information editor: a text edit under the rich-text toolbar. Typing counts as
// a change while the edit has the focus, a toolbar command always.
TClientInformationFactory RichTextInformationEditor();

// The frame that edits one client: number, name, contact, address, postal code, city, state,
// e-mail, two telephones, tax number and the information. Typing is committed in one step
// CommitDelayMs after the last change; whoever moves on (another client, delete, import,
// export, another page, "Ok") calls CommitPending first, so no edit waits for the timer.
class THVANClientEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CommitDelayMs = 250;

    // The clients of Root (a load swaps the lists: never kept as a reference).
    THVANClientEditor(THourvane& root, const TClientInformationFactory& information,
                      QWidget* parent = nullptr);

    // The client the commit writes into; setting it fills the controls without a commit (a
    // commit pending for the client before is dropped: commit it first).
    THourvaneClient* Client() const { return fClient; }
    void SetClient(THourvaneClient* client);
    // A client that is not in the list yet (a dialog's own until "Ok"), filled in the same way:
    // nobody hears its commits, and its number is taken only while no client of the list has
    // it, checked again at every CommitPending since the list may have changed meanwhile.
    void SetNewClient(THourvaneClient* client);
    // The number edit's text was taken at the last commit.
    bool Valid() const { return fValid; }
    bool IsUpdating() const { return fIsUpdating; }
    bool Pending() const;
    // Runs a pending commit now (for a new client, always); Valid.
    bool CommitPending();
    // After a refused number the edit shows the client's number again (the page); otherwise
    // it keeps the text for the user to mend (the dialog).
    void SetResetRefusedNumber(bool value) { fResetRefusedNumber = value; }
    bool HasInformationEditor() const { return fInformation != nullptr; }
    QLineEdit* FirstEdit() const { return edName; }
    QLineEdit* NumberEdit() const { return edClientNumber; }

Q_SIGNALS:
    // After each commit.
    void Changed();

private:
    QLineEdit* AddEdit(const char* name, const QString& hint);
    void EditChanged();
    void Commit();
    bool CommitNumber(THourvaneClient& client);
    void Fill();

    THourvane& fRoot;
    THourvaneClient* fClient = nullptr;
    bool fValid = true;
    bool fNewClient = false;
    bool fIsUpdating = false;
    bool fResetRefusedNumber = false;
    QTimer* Timer1 = nullptr;
    QLabel* lbClient = nullptr;
    QLabel* lbInfo = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edClientNumber = nullptr;
    QLineEdit* edContact = nullptr;
    QLineEdit* edAddress = nullptr;
    QLineEdit* edPostal = nullptr;
    QLineEdit* EdCity = nullptr;
    QLineEdit* edCountry = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* edTelephone1 = nullptr;
    QLineEdit* edTelephone2 = nullptr;
    QLineEdit* edTaxNumber = nullptr;
    TClientInformationEditor* fInformation = nullptr;
};
