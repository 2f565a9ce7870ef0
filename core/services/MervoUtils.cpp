/*
 * Implements a name-to-integer map stored as a sorted vector, a folder listing filtered by mask,
 * and a request to bring a window to the front. Lookups by name rest on one binary search, which
 * is valid only while the vector stays ordered by CompareNames; Add is the sole place that
 * inserts, and it keeps that order. The listing lets QDir select by type and sort, then drops the
 * names that fail a regular expression built from the mask.
 */
#include "core/services/MervoUtils.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <algorithm>

namespace {

// Serves both ordering and equality, so the search and the duplicate test agree on which names are
// the same.
int CompareNames(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// A file mask as the callers write it: "*" is any run of characters, "?" any one character,
// and every other character stands for itself ("[2024]" is part of a name, not a set). The
// masks were written for a file system that ignores case.
QRegularExpression MaskExpression(const QString& mask)
{
    QString pattern;
    pattern.reserve(mask.size() * 2);
    for (const QChar c : mask) {
        // For example, the mask a?[1]* becomes a.\[1\].* here.
        if (c == u'*')
            pattern += QStringLiteral(".*");
        else if (c == u'?')
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the mask cover the whole name: *.txt accepts a.txt but not a.txt.bak.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

size_t TStringIntList::LowerBound(const QString& name) const
{
    // With Apple and Pear stored, banana gives 1 and Zebra gives 2, which equals Count(), so
    // callers test the position before reading the item there.
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), name,
                                     [](const std::pair<QString, int32_t>& item, const QString& n) {
                                         return CompareNames(item.first, n) < 0;
                                     });
    return static_cast<size_t>(it - fItems.begin());
}

void TStringIntList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
}

const QString& TStringIntList::Names(int index) const
{
    CheckIndex(index);
    return fItems[static_cast<size_t>(index)].first;
}

int TStringIntList::IndexOf(const QString& name) const
{
    const size_t pos = LowerBound(name);
    if (pos < fItems.size() && CompareNames(fItems[pos].first, name) == 0)
        return static_cast<int>(pos);
    return -1;
}

int TStringIntList::Add(const QString& name, int32_t value)
{
    const size_t pos = LowerBound(name);
    if (pos < fItems.size() && CompareNames(fItems[pos].first, name) == 0)
        return static_cast<int>(pos);
    // Later entries move up by one, so positions obtained before an insertion may no longer fit
    // their names.
    fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(pos), {name, value});
    return static_cast<int>(pos);
}

int32_t TStringIntList::TryGetValue(const QString& name, int32_t defaultValue) const
{
    // A stored value equal to defaultValue looks the same as an absent name; IndexOf tells them
    // apart.
    const int index = IndexOf(name);
    return index < 0 ? defaultValue : fItems[static_cast<size_t>(index)].second;
}

void TStringIntList::SetByName(const QString& name, int32_t value)
{
    const int index = IndexOf(name);
    if (index < 0)
        Add(name, value);
    else
        fItems[static_cast<size_t>(index)].second = value;
}

int32_t TStringIntList::GetByIndex(int index) const
{
    CheckIndex(index);
    return fItems[static_cast<size_t>(index)].second;
}

void TStringIntList::SetByIndex(int index, int32_t value)
{
    CheckIndex(index);
    fItems[static_cast<size_t>(index)].second = value;
}

bool ListFolderFiles(const QString& folder, const QString& mask, int attributes, QStringList& list,
                     bool clearList, bool fullPaths)
{
    // Happens before the folder check, so the list ends up empty even when the folder is missing.
    if (clearList)
        list.clear();
    QDir dir(folder.isEmpty() ? QStringLiteral("/") : folder);
    if (!dir.exists())
        return false;

    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (attributes & faDirectory)
        filters |= QDir::Dirs;
    if (attributes & faHidden)
        filters |= QDir::Hidden;
    if (attributes & faSysFile)
        filters |= QDir::System;
    dir.setFilter(filters);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QRegularExpression expression =
        MaskExpression(mask.isEmpty() ? QStringLiteral("*") : mask);
    QStringList names = dir.entryList();
    // Matching is done here because QDir's own name filters would read square brackets as a
    // character set.
    names.removeIf([&](const QString& name) { return !expression.match(name).hasMatch(); });
    if (names.isEmpty())
        return false;

    QString prefix;
    if (fullPaths) {
        prefix = folder;
        // Both /data and /data/ give /data/a.txt; an empty folder gives /a.txt, in line with the
        // root listed above.
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
    }
    for (const QString& name : names)
        list.append(prefix + name);
    return true;
}

bool ForceForegroundWindow(QWindow* window)
{
    if (!window)
        return false;
    const Qt::WindowStates states = window->windowStates();
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (states & Qt::WindowMinimized)
        window->setWindowStates(states & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->setVisible(true);
    if (window->isActive())
        return true;
    window->raise();
    window->requestActivate();
    if (window->isActive())
        return true;
    return window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}
