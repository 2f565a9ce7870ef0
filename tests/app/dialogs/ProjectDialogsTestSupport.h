#pragma once

// What the dialog and drop-down tests share: a fresh model, finding a named control, acting on
// a modal dialog once its loop runs, and drawing a widget for a look.

#include "core/model/HourvaneUnit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

namespace hvtest {

// Runs what the event loop still holds (an earlier test's windows deleted later), then starts
// the model anew: the empty one it returns.
inline THourvane* FreshHourvane()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    DestroyHourvane();
    return GetHourvane();
}

// The child control of that object name; a missing one fails the test (and gives null).
template <class T> T* Child(QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline void Click(QWidget& dialog, const char* button)
{
    Child<QPushButton>(dialog, button)->click();
}

// Runs Steps on the modal dialog once it is up (a nested one too); a dialog the steps leave
// open is cancelled, so that a failing test cannot hang in the dialog's loop.
inline void WhenShown(const std::function<void(QDialog&)>& steps)
{
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// The widget drawn at 100 % and 200 % into HV_SHOT_DIR as Name-1x.png and Name-2x.png, when
// that is set. False when a picture could not be written.
inline bool Shot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    bool saved = true;
    for (const int ratio : {1, 2}) {
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        widget.render(&image);
        saved = image.save(folder + QStringLiteral("/%1-%2x.png").arg(name).arg(ratio)) && saved;
    }
    return saved;
}

} // namespace hvtest
