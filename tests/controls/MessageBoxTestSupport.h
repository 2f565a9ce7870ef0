#pragma once

#include "controls/MessageBox.h"

#include <QStringList>

namespace hvtest {

// The texts of the message boxes shown so far.
inline QStringList MessageTexts()
{
    QStringList texts;
    for (const TMessageBox::TMessage& message : TMessageBox::Shown())
        texts << message.Text;
    return texts;
}

} // namespace hvtest
