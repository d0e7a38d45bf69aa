#pragma once

#include "core/mediaserver/cdsobject.h"

#include <QString>
#include <memory>
#include <vector>

// A Search's SearchCriteria, parsed once and matched against objects:
// "*", or relations joined by "and", "or" and parentheses, where a relation
// is "upnp:class derivedfrom \"...\"", "upnp:class = \"...\"",
// "dc:title contains \"...\"" (letter case ignored), "dc:title = \"...\"" or
// "<property> exists true|false". Anything else is refused (error 708), so
// SearchCapabilities says exactly what is matched. The text is at most
// maxLength characters and maxTerms relations deep.
class SearchCriteria
{
public:
    static constexpr int maxLength = 1024;
    static constexpr int maxTerms = 32;

    static QString capabilities() { return QStringLiteral("upnp:class,dc:title"); }

    SearchCriteria();
    ~SearchCriteria();
    SearchCriteria(SearchCriteria &&) noexcept;
    SearchCriteria &operator=(SearchCriteria &&) noexcept;

    bool parse(const QString &text);
    bool matches(const CdsObject &o) const;
    // True for "*".
    bool matchesAll() const { return !m_root; }

    struct Node;

private:
    std::unique_ptr<Node> m_root; // null: "*"
};
