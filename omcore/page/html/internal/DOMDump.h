#pragma once

// A canonical text form of a document tree, one node per line, for comparing our reader with
// another HTML5 parser (testing/html5-diff prints the same form from parse5's tree).
//
//   | <!DOCTYPE html>                 doctype (ids in quotes when either is set)
//   | <html>                          element, "<svg name>" / "<math name>" for foreign ones
//   |   lang="en"                     attribute, in document order; "xlink href=..." when namespaced
//   |   "text\n"                      text, as a JSON string
//   |   <!-- " comment " -->          comment, its data as a JSON string
//   |   content                       a template's content, its nodes one level deeper
//
// Each line starts with "| " and two spaces per level of depth.

#include <string>

#include "omcore/page/html/DOM.h"

namespace omcore::detail {

std::string canonicalDOMDump(const DOMNode& root);

}  // namespace omcore::detail
