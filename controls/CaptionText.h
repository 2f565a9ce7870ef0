#pragma once

#include <QString>

// A user's text (a client, project, task, status, attribute or user name, a link's caption) as
// the caption of a button, check box, radio button, menu item or tab, or of a label with a
// buddy. Qt takes "&" there as the mark of a keyboard shortcut ("R&D" would show as "RD" with
// D underlined): doubled, the text shows as written.
QString CaptionText(const QString& userText);
