#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// A password edit of the cloud screens: the entry hidden, and a character the code page of the
// password hash lacks refused as it is typed or pasted (the service would see it as "?", so
// another password would open the account).
void MakePasswordEdit(QLineEdit* edit);

// The header strip over a cloud screen: its caption in white on the cloud blue, the height of
// two lines of the caption's font.
QWidget* MakeCloudHeader(const QString& caption, QWidget* parent);
