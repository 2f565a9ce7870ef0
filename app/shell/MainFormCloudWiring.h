#pragma once

#include <QObject>
#include <functional>

class IHourvaneShell;
class QWidget;
class THourvane;
class THourvaneHeader;
class THourvaneListBox;
class THourvanePageStack;
class THourvaneProjectPage;
class THourvaneTray;
class TMainFormCloud;
class THVANSettingsFrame;
class TMainFormTimers;
class TProjectListFilters;

// The pieces of the window its cloud side is wired to, each for what it gives: the shell (the
// silent save, the page in front, the refreshes), the page table (the project, settings and
// users pages as made), the project list (its selection) and filters (its refill), the header's
// cloud and users buttons, the tray's balloons, the cloud timers and the window as the parent
// of the password dialog and as the one the user may be looking at.
struct TMainFormCloudParts
{
    THourvane& Root;
    IHourvaneShell& Shell;
    THourvanePageStack& Pages;
    THourvaneListBox& List;
    TProjectListFilters& Filters;
    THourvaneHeader& Header;
    THourvaneTray& Tray;
    TMainFormTimers& Timers;
    QWidget& Window;
};

// The window's side of the cloud made and wired: its answers (the demanded password change
// saved at once), its signals to the pages, the cloud menu under the cloud button (its
// connection changes to the cloud side, its actions to the project list and "Select cloud
// projects") and the status line in the project page.
class TMainFormCloudWiring : public QObject
{
    Q_OBJECT

public:
    TMainFormCloudWiring(const TMainFormCloudParts& parts, QObject* parent);
    // The cloud side goes first: no result reaches a window being taken apart.
    ~TMainFormCloudWiring() override;
    TMainFormCloudWiring(const TMainFormCloudWiring&) = delete;
    TMainFormCloudWiring& operator=(const TMainFormCloudWiring&) = delete;

    TMainFormCloud& Cloud() const { return *fCloud; }
    // The settings page's cloud parts, whether the cloud side (Cloud, null until made) is there
    // yet or not: the refresh button's readiness, a change of the connection (else the list
    // refilled alone) and "Cloud refresh".
    static void WireSettingsPage(THVANSettingsFrame& page, std::function<TMainFormCloud*()> cloud,
                                 std::function<void()> fillProjects);
    // A project page made (before or after): it takes the status line.
    void PlaceStatusLine(THourvaneProjectPage& page);

private:
    void OpenCloudMenu(QWidget* anchor);
    void FillProjects();

    TMainFormCloudParts fParts;
    TMainFormCloud* fCloud = nullptr;
};
