/*
 * Rebuilds template source from a parse tree, recursing through describe and its helpers. Spacing
 * is normalised: one blank between arguments and " | " between commands, however the source was
 * laid out.
 */
#include "output/template/ast.h"

namespace qv::tmpl::ast {
namespace {

void appendFields(std::string& out, const std::vector<std::string>& fields) {
  for (const auto& f : fields) {
    out += '.';
    out += f;
  }
}

// A pipeline used as an argument needs its parentheses back; without them (a | b).C would read as
// a | b.C.
void appendArg(std::string& out, const Node& n) {
  if (n.type == NodeType::Pipe) {
    out += '(';
    out += describe(n);
    out += ')';
  } else {
    out += describe(n);
  }
}

// Shared by if, range and with. The pipe and list must be set, as only elseList is tested for
// null. An if nested in the else list prints in full, giving {{else}}{{if .B}}y{{end}}{{end}}.
std::string branch(const char* keyword, const BranchNode& b) {
  std::string out = "{{";
  out += keyword;
  out += ' ';
  out += describe(*b.pipe);
  out += "}}";
  out += describe(*b.list);
  if (b.elseList) {
    out += "{{else}}";
    out += describe(*b.elseList);
  }
  out += "{{end}}";
  return out;
}

}  // namespace

std::string describe(const Node& n) {
  // The casts below are unchecked and rely on the type tag matching the node's class; a mismatched
  // tag would be undefined behaviour.
  switch (n.type) {
    case NodeType::Text: return static_cast<const TextNode&>(n).text;
    case NodeType::Action: return "{{" + describe(*static_cast<const ActionNode&>(n).pipe) + "}}";
    case NodeType::Pipe: {
      const auto& p = static_cast<const PipeNode&>(n);
      std::string out;
      for (size_t i = 0; i < p.decl.size(); ++i) {
        if (i > 0) out += ", ";
        out += describe(*p.decl[i]);
      }
      // Two declarations and one command print as "$i, $e := .Items"; with no declarations the
      // operator is dropped too.
      if (!p.decl.empty()) out += p.isAssign ? " = " : " := ";
      for (size_t i = 0; i < p.cmds.size(); ++i) {
        if (i > 0) out += " | ";
        out += describe(*p.cmds[i]);
      }
      return out;
    }
    case NodeType::Command: {
      std::string out;
      const auto& c = static_cast<const CommandNode&>(n);
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) out += ' ';
        appendArg(out, *c.args[i]);
      }
      return out;
    }
    case NodeType::Field: {
      std::string out;
      appendFields(out, static_cast<const FieldNode&>(n).fields);
      return out;
    }
    case NodeType::Chain: {
      const auto& c = static_cast<const ChainNode&>(n);
      std::string out;
      // The base goes through appendArg, so a pipeline base keeps its parentheses, as in (index .M
      // 1).Name.
      appendArg(out, *c.node);
      appendFields(out, c.fields);
      return out;
    }
    case NodeType::Variable: {
      const auto& v = static_cast<const VariableNode&>(n);
      std::string out = v.name;
      appendFields(out, v.fields);
      return out;
    }
    case NodeType::Identifier: return static_cast<const IdentifierNode&>(n).name;
    case NodeType::Dot: return ".";
    case NodeType::Nil: return "nil";
    case NodeType::Bool:
    case NodeType::Number:
    // Literals print their stored source text rather than their value, so a number too large to
    // use can still be shown.
    case NodeType::String: return static_cast<const LiteralNode&>(n).text;
    case NodeType::If: return branch("if", static_cast<const BranchNode&>(n));
    case NodeType::Range: return branch("range", static_cast<const BranchNode&>(n));
    case NodeType::With: return branch("with", static_cast<const BranchNode&>(n));
    case NodeType::Template: {
      const auto& t = static_cast<const TemplateNode&>(n);
      std::string out = "{{template \"";
      out += t.name;
      out += '"';
      if (t.pipe) {
        out += ' ';
        out += describe(*t.pipe);
      }
      out += "}}";
      return out;
    }
    case NodeType::Break: return "{{break}}";
    case NodeType::Continue: return "{{continue}}";
    case NodeType::List: {
      std::string out;
      // Nothing is put between the nodes, because whitespace in the template is part of the text
      // nodes.
      for (const auto& c : static_cast<const ListNode&>(n).nodes) out += describe(*c);
      return out;
    }
  }
  // Every listed kind returns above, so only a value outside the enum gets here.
  return {};
}

}  // namespace qv::tmpl::ast
