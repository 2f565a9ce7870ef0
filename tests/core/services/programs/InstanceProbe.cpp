// A small program for the single-instance tests: it prints "false" when it is the running
// instance and then serves later starts until killed, printing "received:" and each command line
// handed over; it prints "true" and ends when another instance runs.
#include "core/services/HourvaneOtherInstance.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void PrintLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RegisterInstanceMessage(QStringLiteral("HVAN_APP_INST"));
    QObject::connect(
        &InstanceMessages(), &TInstanceMessages::Received,
        [](const QString& commandLine) { PrintLine(QStringLiteral("received:") + commandLine); });
    const bool other = OtherInstanceRunning();
    PrintLine(other ? QStringLiteral("true") : QStringLiteral("false"));
    if (other)
        return 0;
    return app.exec();
}
