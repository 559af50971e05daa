#pragma once
// Parse trees of templates. Nodes remember their byte offset in the source so
// execution errors can say line and column.
#include <memory>
#include <string>
#include <vector>

#include "output/template/value.h"

namespace qv::tmpl {
struct Func;
}

namespace qv::tmpl::ast {

enum class NodeType {
  Text, Action, Pipe, Command, Field, Chain, Variable, Identifier, Dot, Nil, Bool, Number, String,
  If, Range, With, Template, Break, Continue, List,
};

struct Node {
  NodeType type;
  size_t pos;
  Node(NodeType t, size_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};
using NodePtr = std::unique_ptr<Node>;

struct ListNode : Node {
  explicit ListNode(size_t p) : Node(NodeType::List, p) {}
  std::vector<NodePtr> nodes;
};

struct TextNode : Node {
  TextNode(size_t p, std::string t) : Node(NodeType::Text, p), text(std::move(t)) {}
  std::string text;
};

// $x, or $x.Field.Chain
struct VariableNode : Node {
  VariableNode(size_t p, std::string n) : Node(NodeType::Variable, p), name(std::move(n)) {}
  std::string name;
  std::vector<std::string> fields;
};

struct CommandNode : Node {
  explicit CommandNode(size_t p) : Node(NodeType::Command, p) {}
  std::vector<NodePtr> args;
};

struct PipeNode : Node {
  explicit PipeNode(size_t p) : Node(NodeType::Pipe, p) {}
  bool isAssign = false;  // $x = ... rather than $x := ...
  std::vector<std::unique_ptr<VariableNode>> decl;
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode : Node {
  ActionNode(size_t p, std::unique_ptr<PipeNode> pp) : Node(NodeType::Action, p), pipe(std::move(pp)) {}
  std::unique_ptr<PipeNode> pipe;
};

// .A.B
struct FieldNode : Node {
  FieldNode(size_t p, std::vector<std::string> f) : Node(NodeType::Field, p), fields(std::move(f)) {}
  std::vector<std::string> fields;
};

// (pipeline).A.B
struct ChainNode : Node {
  ChainNode(size_t p, NodePtr n) : Node(NodeType::Chain, p), node(std::move(n)) {}
  NodePtr node;
  std::vector<std::string> fields;
};

struct IdentifierNode : Node {
  IdentifierNode(size_t p, std::string n) : Node(NodeType::Identifier, p), name(std::move(n)) {}
  std::string name;
  const tmpl::Func* func = nullptr;  // a registered function, or
  int builtin = -1;            // a built-in (see builtins.h)
};

// Literals hold the value they stand for; `error` is set for numbers that
// cannot be used (too large), reported when executed.
struct LiteralNode : Node {
  LiteralNode(NodeType t, size_t p, std::string txt, Value v)
      : Node(t, p), text(std::move(txt)), value(std::move(v)) {}
  std::string text;  // as written
  Value value;
  std::string error;
};

// if / range / with
struct BranchNode : Node {
  BranchNode(NodeType t, size_t p) : Node(t, p) {}
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> elseList;  // may be null
};

struct TemplateNode : Node {
  TemplateNode(size_t p, std::string n) : Node(NodeType::Template, p), name(std::move(n)) {}
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // may be null
};

// Short source-like text of a node, for error messages.
std::string describe(const Node& n);

}  // namespace qv::tmpl::ast
