#pragma once

#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "reports/ClientCsv.h"
#include "reports/RichText.h"
#include "reports/ui/ClientEditor.h"
#include "tests/reports/ReportTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace hvtest {

// The stored form of a short rich text.
inline QString StoredInformation(const QString& text)
{
    return CompressRtf(QByteArrayLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ") +
                       text.toUtf8() + QByteArrayLiteral("\\par}"));
}

// A root of its own on a fake clock; message boxes scripted.
class TClientsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        QObject::connect(&Root->Events(), &THourvaneEvents::ClientsChanged,
                         [this] { ++ClientsChanged; });
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        DestroyHourvane();
        SetClock(nullptr);
    }

    THourvaneClient* AddClient(const QString& name, const QString& contact = QString())
    {
        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName(name);
        client->SetContact(contact);
        return client;
    }

    // Everything the clients hold, in order.
    QByteArray Snapshot() const { return ClientsCsv(Root->Clients(), true); }

    TFakeClock Clock{EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0)};
    THourvane* Root = nullptr;
    THourvaneIdleShell Shell;
    int ClientsChanged = 0;
};

// Typing at the end of an edit's text (filling puts the caret first).
template <typename W> void Type(W* widget, const QString& text)
{
    if constexpr (std::is_same_v<W, QLineEdit>)
        widget->end(false);
    QTest::keyClicks(widget, text);
}

// Runs Steps on the modal dialog once it is up; a dialog the steps leave open is cancelled.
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

// The widget drawn at 100 % and 200 % into HV_SHOT_DIR as Name-1x.png and Name-2x.png.
inline void Shot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const int ratio : {1, 2}) {
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        widget.render(&image);
        image.save(QStringLiteral("%1/%2-%3x.png").arg(folder, name).arg(ratio));
    }
}

} // namespace hvtest
