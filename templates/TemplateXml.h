// What the shipped layout plug-ins share: a small reader of the template data's XML (elements,
// the tree document's NODE names, text and entities, nothing else), the reading of its numbers
// and the copy of a text into the host's buffer. Header only: a plug-in needs the standard
// library and the plug-in interface alone.
#ifndef HOURVANE_TEMPLATE_XML_H
#define HOURVANE_TEMPLATE_XML_H

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hvtemplate {

using Text = std::u16string;

struct TNode
{
    Text Name;
    Text Value;
    std::vector<std::unique_ptr<TNode>> Children;

    // The first child of that name. The layouts look up every row, line and cell by its
    // indexed name ("Row[41]"): a node of many children is looked up through an index of its
    // names, made at its first lookup, so that reading a report of n rows stays linear.
    const TNode* Child(const Text& name) const
    {
        if (Children.size() <= ScannedChildren) {
            for (const auto& child : Children) {
                ++NamesCompared();
                if (child->Name == name)
                    return child.get();
            }
            return nullptr;
        }
        if (fIndex.empty()) {
            fIndex.reserve(Children.size());
            // The first of a name wins, as in the scan.
            for (const auto& child : Children) {
                ++NamesCompared();
                fIndex.emplace(child->Name, child.get());
            }
        }
        ++NamesCompared();
        const auto found = fIndex.find(name);
        return found == fIndex.end() ? nullptr : found->second;
    }
    Text ChildValue(const Text& name) const
    {
        const TNode* child = Child(name);
        return child ? child->Value : Text();
    }

    // The names this thread's lookups have compared or indexed: the tests hold the plug-ins'
    // reading to a number of steps that grows with the rows, not with their square.
    static size_t& NamesCompared()
    {
        static thread_local size_t count = 0;
        return count;
    }

private:
    // A row's cells and a line's values are few: a scan of them costs less than an index.
    static constexpr size_t ScannedChildren = 16;
    mutable std::unordered_map<Text, const TNode*> fIndex;
};

constexpr int MaxDepth = 64;

class TXmlReader
{
public:
    explicit TXmlReader(const Text& source) : fSource(source) {}

    std::unique_ptr<TNode> Read()
    {
        SkipProlog();
        if (!Peek(u'<'))
            return nullptr;
        return Element(0);
    }

private:
    bool AtEnd() const { return fPos >= fSource.size(); }
    bool Peek(char16_t c) const { return !AtEnd() && fSource[fPos] == c; }
    bool StartsWith(const char16_t* s) const
    {
        size_t i = 0;
        for (; s[i]; ++i)
            if (fPos + i >= fSource.size() || fSource[fPos + i] != s[i])
                return false;
        return true;
    }
    void SkipTo(const char16_t* s)
    {
        while (!AtEnd() && !StartsWith(s))
            ++fPos;
        for (size_t i = 0; s[i] && !AtEnd(); ++i)
            ++fPos;
    }
    void SkipSpace()
    {
        while (!AtEnd() && (fSource[fPos] == u' ' || fSource[fPos] == u'\t' ||
                            fSource[fPos] == u'\r' || fSource[fPos] == u'\n'))
            ++fPos;
    }
    void SkipProlog()
    {
        while (true) {
            SkipSpace();
            if (StartsWith(u"<?"))
                SkipTo(u"?>");
            else if (StartsWith(u"<!--"))
                SkipTo(u"-->");
            else if (StartsWith(u"<!"))
                SkipTo(u">");
            else
                return;
        }
    }
    Text NameToken()
    {
        const size_t start = fPos;
        while (!AtEnd()) {
            const char16_t c = fSource[fPos];
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'>' || c == u'/' ||
                c == u'=')
                break;
            ++fPos;
        }
        return fSource.substr(start, fPos - start);
    }

    static void AppendCodePoint(Text& out, uint32_t cp)
    {
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }

    static Text Decode(const Text& raw)
    {
        Text out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'&') {
                out += raw[i];
                continue;
            }
            // An entity is short: the search for its end stops there, so that a text of many
            // bare "&" is read in one pass.
            const size_t semi = raw.substr(i, 13).find(u';');
            if (semi == Text::npos) {
                out += raw[i];
                continue;
            }
            const Text entity = raw.substr(i + 1, semi - 1);
            if (entity == u"amp")
                out += u'&';
            else if (entity == u"lt")
                out += u'<';
            else if (entity == u"gt")
                out += u'>';
            else if (entity == u"quot")
                out += u'"';
            else if (entity == u"apos")
                out += u'\'';
            else if (entity.size() >= 2 && entity[0] == u'#') {
                uint32_t cp = 0;
                const bool hex = entity[1] == u'x' || entity[1] == u'X';
                for (size_t k = hex ? 2 : 1; k < entity.size(); ++k) {
                    const char16_t c = entity[k];
                    uint32_t digit = 0;
                    if (c >= u'0' && c <= u'9')
                        digit = c - u'0';
                    else if (hex && c >= u'a' && c <= u'f')
                        digit = c - u'a' + 10;
                    else if (hex && c >= u'A' && c <= u'F')
                        digit = c - u'A' + 10;
                    else {
                        cp = 0xFFFD;
                        break;
                    }
                    cp = cp * (hex ? 16 : 10) + digit;
                    if (cp > 0x10FFFF) {
                        cp = 0xFFFD;
                        break;
                    }
                }
                AppendCodePoint(out, cp);
            } else {
                out += raw.substr(i, semi + 1);
            }
            i += semi;
        }
        return out;
    }

    std::unique_ptr<TNode> Element(int depth)
    {
        if (depth > MaxDepth)
            return nullptr;
        ++fPos; // '<'
        auto node = std::make_unique<TNode>();
        const Text tag = NameToken();
        node->Name = tag;
        // Attributes: the tree document names its nodes by a Name attribute.
        while (true) {
            SkipSpace();
            if (AtEnd())
                return node;
            if (StartsWith(u"/>")) {
                fPos += 2;
                return node;
            }
            if (Peek(u'>')) {
                ++fPos;
                break;
            }
            const Text attribute = NameToken();
            SkipSpace();
            if (!Peek(u'=')) {
                if (!AtEnd())
                    ++fPos;
                continue;
            }
            ++fPos;
            SkipSpace();
            if (AtEnd())
                return node;
            const char16_t quote = fSource[fPos];
            if (quote != u'"' && quote != u'\'')
                continue;
            ++fPos;
            const size_t end = fSource.find(quote, fPos);
            if (end == Text::npos) {
                fPos = fSource.size();
                return node;
            }
            const Text value = Decode(fSource.substr(fPos, end - fPos));
            fPos = end + 1;
            if (attribute == u"Name" && tag == u"NODE")
                node->Name = value;
        }
        Text text;
        while (!AtEnd()) {
            if (StartsWith(u"</")) {
                SkipTo(u">");
                break;
            }
            if (StartsWith(u"<!--")) {
                SkipTo(u"-->");
                continue;
            }
            if (StartsWith(u"<br/>")) {
                // The tree document writes a line break inside a text so.
                text += u'\n';
                fPos += 5;
                continue;
            }
            if (Peek(u'<')) {
                if (auto child = Element(depth + 1))
                    node->Children.push_back(std::move(child));
                else
                    return node;
                continue;
            }
            const size_t next = fSource.find(u'<', fPos);
            const size_t end = next == Text::npos ? fSource.size() : next;
            text += fSource.substr(fPos, end - fPos);
            fPos = end;
        }
        if (node->Children.empty())
            node->Value = Decode(text);
        return node;
    }

    const Text& fSource;
    size_t fPos = 0;
};

inline Text Indexed(const char16_t* name, size_t index)
{
    Text result = name;
    result += u'[';
    const std::string digits = std::to_string(index);
    result.append(digits.begin(), digits.end());
    result += u']';
    return result;
}

// The data writes its numbers with "." whatever the program's locale; std::stod would read
// them by the C locale, which the program sets from the environment (a "0.25" is 0 under
// de_DE).
inline double ToDouble(const Text& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    const char* begin = narrow.data();
    const char* end = begin + narrow.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin)
        return 0;
    return value;
}

// Copies a text into the host's buffer for TemplateGetInfo, cut to its capacity and always ended
// by a zero.
inline void CopyInfo(const char16_t* text, char16_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return;
    int32_t i = 0;
    for (; text[i] && i < capacity - 1; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
}

} // namespace hvtemplate

#endif
