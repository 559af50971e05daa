/*
 * Builds the syntax trees of a template set from its text by recursive descent. parseSet stores
 * the text and functions in the set, cuts the text into tokens and runs the Parser, which reads
 * items, actions and pipelines through one shared token index. Clauses such as if and range read
 * their body up to an end or else marker, which is handed back to them as an Item. Finished bodies
 * go into the set's trees by name, the main one last. A syntax error at any depth is thrown as
 * ParseFailure and leaves parseSet as an Error.
 */
#include "output/template/parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/utf8.h"
#include "output/template/builtins.h"
#include "output/template/lexer.h"
#include "output/template/literals.h"
#include "output/template/stack_budget.h"

namespace qv::tmpl::detail {
namespace {

// Thrown by errorf and caught in parseSet, so the parsing methods need no error returns.
struct ParseFailure {
  std::string message;
};

// What one step of a list gave: a node to append, or an End or Else marker with a null `node`. The
// method that opened the clause decides whether the marker fits.
struct Item {
  enum Kind { Node, End, Else } kind = Node;
  ast::NodePtr node;
  size_t pos = 0;
};

// True for a body of nothing but blank text, looking into nested lists as well. One action or
// other node makes it count as content, even if it would print nothing.
bool isEmptyTree(const ast::Node& n) {
  switch (n.type) {
    case ast::NodeType::List:
      for (const auto& c : static_cast<const ast::ListNode&>(n).nodes) {
        if (!isEmptyTree(*c)) return false;
      }
      return true;
    case ast::NodeType::Text: {
      const auto& t = static_cast<const ast::TextNode&>(n).text;
      return std::all_of(t.begin(), t.end(), [](char c) { return isTemplateSpace(c) || c == '\v' || c == '\f'; });
    }
    default: return false;
  }
}

// Token references stay valid while parsing goes on, because toks_ is not changed after
// construction. Token values point into the set's source, so nodes take copies of them.
class Parser {
 public:
  Parser(TemplateSet& set, std::vector<Token> toks) : set_(set), toks_(std::move(toks)) {}

  void parse() {
    vars_ = {"$"};
    auto root = std::make_unique<ast::ListNode>(peek().pos);
    while (peek().type != Tok::Eof) {
      if (peek().type == Tok::LeftDelim) {
        // A define is recognised here alone, at the top level. In a nested body it reaches
        // action(), which reads it as a pipeline and reports it as unexpected. If the action is
        // something else, the index goes back to its left delimiter.
        size_t save = i_;
        next();
        if (nextNonSpace().type == Tok::Define) {
          parseDefinition();
          continue;
        }
        i_ = save;
      }
      Item item = textOrAction();
      if (item.kind != Item::Node) errorf(fmt::format("unexpected {}", item.kind == Item::End ? "{{end}}" : "{{else}}"));
      root->nodes.push_back(std::move(item.node));
    }
    // Added after the definitions met on the way. If the text around them is blank, a {{define}}
    // with the set's own name therefore keeps its body.
    add(set_.name, std::move(root));
  }

 private:
  TemplateSet& set_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  // Line of the token last read or peeked at, which errorf reports. Stepping back does not restore
  // it.
  int lastLine_ = 1;
  // Line where the innermost open action began, or 0 outside actions.
  int actionLine_ = 0;
  // Number of range bodies around the current position within this template body; break and
  // continue need at least one.
  int rangeDepth_ = 0;
  StackBudget stack_;
  // Names in scope, innermost last, with "$" at the bottom. A name may stand here twice, since a
  // redeclaration simply adds it again.
  std::vector<std::string> vars_;

  // Nesting is not limited by count, only by the stack it needs.
  class Nest {
   public:
    // The check happens on construction and there is nothing to undo. nestedBody, control and
    // parenthesized pipelines make one each, so every recursive path of the parser passes through
    // a check; a new recursive method needs its own.
    explicit Nest(Parser& p) {
      if (p.stack_.exhausted()) p.errorf("max nesting depth exceeded");
    }
  };

  // Beyond the end the last token repeats, so reading on after Eof or Error is harmless. The token
  // list must not be empty, or size() - 1 wraps.
  const Token& at(size_t k) const { return toks_[std::min(k, toks_.size() - 1)]; }
  const Token& next() {
    const Token& t = at(i_++);
    lastLine_ = t.line;
    return t;
  }
  void backup() { --i_; }
  const Token& peek() {
    const Token& t = at(i_);
    lastLine_ = t.line;
    return t;
  }
  const Token& nextNonSpace() {
    for (;;) {
      const Token& t = next();
      if (t.type != Tok::Space) return t;
    }
  }
  // Steps back over the one token found, not over the blanks before it: those are consumed for
  // good. A following peek() or next() therefore sees the same non-blank token.
  const Token& peekNonSpace() {
    const Token& t = nextNonSpace();
    backup();
    return t;
  }

  [[noreturn]] void errorf(const std::string& msg) {
    throw ParseFailure{fmt::format("template: {}:{}: {}", set_.name, lastLine_, msg)};
  }

  static std::string describeToken(const Token& t) {
    if (t.type == Tok::Eof) return "EOF";
    if (t.type == Tok::Error) return t.msg;
    if (isKeyword(t.type)) return fmt::format("<{}>", t.val);
    // Long tokens are cut after ten characters, not bytes, so a multi-byte character is not split
    // in the message.
    if (utf8::length(t.val) > 10) {
      std::string_view cut = t.val;
      size_t i = 0;
      for (int n = 0; n < 10; ++n) i += utf8::decode(cut.substr(i)).second;
      return quoteText(cut.substr(0, i)) + "...";
    }
    return quoteText(t.val);
  }

  [[noreturn]] void unexpected(const Token& t, std::string_view context) {
    if (t.type == Tok::Error) {
      std::string extra;
      // The starting line is added when the action began on another line than the error. If the
      // message already ends in " action", the repeated words are cut, giving "... action started
      // at page:3" instead of "... action in action started at page:3".
      if (actionLine_ != 0 && actionLine_ != t.line) {
        extra = fmt::format(" in action started at {}:{}", set_.name, actionLine_);
        if (t.msg.ends_with(" action")) extra = extra.substr(std::strlen(" in action"));
      }
      errorf(t.msg + extra);
    }
    errorf(fmt::format("unexpected {} in {}", describeToken(t), context));
  }

  const Token& expect(Tok type, std::string_view context) {
    const Token& t = nextNonSpace();
    if (t.type != type) unexpected(t, context);
    return t;
  }

  // Content wins over blank bodies: a blank tree is replaced by a later one, and a blank newcomer
  // is dropped if the name already has content. Two bodies with content under one name are an
  // error.
  void add(const std::string& name, std::unique_ptr<ast::ListNode> list) {
    auto it = set_.trees.find(name);
    if (it == set_.trees.end() || isEmptyTree(*it->second)) {
      set_.trees[name] = std::move(list);
      return;
    }
    if (!isEmptyTree(*list)) errorf(fmt::format("multiple definition of template {}", quoteText(name)));
  }

  std::string templateName(const Token& t, std::string_view context) {
    if (t.type != Tok::String && t.type != Tok::RawString) unexpected(t, context);
    auto s = unquoteString(t.val);
    if (!s) errorf("invalid syntax");
    return *s;
  }

  // A nested template body: fresh variables, no enclosing range.
  std::pair<std::unique_ptr<ast::ListNode>, Item> nestedBody() {
    Nest nest(*this);
    // The variables of the enclosing text are hidden from the body and come back afterwards. A
    // thrown error skips the restoring, which does no harm because it ends the whole parse.
    auto savedVars = std::move(vars_);
    int savedRange = rangeDepth_;
    vars_ = {"$"};
    rangeDepth_ = 0;
    auto result = itemList();
    vars_ = std::move(savedVars);
    rangeDepth_ = savedRange;
    return result;
  }

  void parseDefinition() {
    const char* context = "define clause";
    std::string name = templateName(nextNonSpace(), context);
    expect(Tok::RightDelim, context);
    auto [list, end] = nestedBody();
    if (end.kind != Item::End) errorf("unexpected {{else}} in define clause");
    add(name, std::move(list));
  }

  // Collects items up to the first end or else, returned beside the list for the caller to judge.
  // Running out of text first is an error, as every caller here has a clause to close.
  std::pair<std::unique_ptr<ast::ListNode>, Item> itemList() {
    auto list = std::make_unique<ast::ListNode>(peekNonSpace().pos);
    while (peekNonSpace().type != Tok::Eof) {
      Item item = textOrAction();
      if (item.kind != Item::Node) return {std::move(list), std::move(item)};
      list->nodes.push_back(std::move(item.node));
    }
    errorf("unexpected EOF");
  }

  Item textOrAction() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Text: return Item{Item::Node, std::make_unique<ast::TextNode>(t.pos, std::string(t.val)), t.pos};
      case Tok::LeftDelim: {
        // Actions nest, since an if reads its whole body within action(). Restoring the line makes
        // later errors name the enclosing action again.
        int saved = actionLine_;
        actionLine_ = t.line;
        Item item = action();
        actionLine_ = saved;
        return item;
      }
      default: unexpected(t, "input");
    }
  }

  static Item node(ast::NodePtr n) {
    size_t pos = n->pos;
    return Item{Item::Node, std::move(n), pos};
  }

  Item action() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Block: return node(blockControl());
      case Tok::Break:
      case Tok::Continue: {
        bool isBreak = t.type == Tok::Break;
        size_t pos = t.pos;
        const Token& close = nextNonSpace();
        if (close.type != Tok::RightDelim) unexpected(close, isBreak ? "{{break}}" : "{{continue}}");
        if (rangeDepth_ == 0) errorf(isBreak ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
        return node(std::make_unique<ast::Node>(isBreak ? ast::NodeType::Break : ast::NodeType::Continue, pos));
      }
      case Tok::Else: {
        const Token& p = peekNonSpace();
        // The if or with stays unread so that control() can find it with peek() and start the
        // nested clause. Any other clause that gets this marker trips over the keyword and reports
        // it.
        if (p.type == Tok::If || p.type == Tok::With) return Item{Item::Else, nullptr, p.pos};
        const Token& close = expect(Tok::RightDelim, "else");
        return Item{Item::Else, nullptr, close.pos};
      }
      case Tok::End: {
        const Token& close = expect(Tok::RightDelim, "end");
        return Item{Item::End, nullptr, close.pos};
      }
      case Tok::If: return node(control(ast::NodeType::If, "if"));
      case Tok::Range: return node(control(ast::NodeType::Range, "range"));
      case Tok::With: return node(control(ast::NodeType::With, "with"));
      case Tok::Template: return node(templateControl());
      default: break;
    }
    // The token read above is the first of the pipeline, so it is put back.
    backup();
    size_t pos = peek().pos;
    return node(std::make_unique<ast::ActionNode>(pos, pipeline("command", Tok::RightDelim)));
  }

  ast::NodePtr control(ast::NodeType type, std::string_view context) {
    Nest nest(*this);
    // Variables declared in the clause's pipeline or body stay visible through its else part;
    // cutting the list back to this size at the end drops them together.
    size_t savedVars = vars_.size();
    auto pipe = pipeline(context, Tok::RightDelim);
    auto n = std::make_unique<ast::BranchNode>(type, pipe->pos);
    n->pipe = std::move(pipe);
    if (type == ast::NodeType::Range) ++rangeDepth_;
    auto [list, stop] = itemList();
    // Lowered before the else part is read: a break there is refused unless another range encloses
    // this one.
    if (type == ast::NodeType::Range) --rangeDepth_;
    n->list = std::move(list);
    if (stop.kind == Item::Else) {
      // "else if" and "else with" nest another if/with that shares this {{end}}.
      if (type == ast::NodeType::If && peek().type == Tok::If) {
        next();
        n->elseList = std::make_unique<ast::ListNode>(stop.pos);
        // The nested clause reads up to the shared {{end}} itself, so no list is read here. In
        // {{if .A}}x{{else if .B}}y{{end}} the inner if takes the only end, and the outer one
        // finishes with it.
        n->elseList->nodes.push_back(control(ast::NodeType::If, "if"));
      } else if (type == ast::NodeType::With && peek().type == Tok::With) {
        next();
        n->elseList = std::make_unique<ast::ListNode>(stop.pos);
        n->elseList->nodes.push_back(control(ast::NodeType::With, "with"));
      } else {
        auto [elseList, end] = itemList();
        if (end.kind != Item::End) errorf("expected end; found {{else}}");
        n->elseList = std::move(elseList);
      }
    }
    vars_.resize(savedVars);
    return n;
  }

  ast::NodePtr templateControl() {
    const char* context = "template clause";
    const Token& t = nextNonSpace();
    size_t pos = t.pos;
    auto n = std::make_unique<ast::TemplateNode>(pos, templateName(t, context));
    // Without an argument `pipe` stays null, which tells {{template "x"}} from {{template "x" .}}.
    if (nextNonSpace().type != Tok::RightDelim) {
      backup();
      n->pipe = pipeline(context, Tok::RightDelim);
    }
    return n;
  }

  // Defines a template and calls it in the same place: the body goes into the set under the name,
  // and the node returned is an ordinary template call. The argument is required here, as an empty
  // pipeline is an error.
  ast::NodePtr blockControl() {
    const char* context = "block clause";
    const Token& t = nextNonSpace();
    size_t pos = t.pos;
    auto n = std::make_unique<ast::TemplateNode>(pos, templateName(t, context));
    n->pipe = pipeline(context, Tok::RightDelim);
    auto [list, end] = nestedBody();
    if (end.kind != Item::End) errorf("unexpected {{else}} in block clause");
    add(n->name, std::move(list));
    return n;
  }

  bool hasVar(std::string_view name) const { return std::find(vars_.begin(), vars_.end(), name) != vars_.end(); }

  std::unique_ptr<ast::PipeNode> pipeline(std::string_view context, Tok end) {
    auto pipe = std::make_unique<ast::PipeNode>(peekNonSpace().pos);
    for (;;) {
      const Token& v = peekNonSpace();
      if (v.type != Tok::Variable) break;
      // Whether a leading variable is declared or merely used shows in the token after it, so the
      // position is kept for a way back.
      size_t beforeVar = i_;
      next();
      const Token& after = peekNonSpace();
      if (after.type == Tok::Assign || after.type == Tok::Declare) {
        pipe->isAssign = after.type == Tok::Assign;
        nextNonSpace();
        // Like a declaration, an assignment makes the name known to the rest of
        // the text; whether it exists is checked when the assignment runs.
        pipe->decl.push_back(std::make_unique<ast::VariableNode>(v.pos, std::string(v.val)));
        vars_.emplace_back(v.val);
        break;
      }
      if (after.type == Tok::Char && after.val == ",") {
        nextNonSpace();
        pipe->decl.push_back(std::make_unique<ast::VariableNode>(v.pos, std::string(v.val)));
        vars_.emplace_back(v.val);
        // The context text also acts as a switch: two variables are allowed for "range" alone, so
        // that string must match the one passed by action(). In {{range $i, $v := .L}} the first
        // comma finds one declaration and loops; a second comma would find two and fail.
        if (context == "range" && pipe->decl.size() < 2) {
          Tok p = peekNonSpace().type;
          if (p == Tok::Variable || p == Tok::RightDelim || p == Tok::RightParen) continue;
          errorf("range can only initialize variables");
        }
        errorf(fmt::format("too many declarations in {}", context));
      }
      // Back to the variable itself, not just one token: the look ahead has consumed any blank
      // behind it. Without that blank, "$x .Y" would read like "$x.Y", one operand instead of two.
      i_ = beforeVar;
      break;
    }
    // Each command() consumes the pipe sign that ends it but leaves a closing delimiter, which
    // this loop then compares with `end`. A parenthesis closed by }} thus ends up as unexpected.
    for (;;) {
      const Token& t = nextNonSpace();
      if (t.type == end) {
        checkPipeline(*pipe, context);
        return pipe;
      }
      switch (t.type) {
        case Tok::Bool:
        case Tok::CharConstant:
        case Tok::Dot:
        case Tok::Field:
        case Tok::Identifier:
        case Tok::Number:
        case Tok::Nil:
        case Tok::RawString:
        case Tok::String:
        case Tok::Variable:
        case Tok::LeftParen:
          backup();
          pipe->cmds.push_back(command());
          break;
        default: unexpected(t, context);
      }
    }
  }

  // A later stage must begin with something that can be run: "1 | 2" fails with stage 2, while a
  // constant in the first stage is fine. args[0] exists because command() refuses an empty
  // command.
  void checkPipeline(const ast::PipeNode& pipe, std::string_view context) {
    if (pipe.cmds.empty()) errorf(fmt::format("missing value for {}", context));
    for (size_t i = 1; i < pipe.cmds.size(); ++i) {
      switch (pipe.cmds[i]->args[0]->type) {
        case ast::NodeType::Bool:
        case ast::NodeType::Dot:
        case ast::NodeType::Nil:
        case ast::NodeType::Number:
        case ast::NodeType::String:
          errorf(fmt::format("non executable command in pipeline stage {}", i + 1));
        default: break;
      }
    }
  }

  std::unique_ptr<ast::CommandNode> command() {
    auto cmd = std::make_unique<ast::CommandNode>(peekNonSpace().pos);
    for (;;) {
      peekNonSpace();
      // A null operand is no error yet. In "f x }}" the blank after x starts another round, which
      // finds no operand and then stops at the delimiter.
      if (auto op = operand()) cmd->args.push_back(std::move(op));
      // Plain next(), because the blank matters: operands must be separated by one, and two
      // literals standing directly together are unexpected.
      const Token& t = next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        backup();
      } else if (t.type != Tok::Pipe) {
        unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) errorf("empty command");
    return cmd;
  }

  ast::NodePtr operand() {
    ast::NodePtr n = term();
    // Fields belong to the term only if they follow without a blank: ".A.B" is one operand with
    // two fields, ".A .B" two operands.
    if (!n || peek().type != Tok::Field) return n;
    std::vector<std::string> fields;
    size_t chainPos = peek().pos;
    while (peek().type == Tok::Field) fields.emplace_back(next().val.substr(1));
    switch (n->type) {
      case ast::NodeType::Field: {
        auto& f = static_cast<ast::FieldNode&>(*n).fields;
        f.insert(f.end(), fields.begin(), fields.end());
        return n;
      }
      case ast::NodeType::Variable: {
        auto& f = static_cast<ast::VariableNode&>(*n).fields;
        f.insert(f.end(), fields.begin(), fields.end());
        return n;
      }
      case ast::NodeType::Bool:
      case ast::NodeType::String:
      case ast::NodeType::Number:
      case ast::NodeType::Nil:
      case ast::NodeType::Dot:
        errorf(fmt::format("unexpected . after term {}", quoteText(ast::describe(*n))));
      // Parenthesized pipelines and function names have no field list of their own, so the fields
      // go into a chain node around them, as in "(f .X).Name".
      default: {
        auto chain = std::make_unique<ast::ChainNode>(chainPos, std::move(n));
        chain->fields = std::move(fields);
        return chain;
      }
    }
  }

  ast::NodePtr term() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        auto id = std::make_unique<ast::IdentifierNode>(t.pos, std::string(t.val));
        // The set's own functions come first, so one of them hides a builtin of the same name. The
        // node keeps a pointer into the map, whose entry must stay in place as long as the tree is
        // used.
        auto it = set_.funcs.find(t.val);
        if (it != set_.funcs.end()) id->func = &it->second;
        else id->builtin = builtins::find(t.val);
        if (!id->func && id->builtin < 0) errorf(fmt::format("function {} not defined", quoteText(t.val)));
        return id;
      }
      case Tok::Dot: return std::make_unique<ast::Node>(ast::NodeType::Dot, t.pos);
      case Tok::Nil: return std::make_unique<ast::Node>(ast::NodeType::Nil, t.pos);
      case Tok::Variable:
        if (!hasVar(t.val)) errorf(fmt::format("undefined variable {}", quoteText(t.val)));
        return std::make_unique<ast::VariableNode>(t.pos, std::string(t.val));
      case Tok::Field: return std::make_unique<ast::FieldNode>(t.pos, std::vector<std::string>{std::string(t.val.substr(1))});
      case Tok::Bool:
        return std::make_unique<ast::LiteralNode>(ast::NodeType::Bool, t.pos, std::string(t.val), Value(t.val == "true"));
      case Tok::CharConstant:
      case Tok::Number: return number(t);
      case Tok::LeftParen: {
        Nest nest(*this);
        return pipeline("parenthesized pipeline", Tok::RightParen);
      }
      case Tok::String:
      case Tok::RawString: {
        auto s = unquoteString(t.val);
        if (!s) errorf("invalid syntax");
        return std::make_unique<ast::LiteralNode>(ast::NodeType::String, t.pos, std::string(t.val), Value(std::move(*s)));
      }
      default:
        // Not the start of an operand: the token goes back and the caller decides whether that is
        // an error.
        backup();
        return nullptr;
    }
  }

  ast::NodePtr number(const Token& t) {
    std::string text(t.val);
    auto lit = [&](Value v) {
      return std::make_unique<ast::LiteralNode>(ast::NodeType::Number, t.pos, text, std::move(v));
    };
    if (t.type == Tok::CharConstant) {
      size_t i = 1;
      auto r = unquoteChar(t.val, i, '\'');
      if (!r) errorf("invalid syntax");
      // After one character just the closing quote may remain. 'ab' leaves "b'" and is malformed;
      // an empty '' already failed above.
      if (t.val.substr(i) != "'") errorf(fmt::format("malformed character constant: {}", text));
      return lit(Value(static_cast<int64_t>(r->first)));
    }
    if (!text.empty() && text.back() == 'i') errorf(fmt::format("complex numbers are not supported: {}", quoteText(text)));
    auto integer = parseIntLiteral(text);
    // An 'e' marks an exponent in "1e3" but is a digit in "0x1e", which must remain the integer
    // 30.
    bool floatForm = !isHexInt(text) && text.find_first_of(".eEpP") != std::string::npos;
    if (integer && !floatForm) {
      auto [mag, neg] = *integer;
      // The negative range reaches one further: magnitude 9223372036854775808 is valid with a
      // minus and too large without. Negating while still unsigned avoids overflow for that lowest
      // value.
      if (neg ? mag <= static_cast<uint64_t>(INT64_MAX) + 1 : mag <= static_cast<uint64_t>(INT64_MAX)) {
        int64_t v = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
        return lit(Value(v));
      }
      // A positive value from 2^63 to 2^64 - 1 does not stop the parse; its node carries an empty
      // value and the error text instead.
      if (!neg) {
        auto n = lit(Value());
        static_cast<ast::LiteralNode&>(*n).error = text + " overflows int";
        return n;
      }
    }
    auto f = parseFloatLiteral(text);
    if (f) {
      // An integer beyond 64 bits, or below -2^63, still reads as a double. It is refused here so
      // that it does not silently lose precision.
      if (!floatForm) errorf(fmt::format("integer overflow: {}", quoteText(text)));
      return lit(Value(*f));
    }
    errorf(fmt::format("illegal number syntax: {}", quoteText(text)));
  }
};

}  // namespace

std::string TemplateSet::location(size_t pos) const {
  pos = std::min(pos, source.size());
  std::string_view before = std::string_view(source).substr(0, pos);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t nl = before.rfind('\n');
  size_t col = nl == std::string_view::npos ? pos : pos - nl - 1;
  return fmt::format("{}:{}:{}", name, line, col);
}

Result<std::shared_ptr<TemplateSet>> parseSet(std::string name, std::string_view text, FuncMap funcs) {
  auto set = std::make_shared<TemplateSet>();
  set->name = std::move(name);
  // The text is copied and the functions are moved in before lexing and parsing: tokens point into
  // this copy, not into `text`, and names are looked up as they are read.
  set->source = std::string(text);
  set->funcs = std::move(funcs);
  try {
    Parser parser(*set, lex(set->source));
    parser.parse();
  } catch (const ParseFailure& f) {
    // The partly filled set is dropped with its pointer, so a caller gets either a complete set or
    // the message.
    return Error::make(f.message);
  }
  return set;
}

}  // namespace qv::tmpl::detail
