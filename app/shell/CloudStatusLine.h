#pragma once

#include "platform/Color.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;
class THourvane;
class THourvaneProject;
class TIndicator;

// What the cloud status line shows: its text, the glyph before it and their colours.
struct TCloudStatus
{
    QString Text;
    char16_t Glyph = 0;
    TColor Line = 0;
    TColor GlyphColor = 0;
};

// The project page's cloud status line: the status glyph (a click synchronises the selected
// project), the busy indicator in the glyph's place and the line itself (a double click runs
// the periodic synchronisation now). It shows only for a cloud project.
class TCloudStatusLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr TColor Grey = 0x808080;
    static constexpr TColor Red = 0x0000FF;
    static constexpr TColor Green = 0x008000;
    static constexpr char16_t GlyphWarning = u'\xF071';
    static constexpr char16_t GlyphCheck = u'\xF00C';
    static constexpr char16_t GlyphCloud = u'\xF0C2';

    explicit TCloudStatusLine(QWidget* parent = nullptr);

    // Shows Status; the glyph only while no synchronisation runs.
    void Show(const TCloudStatus& status);
    // No cloud project: nothing shows.
    void HideLine();
    // The busy indicator in the glyph's place while a synchronisation runs.
    void SetBusy(bool busy);

    QLabel* lbStatus;
    QLabel* lbCloudStatus;
    TIndicator* idSyncing;

Q_SIGNALS:
    void StatusClicked();
    void LineDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The line for Project: none (hidden) without a project or for a local one. Failure is the
// latest connection failure (0: none); a project's own failure comes after it, then work not
// confirmed by the cloud yet, then the project's result, each with the time of the last round
// that went through and the transfer statistics.
std::optional<TCloudStatus> CloudStatusOf(const THourvane& root, const THourvaneProject* project,
                                          int32_t failure);
// Activities of a project the cloud has not confirmed yet, as the line tells them.
QString CloudWaitingText(int count);
