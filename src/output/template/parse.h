#pragma once
// Internal: the parsed form of a template text with all its named templates.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "output/template/ast.h"
#include "output/template/template.h"

namespace qv::tmpl::detail {

struct TemplateSet {
  std::string name;    // the template the text was parsed as
  std::string source;  // the text, for line and column of errors
  FuncMap funcs;
  std::map<std::string, std::unique_ptr<ast::ListNode>, std::less<>> trees;

  const ast::ListNode* find(std::string_view n) const {
    auto it = trees.find(n);
    return it == trees.end() ? nullptr : it->second.get();
  }
  // "NAME:LINE:COL" of a byte offset (column counted from 0).
  std::string location(size_t pos) const;
};

Result<std::shared_ptr<TemplateSet>> parseSet(std::string name, std::string_view text, FuncMap funcs);

}  // namespace qv::tmpl::detail
