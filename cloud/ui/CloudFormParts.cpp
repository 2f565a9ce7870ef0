#include "cloud/ui/CloudFormParts.h"

#include "core/services/MervoDPI.h"
#include "platform/Cp1252.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace {

class TCp1252Validator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return FitsCp1252(input) ? Acceptable : Invalid;
    }
};

} // namespace

void MakePasswordEdit(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setValidator(new TCp1252Validator(edit));
}

QWidget* MakeCloudHeader(const QString& caption, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlHeader"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0x2B, 0x57, 0x9A));
    palette.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(palette);
    // Roles of its own: under a parent painting in another role (the drop-down host paints in
    // its button colour) the strip would take that role on and show dark text on the host's
    // colour instead of its own.
    panel->setBackgroundRole(QPalette::Window);
    panel->setForegroundRole(QPalette::WindowText);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(ScaleSizeToDPI(4), ScaleSizeToDPI(6), ScaleSizeToDPI(4),
                               ScaleSizeToDPI(6));
    auto* label = new QLabel(caption, panel);
    label->setObjectName(QStringLiteral("lbHeader"));
    label->setForegroundRole(QPalette::WindowText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    label->setFont(font);
    layout->addWidget(label);
    return panel;
}
