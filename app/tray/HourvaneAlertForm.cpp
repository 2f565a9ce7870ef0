#include "app/tray/HourvaneAlertForm.h"

#include "controls/IconsUnit.h"
#include "controls/ProjectTile.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// The popup's dark ground, $3D3D4D.
const QColor WindowColor(77, 61, 61);
constexpr TColor QuestionColor = 0xAEFFFF;
constexpr TColor QuestionButtonColor = 0x6CE4F5;
constexpr TColor RunningTileColor = 0x42E2EC;
constexpr TColor AlternateTileColor = 0xF4F4F4;
constexpr TColor TileColor = 0xFFFFFF;
// The info edit at rest and while it is edited.
const QColor InfoRestColor(0xFA, 0xFA, 0xE3);

constexpr int CloseQuestionDataType = 1000;
constexpr int CloseQuestionTimeOut = 10;
constexpr uint64_t HeaderRefreshInterval = 15000;
constexpr int QuestionRefreshInterval = 60000;

enum TProjectMenuTag : uint8_t
{
    pmOpenActivities = 1,
    pmAddActivity,
    pmExport,
    pmCreateReport,
    pmToggleTimerInPast
};

THourvane* Root()
{
    return HourvaneExists() ? GetHourvane() : nullptr;
}

THourvaneActivity* RunningActivity()
{
    THourvane* root = Root();
    return root ? root->ActiveActivity() : nullptr;
}

int64_t RunningActivityID()
{
    THourvaneActivity* activity = RunningActivity();
    return activity ? activity->ID() : 0;
}

int LogicalHeight(const QImage& image)
{
    return image.isNull() ? 0 : qRound(image.height() / image.devicePixelRatio());
}

void SetEditColor(QLineEdit& edit, const QColor& color)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, color);
    edit.setPalette(palette);
}

} // namespace

QFont AlertFont(bool light, int points, bool bold)
{
    const size_t type = static_cast<size_t>(AlertFontType) < FontFaceNames.size()
                            ? static_cast<size_t>(AlertFontType)
                            : static_cast<size_t>(ftArialDefault);
    QFont font(QString::fromLatin1(light ? LightFontFaceNames[type] : FontFaceNames[type]));
    font.setPointSize(ScaleFontSize(points));
    font.setBold(bold);
    if (light && !bold)
        font.setWeight(QFont::Light);
    return font;
}

QPoint AlignedMenuTopLeft(const QPoint& anchor, const QSize& menu, bool alignRight,
                          bool alignBottom)
{
    return QPoint(alignRight ? anchor.x() - menu.width() : anchor.x(),
                  alignBottom ? anchor.y() - menu.height() : anchor.y());
}

bool PopupMayStart(const TProjectData* project)
{
    const auto* model = dynamic_cast<const THourvaneProject*>(project);
    return !model || model->UserType() != utReadOnly;
}

bool PopupMayEditTime(const TProjectData* project)
{
    const auto* model = dynamic_cast<const THourvaneProject*>(project);
    if (!model)
        return true;
    switch (model->UserType()) {
    case utOwner:
    case utReadWrite:
    case utPersonal:
    case utModerator:
        return true;
    default:
        return false;
    }
}

// --- TProjectButton ---

TProjectButton::TProjectButton(TProjectButtons& list, TProjectData* project, int index)
    : TAeroButton(nullptr), fProjects(list), fData(project), fIndex(index)
{
    if (const auto* model = dynamic_cast<const THourvaneProject*>(project))
        fSerial = model->Serial();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TProjectButton::InStartZone(const QPoint& point) const
{
    return point.x() >= 0 && point.x() <= S(26) && point.y() >= 0 && point.y() <= height();
}

bool TProjectButton::InMenuZone(const QPoint& point) const
{
    return point.x() >= width() - S(26) && point.x() <= width() && point.y() >= 0 &&
           point.y() <= height();
}

void TProjectButton::DrawCustomContent(QPainter& canvas, bool& drawDefault)
{
    drawDefault = false;
    if (!fData)
        return;
    canvas.setFont(AlertFont(false, 9));
    DrawProjectTile(canvas, *fData, QRect(0, 0, width(), height()), fProjects.Layout(), State(),
                    Color());
}

void TProjectButton::mouseMoveEvent(QMouseEvent* event)
{
    TAeroButton::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    const bool start = p.x() < S(26) && fData && (fData->GetActive() || PopupMayStart(fData));
    setCursor(start || p.x() > width() - 24 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TProjectButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<TProjectButton> self(this);
    TAeroButton::mouseReleaseEvent(event);
    if (!self || event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (InStartZone(p)) {
        if (OnPausePlayClick)
            OnPausePlayClick(this);
    } else if (InMenuZone(p)) {
        fProjects.OpenProjectMenu(this);
    }
}

void TProjectButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    TAeroButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && fData)
        fProjects.Parent().RaiseProperties(fData);
}

void TProjectButton::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->globalPos();
    fProjects.OpenProjectMenu(this, &at);
}

// --- TProjectQuestion ---

TProjectQuestion::TProjectQuestion(TProjectQuestionList& list, QWidget* parent)
    : TAeroPanel(parent), fQuestions(list)
{
    SetColor(QuestionColor);
    SetAeroStyle(asNone);
    TIconListLibrary& icons = GetIconLibrary();
    SetImages(0, &icons.LargeImageList());
    SetImageIndex(0, icons.GetImageListIndex(QStringLiteral("Alert")));
    SetImageLeft(4);
    SetImageTop(S(6));

    fHeaderLabel = new QLabel(this);
    fHeaderLabel->setObjectName(QStringLiteral("fHeaderLabel"));
    fHeaderLabel->setFont(AlertFont(false, 12, true));
    fHeaderLabel->setWordWrap(true);
    fHeaderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fHeaderLabel->setGeometry(S(42), S(4), S(100), S(20));
    fCaptionLabel = new QLabel(this);
    fCaptionLabel->setObjectName(QStringLiteral("fCaptionLabel"));
    fCaptionLabel->setFont(AlertFont(true, 10));
    fCaptionLabel->setWordWrap(true);
    fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fCaptionLabel->setGeometry(S(42), S(22), S(100), 2 * S(16));
    fTimeLabel = new QLabel(this);
    fTimeLabel->setObjectName(QStringLiteral("fTimeLabel"));
    fTimeLabel->setFont(AlertFont(true, 10));
    QPalette blue = fTimeLabel->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xC0));
    fTimeLabel->setPalette(blue);
    for (QLabel* label : {fHeaderLabel, fCaptionLabel, fTimeLabel}) {
        QPalette palette = label->palette();
        if (label != fTimeLabel)
            palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const auto makeButton = [this](const char* name, const char* caption, bool yes) {
        auto* button = new TAeroButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->SetCaption(QString::fromLatin1(caption));
        button->setFont(AlertFont(true, 12));
        // A shade darker than the panel, so they read as buttons.
        button->SetColor(QuestionButtonColor);
        button->SetAeroStyle(asNone);
        button->SetDrawEdges(true);
        button->resize(S(50), S(25) - S(2));
        button->setCursor(Qt::PointingHandCursor);
        button->OnClick = [this, yes](QObject*) { QuestionAnswered(yes); };
        return button;
    };
    fYes = makeButton("fYes", "Yes", true);
    fNo = makeButton("fNo", "No", false);

    fTimer.setInterval(1000);
    QObject::connect(&fTimer, &QTimer::timeout, this, [this] { QuestionCountdown(); });
    fRefreshTimer.setInterval(QuestionRefreshInterval);
    QObject::connect(&fRefreshTimer, &QTimer::timeout, this, [this] {
        if (RefreshTexts())
            fQuestions.ProjectButtons().ReAlign();
    });
}

TProjectQuestion::~TProjectQuestion() = default;

QString TProjectQuestion::HeaderText() const
{
    return fHeaderLabel->text();
}

void TProjectQuestion::SetHeaderText(const QString& value)
{
    fHeaderLabel->setText(value);
}

QString TProjectQuestion::CaptionText() const
{
    return fCaptionLabel->text();
}

void TProjectQuestion::SetCaptionText(const QString& value)
{
    fCaptionLabel->setText(value);
    fCaptionLabel->setVisible(!value.isEmpty());
}

QString TProjectQuestion::TimeText() const
{
    return fTimeLabel->text();
}

void TProjectQuestion::SetTimeOut(int32_t value)
{
    fTimeOut = value;
    if (value > 0)
        fTimer.start();
}

// The height of a text wrapped into a width, in a label's font; 0 for no text.
static int WrappedHeight(const QLabel& label, int width)
{
    const QString text = label.text();
    if (text.isEmpty())
        return 0;
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text)
        .height();
}

int TProjectQuestion::QuestionHeight() const
{
    // The header wraps too: "Close Hourvane?" does not fit a compact popup in one line.
    const int headerWidth = width() - fHeaderLabel->x() - S(8);
    const int textWidth = width() - fCaptionLabel->x() - S(10);
    const int captionTop = fHeaderLabel->y() + WrappedHeight(*fHeaderLabel, headerWidth);
    const int h = S(7) + captionTop + WrappedHeight(*fCaptionLabel, textWidth);
    return std::max(h, 0) + S(25);
}

void TProjectQuestion::resizeEvent(QResizeEvent* event)
{
    TAeroPanel::resizeEvent(event);
    Arrange();
}

void TProjectQuestion::Arrange()
{
    const int w = width();
    const int h = height();
    const int headerWidth = std::max(1, w - fHeaderLabel->x() - S(8));
    fHeaderLabel->resize(headerWidth, WrappedHeight(*fHeaderLabel, headerWidth));
    const int textWidth = std::max(1, w - fCaptionLabel->x() - S(10));
    fCaptionLabel->setGeometry(fCaptionLabel->x(), fHeaderLabel->y() + fHeaderLabel->height(),
                               textWidth, WrappedHeight(*fCaptionLabel, textWidth));
    fYes->move(w / 2 - fYes->width() - S(5), h - S(25) - S(3));
    fNo->move(w / 2 + S(5), h - S(25) - S(3));
    PlaceTimeLabel();
}

void TProjectQuestion::PlaceTimeLabel()
{
    fTimeLabel->adjustSize();
    fTimeLabel->move(width() - S(4) - fTimeLabel->width(),
                     fNo->y() + (fNo->height() - fTimeLabel->height()) / 2);
}

void TProjectQuestion::QuestionCountdown()
{
    // Without a time-out there is nothing to count.
    if (fAnswered || !fTimer.isActive())
        return;
    --fTimeOut;
    fTimeLabel->setText(QStringLiteral("(%1s)").arg(fTimeOut));
    PlaceTimeLabel();
    if (fTimeOut < 0)
        QuestionAnswered(false);
}

bool TProjectQuestion::RefreshTexts()
{
    if (!fRefresher || fAnswered)
        return false;
    QString header = HeaderText();
    QString text = CaptionText();
    if (!fRefresher(header, text) || (header == HeaderText() && text == CaptionText()))
        return false;
    SetHeaderText(header);
    SetCaptionText(text);
    return true;
}

void TProjectQuestion::QuestionAnswered(bool confirmed)
{
    if (fAnswered)
        return;
    fAnswered = true;
    fTimer.stop();
    fRefreshTimer.stop();
    // What the user answers is what the panel says now.
    QPointer<TProjectQuestion> self(this);
    void* answerData = fData;
    if (fOnResponse) {
        const TQuestionEvent handler = fOnResponse;
        handler(this, answerData, fDataType, confirmed);
    }
    // The handler may have ended the popup with its panels.
    if (!self)
        return;
    fData = answerData;
    fQuestions.RemoveQuestion(this);
}

// --- TProjectQuestionList ---

TProjectQuestionList::~TProjectQuestionList()
{
    for (TProjectQuestion* question : fItems)
        delete question;
}

TProjectQuestion* TProjectQuestionList::Add(const QString& header, const QString& text, void* data,
                                            int32_t dataType, TQuestionEvent onResponse,
                                            int32_t timeOut)
{
    if (ByDataType(dataType))
        return nullptr;
    auto* question = new TProjectQuestion(*this, &fProjectButtons.Parent());
    question->setObjectName(QStringLiteral("Question%1").arg(dataType));
    question->SetHeaderText(header);
    question->SetCaptionText(text);
    question->fData = data;
    question->fDataType = dataType;
    question->fOnResponse = std::move(onResponse);
    question->SetTimeOut(timeOut);
    fItems.push_back(question);
    fProjectButtons.ReAlign();
    return question;
}

TProjectQuestion* TProjectQuestionList::ByDataType(int32_t dataType) const
{
    for (TProjectQuestion* question : fItems)
        if (question->DataType() == dataType)
            return question;
    return nullptr;
}

void TProjectQuestionList::RemoveQuestion(TProjectQuestion* question)
{
    const auto it = std::find(fItems.begin(), fItems.end(), question);
    if (it == fItems.end())
        return;
    fItems.erase(it);
    // Settled: no tick or refresh may reach it any more.
    question->fAnswered = true;
    question->fTimer.stop();
    question->fRefreshTimer.stop();
    // Its button may still be inside its click: the panel goes once that is over.
    question->hide();
    question->deleteLater();
    fProjectButtons.ReAlign();
}

void TProjectQuestionList::RefreshTexts()
{
    bool changed = false;
    for (TProjectQuestion* question : fItems) {
        changed = question->RefreshTexts() || changed;
        if (question->fRefresher && !question->fRefreshTimer.isActive())
            question->fRefreshTimer.start();
    }
    if (changed)
        fProjectButtons.ReAlign();
}

void TProjectQuestionList::SetRefresher(TProjectQuestion* question, TQuestionTexts refresher)
{
    question->fRefresher = std::move(refresher);
    if (question->fRefresher)
        question->fRefreshTimer.start();
    else
        question->fRefreshTimer.stop();
}

// --- TProjectButtons ---

TProjectButtons::TProjectButtons(TJvFormDesktopAlert& parent)
    : fParent(parent), fQuestions(std::make_unique<TProjectQuestionList>(*this))
{
    fInfoEdit = new QLineEdit(&fParent);
    fInfoEdit->setObjectName(QStringLiteral("fInfoEdit"));
    fInfoEdit->setFrame(false);
    // Focus only on a click: the popup must not look as if it were being typed into.
    fInfoEdit->setFocusPolicy(Qt::ClickFocus);
    fInfoEdit->setTextMargins(ScaledPx4, 0, 0, 0);
    fInfoEdit->hide();
    fInfoEdit->installEventFilter(this);
    SetEditColor(*fInfoEdit, InfoRestColor);
    TIconListLibrary& icons = GetIconLibrary();
    const int enter = icons.GetImageListIndex(QStringLiteral("Enter"));
    QIcon enterIcon;
    if (enter >= 0)
        enterIcon = QIcon(QPixmap::fromImage(icons.SmallImageList().Image(enter)));
    fInfoEnter = fInfoEdit->addAction(enterIcon, QLineEdit::TrailingPosition);
    fInfoEnter->setObjectName(QStringLiteral("InfoEnter"));
    fInfoEnter->setVisible(false);
    connect(fInfoEnter, &QAction::triggered, this, &TProjectButtons::InfoEditCommit);
    connect(fInfoEdit, &QLineEdit::textEdited, this, &TProjectButtons::InfoEditChanged);

    fbtnTask = new TAeroButton(&fParent);
    fbtnTask->setObjectName(QStringLiteral("fbtnTask"));
    fbtnTask->SetAeroStyle(asNone);
    fbtnTask->SetColor(0xD0F0F0);
    fbtnTask->setFont(AlertFont(false, 9));
    fbtnTask->hide();
    fbtnTask->OnClick = [this](QObject*) { TaskButtonClick(); };

    fTaskPopupMenu = std::make_unique<QMenu>();
    fTaskPopupMenu->setObjectName(QStringLiteral("fTaskPopupMenu"));
    fProjectMenu = std::make_unique<QMenu>();
    fProjectMenu->setObjectName(QStringLiteral("fProjectMenu"));
    const std::array<const char*, 5> captions = {"Open activities", "Add activity...", "Export",
                                                 "Create report", "Toggle timer in past"};
    for (size_t i = 0; i < captions.size(); ++i) {
        QAction* action = fProjectMenu->addAction(QString::fromLatin1(captions[i]));
        const int tag = static_cast<int>(i) + 1;
        action->setData(tag);
        connect(action, &QAction::triggered, this,
                [this, tag] { ProjectMenuCommand(tag, fMenuSerial, fMenuData); });
    }
}

TProjectButtons::~TProjectButtons()
{
    fQuestions.reset();
    for (TProjectButton* tile : fItems)
        delete tile;
    fItems.clear();
}

void TProjectButtons::SetLayout(THVanLayout value)
{
    fLayout = value;
    ReAlign();
}

TProjectButton* TProjectButtons::Add(TProjectData* data)
{
    auto* tile = new TProjectButton(*this, data, Count());
    tile->setObjectName(QStringLiteral("ProjectButton%1").arg(Count()));
    tile->SetAeroStyle(asNone);
    tile->SetDown(data && data->GetActive());
    tile->OnPausePlayClick = [this](TProjectButton* sender) { PausePlayClick(sender); };
    tile->hide();
    fItems.push_back(tile);
    return tile;
}

void TProjectButtons::Clear()
{
    // A tile may be inside its own click (its start zone, its menu): it goes once that is over.
    for (TProjectButton* tile : fItems) {
        tile->hide();
        tile->deleteLater();
    }
    fItems.clear();
}

TProjectButton* TProjectButtons::GetButtonByData(const TProjectData* data) const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() == data)
            return tile;
    return nullptr;
}

TProjectButton* TProjectButtons::GetButtonByID(int32_t id) const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() && tile->Data()->GetID() == id)
            return tile;
    return nullptr;
}

void TProjectButtons::RemoveProject(const TProjectData* project)
{
    for (size_t i = fItems.size(); i-- > 0;) {
        TProjectButton* tile = fItems[i];
        if (tile->Data() != project)
            continue;
        fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(i));
        tile->hide();
        tile->deleteLater();
    }
    if (fMenuData == project)
        fMenuData = nullptr;
}

TProjectData* TProjectButtons::ActiveProject() const
{
    for (TProjectButton* tile : fItems)
        if (tile->Data() && tile->Data()->GetActive())
            return tile->Data();
    return nullptr;
}

void TProjectButtons::ReAlign()
{
    QWidget& window = fParent;
    int top = S(48);
    fInfoEdit->hide();
    fbtnTask->hide();
    int width = window.width();
    if (fLayout == ptlDefault)
        width = S(270);
    else if (fLayout == ptlCompact)
        width = S(190);
    if (width != window.width() && window.isVisible())
        window.move(window.x() + window.width() - width, window.y());

    for (int i = 0; i < fQuestions->Count(); ++i) {
        TProjectQuestion* question = fQuestions->GetQuestion(i);
        question->setGeometry(1, top, width - 2, S(52));
        const int height = question->QuestionHeight();
        question->setGeometry(1, top, width - 2, height);
        question->Arrange();
        question->show();
        question->raise();
        top += height;
    }

    const int screenHeight = ScreenHeight      ? ScreenHeight()
                             : window.screen() ? window.screen()->geometry().height()
                                               : 768;
    const int limit = static_cast<int>(std::nearbyint(screenHeight * 80 / 100.0));
    int visible = 0;
    TProjectData* active = ActiveProject();
    const int64_t runningID = RunningActivityID();
    for (TProjectButton* tile : fItems) {
        TProjectData* data = tile->Data();
        if (!data || data->GetArchived() || top > limit) {
            tile->hide();
            continue;
        }
        if (tile->parentWidget() != &window)
            tile->setParent(&window);
        tile->SetColor(visible % 2 == 1 ? AlternateTileColor : TileColor);
        tile->SetDown(data->GetActive());
        int height = S(26);
        if (data == active) {
            tile->SetColor(RunningTileColor);
            tile->SetLumaOffsetHot(0);
            tile->SetLumaOffsetPressed(0);
            height = S(56);
            // Typing goes on undisturbed; a switch of activity refills the edit.
            if (!(fInfoEdit->hasFocus() && fInfoActivity == runningID)) {
                fFilling = true;
                fInfoEdit->setText(data->GetText());
                fFilling = false;
                fInfoEdit->setCursorPosition(0);
            }
            fInfoActivity = runningID;
            BuildTaskMenu();
            if (fLayout == ptlDefault) {
                fInfoEdit->setGeometry(S(32), top + S(30), width - S(124), S(20));
                fbtnTask->setGeometry(width - S(86), top + S(30), S(80), S(20));
            } else if (fLayout == ptlCompact) {
                fInfoEdit->setGeometry(S(32), top + S(30), width - S(84), S(20));
                fbtnTask->setGeometry(width - S(46), top + S(30), S(40), S(20));
            }
            fInfoEdit->show();
            fInfoEdit->raise();
            if (fLayout != ptlNone) {
                ShowTaskCaption(data->GetTask());
                fbtnTask->show();
                fbtnTask->raise();
            }
        } else {
            tile->SetLumaOffsetHot(-25);
        }
        tile->setGeometry(1, top, width - 2, height);
        tile->show();
        top += height;
        Redraw(*tile);
        ++visible;
    }
    if (!active)
        fInfoActivity = 0;
    const QSize size(width, top + S(26));
    window.resize(size);
    if (OnLaidOut)
        OnLaidOut(size);
}

void TProjectButtons::RefreshButtons()
{
    for (TProjectButton* tile : fItems)
        if (tile->isVisible())
            Redraw(*tile);
}

void TProjectButtons::RefreshRunning()
{
    for (TProjectButton* tile : fItems)
        if (tile->isVisible() && tile->Data() && tile->Data()->GetActive())
            Redraw(*tile);
}

void TProjectButtons::Redraw(TProjectButton& tile)
{
    // Drawn at the next paint, once, however often the layout runs before it.
    tile.SetRequiresUpdate(true);
    tile.update();
}

TProjectData* TProjectButtons::Resolve(int64_t serial, TProjectData* data) const
{
    if (serial != 0) {
        THourvane* root = Root();
        return root ? root->ProjectBySerial(serial) : nullptr;
    }
    return data && GetButtonByData(data) ? data : nullptr;
}

void TProjectButtons::PausePlayClick(TProjectButton* sender)
{
    TProjectData* clicked = sender ? sender->Data() : nullptr;
    if (!clicked)
        return;
    TProjectData* running = ActiveProject();
    THourvane* root = Root();
    if (root && root->ActiveProject())
        running = root->ActiveProject();
    if (running == clicked) {
        clicked->SetActive(false);
    } else {
        // A read-only member cannot book time: the click changes nothing, the running timer
        // goes on.
        if (!PopupMayStart(clicked))
            return;
        if (running)
            running->SetActive(false);
        clicked->SetActive(true);
    }
    EndInfoEditing();
    ReAlign();
}

void TProjectButtons::OpenProjectMenu(TProjectButton* tile, const QPoint* atScreen)
{
    if (!tile || !tile->Data())
        return;
    fMenuSerial = tile->Serial();
    fMenuData = tile->Data();
    const bool editor = PopupMayEditTime(tile->Data());
    for (QAction* action : fProjectMenu->actions()) {
        const int tag = action->data().toInt();
        if (tag == pmAddActivity || tag == pmToggleTimerInPast)
            action->setEnabled(editor);
    }
    const QPoint topLeft =
        atScreen ? *atScreen : ProjectMenuTopLeft(*tile, fProjectMenu->sizeHint());
    fProjectMenu->popup(topLeft);
}

QPoint TProjectButtons::ProjectMenuTopLeft(const TProjectButton& tile, const QSize& menu) const
{
    const int w = tile.width();
    switch (fParent.Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w - S(26), S(26))), menu, false, false);
    case dapTopRight:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w, S(26))), menu, true, false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w - S(26), 0)), menu, false, true);
    default:
        return AlignedMenuTopLeft(tile.mapToGlobal(QPoint(w, 0)), menu, true, true);
    }
}

QPoint TProjectButtons::TaskMenuTopLeft(const QSize& menu) const
{
    const TAeroButton& b = *fbtnTask;
    switch (fParent.Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(0, b.height())), menu, false, false);
    case dapTopRight:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(b.width(), b.height())), menu, true, false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(0, 0)), menu, false, true);
    default:
        return AlignedMenuTopLeft(b.mapToGlobal(QPoint(b.width(), 0)), menu, true, true);
    }
}

void TProjectButtons::ProjectMenuCommand(int tag, int64_t serial, TProjectData* data)
{
    TProjectData* project = Resolve(serial, data);
    if (!project)
        return;
    THourvane* root = Root();
    QPointer<TProjectButtons> self(this);
    switch (tag) {
    case pmOpenActivities:
        fParent.RaiseProperties(project);
        break;
    case pmExport:
        fParent.RaiseExport(project);
        break;
    case pmCreateReport:
        fParent.RaiseReport(project);
        break;
    case pmAddActivity: {
        auto* model = dynamic_cast<THourvaneProject*>(project);
        if (!model || !root || !AddActivity || !PopupMayEditTime(project))
            return;
        THourvaneActivity* running = root->ActiveActivity();
        if (running && !PopupMayEditTime(running->Project()))
            return;
        const double notBefore = running ? running->StartTime() : 0;
        TPopupActivityChoice choice;
        QPoint place = fActivityWindowPosition;
        const bool started = AddActivity(place, *model, choice, notBefore);
        // The dialog's loop may have ended the popup, the project or the running activity.
        if (!self)
            return;
        fActivityWindowPosition = place;
        if (!started || !(root = Root()))
            return;
        model = root->ProjectBySerial(serial);
        if (!model)
            return;
        if (THourvaneProject* now = root->ActiveProject())
            now->SetActivePast(false, choice.Start);
        model->SetActivePast(true, choice.Start);
        if (root->ActiveProject() == model) {
            if (!choice.Task.isEmpty())
                model->UpdateTaskAndPrice(choice.Task);
            if (THourvaneActivity* activity = root->ActiveActivity();
                activity && !choice.Status.isEmpty()) {
                activity->SetStatus(choice.Status);
                activity->SetModified();
            }
            model->SetText(choice.Description);
        }
        if (self)
            ReAlign();
        break;
    }
    case pmToggleTimerInPast: {
        if (!root || !SelectTime || !PopupMayEditTime(project))
            return;
        THourvaneActivity* running = root->ActiveActivity();
        if (running && !PopupMayEditTime(running->Project()))
            return;
        double time = Now();
        const double notBefore = running ? running->StartTime() : 0;
        QPoint place = fTimeWindowPosition;
        const bool chosen = SelectTime(time, place, notBefore);
        if (!self)
            return;
        fTimeWindowPosition = place;
        if (!chosen || !(root = Root()))
            return;
        project = Resolve(serial, serial ? nullptr : data);
        if (!project)
            return;
        THourvaneProject* now = root->ActiveProject();
        if (now)
            now->SetActivePast(false, time);
        if (project != now)
            project->SetActivePast(true, time);
        if (self)
            ReAlign();
        break;
    }
    default:
        break;
    }
}

void TProjectButtons::BuildTaskMenu()
{
    TProjectData* active = ActiveProject();
    QStringList names;
    if (active)
        active->GetTaskList(names);
    if (names == fTaskNames && !fTaskPopupMenu->actions().isEmpty())
        return;
    fTaskNames = names;
    fTaskPopupMenu->clear();
    for (const QString& name : names) {
        QAction* action = fTaskPopupMenu->addAction(name);
        connect(action, &QAction::triggered, this, [this, name] { TaskMenuClick(name); });
    }
}

void TProjectButtons::ShowTaskCaption(const QString& task)
{
    fbtnTask->SetCaption(
        fLayout == ptlCompact && !task.isEmpty() ? task.left(1) + QStringLiteral("...") : task);
    fbtnTask->setToolTip(task);
    fbtnTask->FullRefresh();
}

void TProjectButtons::TaskButtonClick()
{
    BuildTaskMenu();
    fTaskPopupMenu->popup(TaskMenuTopLeft(fTaskPopupMenu->sizeHint()));
}

void TProjectButtons::TaskMenuClick(const QString& task)
{
    TProjectData* active = ActiveProject();
    if (!active)
        return;
    active->UpdateTaskAndPrice(task);
    ShowTaskCaption(task);
}

void TProjectButtons::InfoEditChanged(const QString& text)
{
    if (fFilling)
        return;
    // Only into the activity the edit was filled from: after a switch the keys were meant
    // for the old one.
    TProjectData* active = ActiveProject();
    if (!active || fInfoActivity == 0 || fInfoActivity != RunningActivityID())
        return;
    active->SetText(text);
}

void TProjectButtons::InfoEditCommit()
{
    TProjectData* active = ActiveProject();
    if (active && fInfoActivity != 0 && fInfoActivity == RunningActivityID())
        active->SetText(fInfoEdit->text());
    EndInfoEditing();
}

void TProjectButtons::EndInfoEditing()
{
    fInfoEnter->setVisible(false);
    fInfoEdit->clearFocus();
    SetEditColor(*fInfoEdit, InfoRestColor);
}

bool TProjectButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fInfoEdit) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The popup shows without taking the focus; a click into the edit asks for it so
            // the keys arrive.
            fParent.activateWindow();
            fInfoEdit->setFocus(Qt::MouseFocusReason);
            SetEditColor(*fInfoEdit, Qt::white);
            fInfoEnter->setVisible(true);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                InfoEditCommit();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- TJvDesktopAlertButton ---

TJvDesktopAlertButton::TJvDesktopAlertButton(QWidget* parent) : QWidget(parent)
{
    resize(S(21), S(21));
    setCursor(Qt::PointingHandCursor);
}

void TJvDesktopAlertButton::SetImageIndex(int index)
{
    if (index != fImageIndex) {
        fImageIndex = index;
        update();
    }
}

void TJvDesktopAlertButton::SetCaption(const QString& caption)
{
    fCaption = caption;
    update();
}

void TJvDesktopAlertButton::paintEvent(QPaintEvent*)
{
    const bool image = fImages && fImageIndex >= 0 && fImageIndex < fImages->Count();
    if (!image && fCaption.isEmpty())
        return;
    QPainter canvas(this);
    const int d = fPressed ? 1 : 0;
    const int iw = fImages ? fImages->Width() : 16;
    const int ih = fImages ? fImages->Height() : 16;
    if (fCaption.isEmpty()) {
        if (fHot)
            canvas.fillRect(rect(), QColor(255, 255, 255, 40));
        if (image)
            fImages->Draw(canvas, (width() - iw) / 2 + d, (height() - ih) / 2 + d, fImageIndex,
                          isEnabled());
        return;
    }
    if (image)
        fImages->Draw(canvas, 2 + d, (height() - ih) / 2 + d, fImageIndex, isEnabled());
    QFont font = AlertFont(false, 9);
    canvas.setFont(font);
    canvas.setPen(fHot ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    const int left = iw + S(6) + S(2);
    const QRect text(left, 0, width() - left, height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    canvas.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
}

void TJvDesktopAlertButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        fPressed = true;
        update();
    }
}

void TJvDesktopAlertButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = fPressed;
    fPressed = false;
    update();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
}

void TJvDesktopAlertButton::enterEvent(QEnterEvent*)
{
    fHot = true;
    update();
}

void TJvDesktopAlertButton::leaveEvent(QEvent*)
{
    fHot = false;
    update();
}

// --- TJvFormDesktopAlert ---

TJvFormDesktopAlert::TJvFormDesktopAlert()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("JvFormDesktopAlert"));
    setWindowTitle(QStringLiteral("Hourvane"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(S(270), S(76));
    TIconListLibrary& icons = GetIconLibrary();
    PlayButtonIndex = icons.GetImageListIndex(QStringLiteral("PlayButton"));
    PauseButtonIndex = icons.GetImageListIndex(QStringLiteral("PauseButton"));

    tbMinimize = new TJvDesktopAlertButton(this);
    tbMinimize->setObjectName(QStringLiteral("tbMinimize"));
    tbMinimize->SetImages(&icons.SmallImageList());
    tbMinimize->SetImageIndex(icons.GetImageListIndex(QStringLiteral("MinimizeButton")));
    tbMinimize->resize(S(20), S(20));
    tbMinimize->setToolTip(QStringLiteral("Minimize to tray icon"));
    tbMinimize->OnClick = [this] {
        if (Closeable)
            hide();
    };
    tbProperties = new TJvDesktopAlertButton(this);
    tbProperties->setObjectName(QStringLiteral("tbProperties"));
    tbProperties->SetImages(&icons.SmallImageList());
    tbProperties->SetImageIndex(icons.GetImageListIndex(QStringLiteral("AdminButton")));
    tbProperties->SetCaption(QStringLiteral("Administer"));
    tbProperties->resize(
        QFontMetrics(AlertFont(false, 9)).horizontalAdvance(QStringLiteral("Administer")) + S(50),
        S(22));
    tbProperties->OnClick = [this] { RaiseProperties(nullptr); };

    auto* close = new QAction(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("acClose"));
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(close, &QAction::triggered, this, [this] { acCloseExecute(); });
    addAction(close);

    fProjects = std::make_unique<TProjectButtons>(*this);
    PlaceFooter();
    AddIntroSteps();
}

void TJvFormDesktopAlert::AddIntroSteps()
{
    // The tour outlives any one popup: its steps are made once and point at the newest one.
    struct TStep
    {
        const char* Title;
        const char* Text;
        QWidget* Control;
        TJvBalloonPosition Stem;
        int OffsetX;
        int OffsetY;
        const char* Link;
    };
    const TStep steps[] = {
        {"Welcome to Hourvane",
         "This is the first time you start hourvane. This introduction hints will guide you "
         "through the most important parts of the program. The close button at the top-right "
         "stops the introduction hint sequence. You can always enable the introduction hints in "
         "the settings panel.",
         this, bpLeftUp, S(13), S(13), "Close hints"},
        // The link to the notification area's settings has no counterpart here.
        {"Minimize to tray icon",
         "Minimizes the Hourvane to the tray icon. The color and animation of the Hourvane icon "
         "in the notification area indicates which timer is running at the moment. We recommend "
         "you to change the notification tray icon behaviour to show the Hourvane icon at all "
         "times (Show icon and notifications).",
         tbMinimize, bpLeftUp, 0, 2, nullptr},
        {"Start project", "Press this > icon to start a new activity timer.", this, bpAuto, S(13),
         S(61), nullptr},
        {"Administer projects",
         "Opens the Hourvane window window where you can administer the different projects, "
         "create reports and exports them and change the configuration.",
         tbProperties, bpAuto, 0, 2, "Administer now..."},
    };
    QPointer<TJvFormDesktopAlert> self(this);
    for (const TStep& step : steps) {
        const QString title = QString::fromLatin1(step.Title);
        TQuickHelpIntroControlItem* item = nullptr;
        for (const auto& existing : IntroTour().Items())
            if (existing->Group == QLatin1String("Popup") && existing->Title == title)
                item = dynamic_cast<TQuickHelpIntroControlItem*>(existing.get());
        if (!item) {
            auto made = std::make_unique<TQuickHelpIntroControlItem>(
                QStringLiteral("Popup"), title, QString::fromLatin1(step.Text), step.Control,
                step.Stem, step.OffsetX, step.OffsetY);
            if (step.Link)
                made->Links << QString::fromLatin1(step.Link);
            item = static_cast<TQuickHelpIntroControlItem*>(IntroTour().Add(std::move(made)));
        }
        item->Control = step.Control;
        const int index = static_cast<int>(&step - steps);
        item->OnHintQuery = [self, index](TQuickHelpIntroItem*, int link, bool& closeHint) {
            if (link != 0)
                return;
            if (index == 0) {
                IntroTour().Enabled = false;
                closeHint = true;
            } else if (index == 3) {
                closeHint = true;
                if (self)
                    self->RaiseProperties(nullptr);
            }
        };
    }
}

TJvFormDesktopAlert::~TJvFormDesktopAlert()
{
    // Nothing may reach the owner while the window goes.
    OnClose = nullptr;
    OnUserMove = nullptr;
    fProjects.reset();
}

void TJvFormDesktopAlert::SetIconImageList(const TImageList* value)
{
    fIconImageList = value;
    update(HeaderIconRect());
}

void TJvFormDesktopAlert::SetIconImageIndex(int value)
{
    fIconImageIndex = value;
    if (!isVisible())
        return;
    update(HeaderIconRect());
    update(HamburgerRect());
    const uint64_t now = GetTickCount64();
    if (now - fLastActiveProjectUpdate > HeaderRefreshInterval) {
        fLastActiveProjectUpdate = now;
        RefreshHeader();
        fProjects->RefreshRunning();
    }
}

void TJvFormDesktopAlert::RefreshHeader()
{
    fTotalText.clear();
    update(HeaderRect());
}

QRect TJvFormDesktopAlert::HeaderIconRect() const
{
    return QRect(0, 0, S(37), S(48));
}

QRect TJvFormDesktopAlert::HeaderRect() const
{
    return QRect(S(37), 0, std::max(0, width() - S(37) - S(26)), S(48));
}

QRect TJvFormDesktopAlert::HamburgerRect() const
{
    const int h = HamburgerPng1.isNull() ? 16 : LogicalHeight(HamburgerPng1);
    const int w = width();
    const int H = height();
    return QRect(QPoint(w - (S(26) + h) / 2 - 2, H - (S(26) + h) / 2),
                 QPoint(w - (S(26) - h) / 2 - 1, H - (S(26) - h) / 2 - 1));
}

void TJvFormDesktopAlert::PlaceFooter()
{
    tbMinimize->move(width() - S(24), S(28) / 2 - S(4));
    tbProperties->move(S(4), height() - S(24));
}

void TJvFormDesktopAlert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceFooter();
}

void TJvFormDesktopAlert::PaintHeaderIcon(QPainter& canvas)
{
    canvas.fillRect(HeaderIconRect(), WindowColor);
    if (fIconImageList)
        fIconImageList->Draw(canvas, S(12), S(12), fIconImageIndex);
    const QRect hamburger = HamburgerRect();
    canvas.fillRect(hamburger, WindowColor);
    if (!HamburgerPngW.isNull())
        canvas.drawImage(
            QRect(hamburger.topLeft(), HamburgerPngW.size() / HamburgerPngW.devicePixelRatio()),
            HamburgerPngW);
}

void TJvFormDesktopAlert::paintEvent(QPaintEvent* event)
{
    QPainter canvas(this);
    canvas.fillRect(event->rect(), WindowColor);
    PaintHeaderIcon(canvas);
    if (event->region().intersects(HeaderRect())) {
        ++fHeaderPaints;
        if (fTotalText.isEmpty() && fProjects->Totals())
            fTotalText = fProjects->Totals()->GetTotalStr(fProjects->Layout());
        canvas.setPen(Qt::white);
        const QFont bold = AlertFont(false, 12, true);
        const QFont light = AlertFont(true, 12);
        const QString first = QStringLiteral("Hour");
        const QString second = QStringLiteral("vane");
        canvas.setFont(bold);
        const QFontMetrics boldMetrics(bold);
        const int x = S(42);
        const int y = S(6);
        canvas.drawText(QRect(x, y, width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                        first);
        canvas.setFont(light);
        canvas.drawText(
            QRect(x + boldMetrics.horizontalAdvance(first), y, width(), boldMetrics.height()),
            Qt::AlignLeft | Qt::AlignTop, second);
        const int y2 = y + QFontMetrics(light).height();
        const QFont small = AlertFont(false, 8);
        canvas.setFont(small);
        const int right = width() - S(28);
        canvas.drawText(
            QRect(x, y2, std::max(0, right - x), QFontMetrics(small).height()),
            Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(small).elidedText(fTotalText, Qt::ElideRight, std::max(0, right - x)));
    }
    canvas.setPen(WindowColor);
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TJvFormDesktopAlert::DragZone(const QPoint& point) const
{
    if (HamburgerRect().contains(point) || HeaderIconRect().contains(point))
        return false;
    return (point.y() <= 2 && Moveable) || (MoveAnywhere && !childAt(point));
}

void TJvFormDesktopAlert::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton && HeaderIconRect().contains(p)) {
        if (fTrayMenu)
            fTrayMenu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !DragZone(p))
        return;
    fUserMoving = true;
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // No window manager to move it: the window follows the pointer itself.
    fDragging = true;
    fDragOffset = event->globalPosition().toPoint() - pos();
}

void TJvFormDesktopAlert::mouseMoveEvent(QMouseEvent* event)
{
    if (fDragging)
        move(event->globalPosition().toPoint() - fDragOffset);
}

void TJvFormDesktopAlert::mouseReleaseEvent(QMouseEvent* event)
{
    fDragging = false;
    if (event->button() == Qt::LeftButton && HamburgerRect().contains(event->position().toPoint()))
        OnHamburgerClick();
}

void TJvFormDesktopAlert::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (fUserMoving && isVisible() && OnUserMove)
        OnUserMove(pos());
}

void TJvFormDesktopAlert::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TJvFormDesktopAlert::closeEvent(QCloseEvent* event)
{
    // Only a window manager closes the window (a close key, a pager's menu): it asks like the
    // close command. The program itself hides it.
    event->ignore();
    acCloseExecute();
}

void TJvFormDesktopAlert::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void TJvFormDesktopAlert::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    fDragging = false;
    fUserMoving = false;
    if (OnClose)
        OnClose();
}

void TJvFormDesktopAlert::acCloseExecute()
{
    fProjects->Questions().Add(
        QStringLiteral("Close Hourvane?"), QString(), nullptr, CloseQuestionDataType,
        [this](void*, void*&, int32_t dataType, bool confirmed) {
            if (dataType == CloseQuestionDataType && confirmed && OnTerminate)
                OnTerminate();
        },
        CloseQuestionTimeOut);
}

QPoint TJvFormDesktopAlert::HamburgerMenuTopLeft(const QSize& menu) const
{
    const QRect r = HamburgerRect();
    switch (Position) {
    case dapTopLeft:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.left(), r.bottom() + 1)), menu, false,
                                  false);
    case dapTopRight:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.right() + 1, r.bottom() + 1)), menu, true,
                                  false);
    case dapBottomLeft:
        return AlignedMenuTopLeft(mapToGlobal(r.topLeft()), menu, false, true);
    default:
        return AlignedMenuTopLeft(mapToGlobal(QPoint(r.right() + 1, r.top())), menu, true, true);
    }
}

void TJvFormDesktopAlert::OnHamburgerClick()
{
    if (!fTrayMenu)
        return;
    fTrayMenu->popup(HamburgerMenuTopLeft(fTrayMenu->sizeHint()));
}

void TJvFormDesktopAlert::RaiseProperties(TProjectData* project)
{
    if (OnProperties)
        OnProperties(project);
}

void TJvFormDesktopAlert::RaiseExport(TProjectData* project)
{
    if (OnExport)
        OnExport(project);
}

void TJvFormDesktopAlert::RaiseReport(TProjectData* project)
{
    if (OnReport)
        OnReport(project);
}
