#include "app/shell/HeaderWiring.h"

#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneHeader.h"
#include "app/tray/MainFormTray.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Color.h"

#include <QWidget>

void WireMainFormHeader(IHeaderWindow& window, THourvane& root)
{
    QWidget* context = &window.Widget();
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
    QObject::connect(header, &THourvaneHeader::PageClicked, context,
                     [&window](THVANPageType page) { window.OnPageChange(page); });
    QObject::connect(header, &THourvaneHeader::HelpToggled, context, [](bool down) {
        // The data file keeps it as the help button's state.
        BalloonHintsEnabled = down;
        if (!down)
            CancelHelpHint();
    });
    QObject::connect(header, &THourvaneHeader::BugReportClicked, context,
                     [context, header] { TMessageBox::Browse(context, header->BugReportURL()); });
    // The web links of the selected project over its activity table, where the user asked for
    // the viewer ("HourvaneWebView").
    header->SetWebViewAvailable(TWebViewFrame::Enabled());
    QObject::connect(header, &THourvaneHeader::WebViewClicked, context, [&window] {
        window.SetPageType(pptProject);
        if (THourvaneProjectPage* page = window.ProjectPage();
            page && window.PageType() == pptProject)
            page->ShowWebLinks();
    });
    QObject::connect(list, &THourvaneListBox::SelectionChanged, header,
                     [header] { header->update(); });
}
