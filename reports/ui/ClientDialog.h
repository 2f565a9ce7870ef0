#pragma once

#include "reports/ui/ClientEditor.h"

#include <QDialog>
#include <memory>

class THourvaneClient;
class THourvane;

namespace Ui {
class TClientDialog;
}

// The modal dialog around a client editor: "Ok" first commits what was typed and closes only
// when the number was taken; it is enabled while the last commit took the number.
class TClientDialog : public QDialog
{
    Q_OBJECT

public:
    TClientDialog(THourvane& root, const TClientInformationFactory& information,
                  QWidget* parent = nullptr);
    ~TClientDialog() override;

    THourvaneClient* Client() const { return fClientEdit->Client(); }
    void SetClient(THourvaneClient* client) { fClientEdit->SetClient(client); }
    THVANClientEditor& Editor() const { return *fClientEdit; }

    // "Add new client": a client with the next number, filled in by the user and added to the
    // list on "Ok" only. The client, or null when the dialog was cancelled.
    static THourvaneClient* NewClient(THourvane& root, const TClientInformationFactory& information,
                                      QWidget* parent);

private Q_SLOTS:
    void btnOKClick();
    void EditorChanged();

private:
    std::unique_ptr<Ui::TClientDialog> fUi;
    THVANClientEditor* fClientEdit = nullptr;
};
