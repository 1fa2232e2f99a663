#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

// The text of the first element named `name` at or below `node` and its following siblings,
// searched depth first; nothing when there is none. For tests that read an upload document back.
inline std::optional<std::string> elementText(xmlNode* node, const char* name)
{
    for (xmlNode* child = node; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST name) == 0) {
            xmlChar* text = xmlNodeGetContent(child);
            std::string value = text ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
            return value;
        }
        if (auto found = elementText(child->children, name))
            return found;
    }
    return std::nullopt;
}
