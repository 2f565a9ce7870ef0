#include "app/shell/HeaderWiring.h"

#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/MainFormTray.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Color.h"

void WireMainFormHeader(THourvaneMainForm& window, THourvane& root)
{
    THourvaneHeader* header = &window.Header();
    THourvaneListBox* list = window.ProjectList();
    header->FollowModel(root);
    header->IconIndex = [&window] {
        return window.TrayIcon() ? window.TrayIcon()->IconIndex() : 0;
    };
    // The triangle in the colour of the project in view: the list's selection.
    header->MarkColor = [list] {
        const THourvaneProject* selected = list ? list->Selected() : nullptr;
        return selected ? selected->Color() : TColor(clWhite);
    };
    header->SetSupportURL(QStringLiteral(HOURVANE_SUPPORT_URL));
    header->SetHelpDown(BalloonHintsEnabled);
    QObject::connect(header, &THourvaneHeader::PageClicked, &window,
                     &THourvaneMainForm::OnPageChange);
    QObject::connect(header, &THourvaneHeader::HelpToggled, &window, [](bool down) {
        // The data file keeps it as the help button's state.
        BalloonHintsEnabled = down;
        if (!down)
            CancelHelpHint();
    });
    QObject::connect(header, &THourvaneHeader::BugReportClicked, &window,
                     [&window, header] { TMessageBox::Browse(&window, header->BugReportURL()); });
    // The web links of the selected project over its activity table, where the user asked for
    // the viewer ("HourvaneWebView").
    header->SetWebViewAvailable(TWebViewFrame::Enabled());
    QObject::connect(header, &THourvaneHeader::WebViewClicked, &window, [&window] {
        window.SetPageType(pptProject);
        if (THourvaneProjectPage* page = window.ProjectPage();
            page && window.PageType() == pptProject)
            page->ShowWebLinks();
    });
    QObject::connect(list, &THourvaneListBox::SelectionChanged, header,
                     [header] { header->update(); });
}
