/*
 * Walks a parsed template tree over a Value and appends the text to a string, which is passed on
 * in pieces when there is a sink. Template's execute methods create an Exec for each run; walk
 * handles statements and the eval methods expressions, with dot passed down as an argument and
 * variables kept on one stack. A failure is thrown from where it occurs and turned into a Status
 * in Exec::run. Steps and bytes are counted across the whole run, nested templates included. The
 * tree, options and data are borrowed, so they must outlive the run.
 */
#include <fmt/format.h>

#include <vector>

#include "core/utf8.h"
#include "output/template/builtins.h"
#include "output/template/format.h"
#include "output/template/parse.h"
#include "output/template/stack_budget.h"
#include "output/template/template.h"
#include "output/template/time_methods.h"

namespace qv::tmpl {
namespace {

using detail::TemplateSet;

// Thrown by Exec::fail and caught in Exec::run; unwinding through the frames between them runs the
// Deeper destructors.
struct ExecFailure {
  Error error;
};

// How a statement ended. Break and Continue travel up through walkList, skipping the rest of each
// list, until walkRange takes them.
enum class Flow { Normal, Break, Continue };

// A threshold, not a cap: the buffer is checked after a write, so one long text can go to the sink
// in a larger piece.
constexpr size_t kSinkChunk = 16 * 1024;

// Long node texts and values are cut in messages.
std::string shorten(std::string s, size_t max = 60) {
  if (s.size() <= max) return s;
  std::string out(utf8::cutBytes(s, max));
  return out + "...";
}

class Exec {
 public:
  Exec(const TemplateSet& set, const ExecOptions& opts, std::string& out, const Sink* sink)
      : set_(set), opts_(opts), out_(out), sink_(sink) {}

  Status run(std::string_view name, const Value& data) {
    const ast::ListNode* tree = set_.find(name);
    if (!tree) {
      return Error::make(fmt::format("template: no template {} associated with template {}", quote(name), quote(set_.name)));
    }
    current_ = name;
    // $ is the data the template was started with and stays at the bottom of the stack, so inner
    // blocks can reach it when dot has changed.
    vars_.emplace_back("$", data);
    try {
      walkList(data, *tree);
    } catch (const ExecFailure& f) {
      flush();
      return f.error;
    }
    flush();
    return okStatus();
  }

 private:
  const TemplateSet& set_;
  const ExecOptions& opts_;
  std::string& out_;
  const Sink* sink_;
  std::string_view current_;
  // Innermost variable last. The names are views into the parse tree, and blocks drop their
  // variables by shrinking the vector to a size noted on entry.
  std::vector<std::pair<std::string_view, Value>> vars_;
  int depth_ = 0;
  StackBudget stack_;
  uint64_t steps_ = 0;
  uint64_t bytes_ = 0;

  static std::string quote(std::string_view s) {
    std::string q;
    appendQuoted(q, s);
    return q;
  }

  [[noreturn]] void fail(const ast::Node& at, const std::string& msg) {
    throw ExecFailure{Error::make(fmt::format("template: {}: executing {} at <{}>: {}", set_.location(at.pos),
                                              quote(current_), shorten(ast::describe(at)), msg))};
  }

  // Entering a nested block, template call or parenthesised pipeline: only
  // template calls count towards the depth limit, but all nesting stops before
  // the stack runs out.
  class Deeper {
   public:
    // The count is raised last because a constructor that throws gets no destructor call. With
    // maxDepth 2, two nested template calls pass and the third fails.
    Deeper(Exec& e, const ast::Node& at, bool templateCall = false) : e_(e), counted_(templateCall) {
      if (counted_ && e_.depth_ >= e_.opts_.maxDepth) {
        e_.fail(at, fmt::format("exceeded maximum template depth ({})", e_.opts_.maxDepth));
      }
      if (e_.stack_.exhausted()) e_.fail(at, "template nesting exceeds the stack");
      if (counted_) ++e_.depth_;
    }
    ~Deeper() {
      if (counted_) --e_.depth_;
    }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;

   private:
    Exec& e_;
    bool counted_;
  };

  // Commands, range passes and template calls each count as one step, which ends templates that
  // run long without printing.
  void step(const ast::Node& at) {
    if (++steps_ > opts_.maxSteps) fail(at, fmt::format("exceeded maximum template work ({} steps)", opts_.maxSteps));
  }

  // Counts written text and also strings returned by functions and time methods, so large
  // intermediate text is bounded too. A 10-byte function result that is then printed counts 20.
  void account(const ast::Node& at, size_t n) {
    bytes_ += n;
    if (bytes_ > opts_.maxBytes) fail(at, fmt::format("exceeded maximum template output ({} bytes)", opts_.maxBytes));
  }

  size_t remainingBytes() const { return bytes_ >= opts_.maxBytes ? 0 : opts_.maxBytes - bytes_; }

  void flush() {
    if (sink_ && !out_.empty()) {
      (*sink_)(out_);
      out_.clear();
    }
  }

  void wrote(const ast::Node& at, size_t n) {
    account(at, n);
    if (sink_ && out_.size() >= kSinkChunk) flush();
  }

  void write(const ast::Node& at, std::string_view s) {
    out_ += s;
    wrote(at, s.size());
  }

  void print(const ast::Node& at, const Value& v) {
    // out_ may already hold text, from the caller or not yet flushed, so only the growth is
    // counted.
    size_t before = out_.size();
    // An action prints the record behind a reference, not the reference
    // ({1 alice}, not &{1 alice}); inside a printed value it stays one.
    appendText(out_, v.dereferenced());
    wrote(at, out_.size() - before);
  }

  // ---- variables

  const Value& varValue(const ast::Node& at, std::string_view name) {
    // Searched from the end so that an inner variable hides an outer one of the same name. The
    // reference is good only until vars_ changes size.
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    fail(at, fmt::format("undefined variable: {}", name));
  }

  void setVar(const ast::Node& at, std::string_view name, const Value& v) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
      if (it->first == name) {
        it->second = v;
        return;
      }
    }
    fail(at, fmt::format("undefined variable: {}", name));
  }

  // ---- statements

  Flow walkList(const Value& dot, const ast::ListNode& list) {
    for (const auto& n : list.nodes) {
      Flow f = walk(dot, *n);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  Flow walk(const Value& dot, const ast::Node& n) {
    switch (n.type) {
      case ast::NodeType::Text: write(n, static_cast<const ast::TextNode&>(n).text); return Flow::Normal;
      case ast::NodeType::Action: {
        const auto& pipe = *static_cast<const ast::ActionNode&>(n).pipe;
        Value v = evalPipeline(dot, pipe);
        if (pipe.decl.empty()) print(n, v);
        return Flow::Normal;
      }
      case ast::NodeType::If:
      case ast::NodeType::With: return walkIfOrWith(dot, static_cast<const ast::BranchNode&>(n));
      case ast::NodeType::Range: return walkRange(dot, static_cast<const ast::BranchNode&>(n));
      case ast::NodeType::Template: walkTemplate(dot, static_cast<const ast::TemplateNode&>(n)); return Flow::Normal;
      case ast::NodeType::Break: return Flow::Break;
      case ast::NodeType::Continue: return Flow::Continue;
      case ast::NodeType::List: return walkList(dot, static_cast<const ast::ListNode&>(n));
      default: fail(n, "unknown node");
    }
  }

  Flow walkIfOrWith(const Value& dot, const ast::BranchNode& b) {
    Deeper deeper(*this, b);
    // Noted before the pipeline runs, so a variable declared in the condition is visible in both
    // branches and gone afterwards.
    size_t mark = vars_.size();
    Value v = evalPipeline(dot, *b.pipe);
    Flow f = Flow::Normal;
    // Only a with whose value is true changes dot; an if and the else branches keep the outer one.
    if (v.truth()) f = walkList(b.type == ast::NodeType::With ? v : dot, *b.list);
    else if (b.elseList) f = walkList(dot, *b.elseList);
    vars_.resize(mark);
    return f;
  }

  Flow walkRange(const Value& dot, const ast::BranchNode& b) {
    Deeper deeper(*this, b);
    const ast::PipeNode& pipe = *b.pipe;
    size_t mark = vars_.size();
    // val keeps the list or map alive for the whole loop, as the body gets each element by
    // reference as its dot.
    Value val = evalPipeline(dot, pipe);
    // Declared loop variables are on the stack by now, so they sit just below bodyMark. If mark is
    // 1, two of them give bodyMark 3: the index goes in slot 1 and the element in slot 2.
    size_t bodyMark = vars_.size();
    const auto& decl = pipe.decl;
    // One pass of the body; false once it asks to break.
    auto once = [&](const Value& index, const Value& elem) {
      step(b);
      if (decl.size() == 1) {
        if (pipe.isAssign) setVar(*decl[0], decl[0]->name, elem);
        else vars_[bodyMark - 1].second = elem;
      } else if (decl.size() == 2) {
        if (pipe.isAssign) {
          setVar(*decl[0], decl[0]->name, index);
          setVar(*decl[1], decl[1]->name, elem);
        } else {
          vars_[bodyMark - 2].second = index;
          vars_[bodyMark - 1].second = elem;
        }
      }
      Flow f = walkList(elem, *b.list);
      // Drops what the body declared but keeps the loop variables for the next pass.
      vars_.resize(bodyMark);
      return f != Flow::Break;
    };
    bool empty = true;
    switch (val.kind()) {
      case Value::Kind::List: {
        const auto& items = val.asList();
        empty = items.empty();
        for (size_t i = 0; i < items.size(); ++i) {
          if (!once(Value(static_cast<int64_t>(i)), items[i])) break;
        }
        break;
      }
      case Value::Kind::Map: {
        const auto& entries = val.asMap();
        empty = entries.empty();
        for (const auto& [k, v] : entries) {
          if (!once(Value(k), v)) break;
        }
        break;
      }
      case Value::Kind::Missing: break;  // nothing there: an absent map entry or a nil literal
      // A plain null counts as an empty list and runs the else branch; a nil reference is an
      // error.
      case Value::Kind::Null:
        if (val.isNilReference()) fail(pipe, "range can't iterate over <nil>");
        break;
      default: fail(pipe, fmt::format("range can't iterate over {}", shorten(toText(val))));
    }
    Flow f = Flow::Normal;
    // A break in the else branch ends this range statement only; a continue
    // belongs to the enclosing loop.
    if (empty && b.elseList) f = walkList(dot, *b.elseList);
    if (f == Flow::Break) f = Flow::Normal;
    vars_.resize(mark);
    return f;
  }

  void walkTemplate(const Value& dot, const ast::TemplateNode& t) {
    const ast::ListNode* tree = set_.find(t.name);
    if (!tree) fail(t, fmt::format("template {} not defined", quote(t.name)));
    Deeper deeper(*this, t, true);
    step(t);
    // Evaluated before the variables are set aside, since the argument may use the caller's.
    // Without a pipeline the called template gets a missing value as dot.
    Value newDot = t.pipe ? evalPipeline(dot, *t.pipe) : Value::missing();
    // The called template starts with its own $ and sees none of the caller's variables. After a
    // failure they are not put back, as the run ends there.
    auto savedVars = std::move(vars_);
    std::string_view savedName = current_;
    vars_.clear();
    vars_.emplace_back("$", newDot);
    current_ = t.name;
    walkList(newDot, *tree);
    vars_ = std::move(savedVars);
    current_ = savedName;
  }

  // ---- expressions

  Value evalPipeline(const Value& dot, const ast::PipeNode& pipe) {
    Value value;
    bool first = true;
    for (const auto& cmd : pipe.cmds) {
      // The command reads the previous value through the pointer, and value is overwritten only
      // after it returns. The first command gets null, so that the initial value is not taken for
      // a piped argument.
      value = evalCommand(dot, *cmd, first ? nullptr : &value);
      first = false;
    }
    // Declared last, so in $x := $x the right side still reads the outer $x.
    for (const auto& var : pipe.decl) {
      if (pipe.isAssign) setVar(*var, var->name, value);
      else vars_.emplace_back(var->name, value);
    }
    return value;
  }

  Value evalNestedPipeline(const Value& dot, const ast::PipeNode& pipe) {
    Deeper deeper(*this, pipe);
    return evalPipeline(dot, pipe);
  }

  void notAFunction(const ast::CommandNode& cmd, const Value* final) {
    // args[0] is the value itself, so a second entry or a piped value is an argument it cannot
    // take.
    if (cmd.args.size() > 1 || final) {
      fail(cmd, fmt::format("can't give argument to non-function {}", ast::describe(*cmd.args[0])));
    }
  }

  const Value& literal(const ast::Node& n) {
    const auto& lit = static_cast<const ast::LiteralNode&>(n);
    // An unusable number fails only when reached; one in a branch not taken goes unreported.
    if (!lit.error.empty()) fail(n, lit.error);
    return lit.value;
  }

  Value evalCommand(const Value& dot, const ast::CommandNode& cmd, const Value* final) {
    step(cmd);
    const ast::Node& first = *cmd.args[0];
    switch (first.type) {
      case ast::NodeType::Field:
        return evalFieldChain(dot, evalCall(dot, cmd, final), first, static_cast<const ast::FieldNode&>(first).fields);
      case ast::NodeType::Chain: {
        const auto& chain = static_cast<const ast::ChainNode&>(first);
        return evalFieldChain(evalChainHead(dot, chain), evalCall(dot, cmd, final), first, chain.fields);
      }
      case ast::NodeType::Identifier:
        return evalFunction(dot, static_cast<const ast::IdentifierNode&>(first), &cmd, final);
      case ast::NodeType::Pipe:
        notAFunction(cmd, final);
        return evalNestedPipeline(dot, static_cast<const ast::PipeNode&>(first));
      case ast::NodeType::Variable: {
        const auto& var = static_cast<const ast::VariableNode&>(first);
        const Value& v = varValue(first, var.name);
        if (var.fields.empty()) {
          notAFunction(cmd, final);
          return v;
        }
        // evalFieldChain takes the receiver by value, so v is copied before evaluating arguments
        // can change vars_.
        return evalFieldChain(v, evalCall(dot, cmd, final), first, var.fields);
      }
      default: break;
    }
    notAFunction(cmd, final);
    switch (first.type) {
      case ast::NodeType::Bool:
      case ast::NodeType::Number:
      case ast::NodeType::String: return literal(first);
      case ast::NodeType::Dot: return dot;
      case ast::NodeType::Nil: fail(first, "nil is not a command");
      default: fail(first, fmt::format("can't evaluate command {}", quote(ast::describe(first))));
    }
  }

  Value evalChainHead(const Value& dot, const ast::ChainNode& chain) {
    if (chain.node->type == ast::NodeType::Nil) {
      fail(chain, fmt::format("indirection through explicit nil in {}", ast::describe(chain)));
    }
    return evalArg(dot, *chain.node);
  }

  // The arguments the last element of a field chain is called with, when it is a method.
  struct Call {
    // The dot of the command, not the receiver: in .A.B .C the argument .C is looked up in dot and
    // not in .A.
    const Value& dot;
    const ast::CommandNode* cmd = nullptr;  // arguments after the chain
    const Value* final = nullptr;            // the value piped in
    bool hasArgs() const { return (cmd && cmd->args.size() > 1) || final; }
  };
  static Call evalCall(const Value& dot, const ast::CommandNode& cmd, const Value* final) { return {dot, &cmd, final}; }

  Value evalFieldChain(Value receiver, const Call& call, const ast::Node& at, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      // Only the last field may take arguments. In .A.B "x", A is read with a null call and B gets
      // "x".
      receiver = evalField(at, fields[i], i + 1 == fields.size() ? &call : nullptr, receiver);
    }
    return receiver;
  }

  Value evalFieldChain(const Value& dot, const ast::Node& at, const std::vector<std::string>& fields) {
    return evalFieldChain(dot, Call{dot}, at, fields);
  }

  Value callTime(const ast::Node& at, const std::string& name, const Call* call, const Value& receiver) {
    // evalField has checked that the method exists, so there is an arity to dereference.
    size_t arity = *timeMethodArity(name);
    size_t nargs = call && call->cmd ? call->cmd->args.size() - 1 : 0;
    size_t numIn = nargs + (call && call->final ? 1 : 0);
    if (numIn != arity) fail(at, fmt::format("wrong number of args for {}: want {} got {}", name, arity, numIn));
    std::vector<Value> argv;
    argv.reserve(numIn);
    for (size_t k = 1; k <= nargs; ++k) argv.push_back(evalArg(call->dot, *call->cmd->args[k]));
    if (call && call->final) argv.push_back(*call->final);
    auto r = callTimeMethod(receiver, name, argv);
    if (!r) fail(at, fmt::format("error calling {}: {}", name, r.error().message()));
    if (r->kind() == Value::Kind::String) account(at, r->asString().size());
    return std::move(*r);
  }

  Value evalField(const ast::Node& at, const std::string& name, const Call* call, const Value& receiver) {
    bool hasArgs = call && call->hasArgs();
    switch (receiver.kind()) {
      // A missing receiver yields missing again, so .A.B.C on a map without A gives no error,
      // while a null receiver fails.
      case Value::Kind::Missing: return Value::missing();
      case Value::Kind::Null: fail(at, fmt::format("nil pointer evaluating field {}", name));
      case Value::Kind::Record:
        if (const Value* v = receiver.field(name)) {
          if (hasArgs) fail(at, fmt::format("{} is not a method but has arguments", name));
          // Returned as a copy, because evalFieldChain then overwrites the receiver that v was
          // read from.
          return *v;
        }
        break;
      case Value::Kind::Map: {
        if (hasArgs) fail(at, fmt::format("{} is not a method but has arguments", name));
        const Value* v = receiver.field(name);
        // An absent map key gives missing, unlike an unknown record field, which falls through to
        // the error below.
        return v ? *v : Value::missing();
      }
      case Value::Kind::Time:
        if (timeMethodArity(name)) return callTime(at, name, call, receiver);
        break;
      default: break;
    }
    fail(at, fmt::format("can't evaluate field {} in type {}", name, receiver.typeName()));
  }

  Value evalArg(const Value& dot, const ast::Node& n) {
    switch (n.type) {
      case ast::NodeType::Dot: return dot;
      case ast::NodeType::Nil: return Value::missing();  // prints as "<no value>", like an absent entry
      case ast::NodeType::Field: return evalFieldChain(dot, n, static_cast<const ast::FieldNode&>(n).fields);
      case ast::NodeType::Variable: {
        const auto& var = static_cast<const ast::VariableNode&>(n);
        const Value& v = varValue(n, var.name);
        return var.fields.empty() ? v : evalFieldChain(v, Call{dot}, n, var.fields);
      }
      case ast::NodeType::Pipe: return evalNestedPipeline(dot, static_cast<const ast::PipeNode&>(n));
      case ast::NodeType::Identifier:
        // A function name used as an argument is called with no arguments of its own.
        return evalFunction(dot, static_cast<const ast::IdentifierNode&>(n), nullptr, nullptr);
      case ast::NodeType::Chain: {
        const auto& chain = static_cast<const ast::ChainNode&>(n);
        return evalFieldChain(evalChainHead(dot, chain), Call{dot}, n, chain.fields);
      }
      case ast::NodeType::Bool:
      case ast::NodeType::Number:
      case ast::NodeType::String: return literal(n);
      default: fail(n, fmt::format("can't handle {} as an argument", ast::describe(n)));
    }
  }

  Value evalFunction(const Value& dot, const ast::IdentifierNode& id, const ast::CommandNode* cmd, const Value* final) {
    const ast::Node& at = cmd ? static_cast<const ast::Node&>(*cmd) : id;
    size_t nargs = cmd ? cmd->args.size() - 1 : 0;
    // The piped value counts as the last argument: .A | printf "%s" gives numIn 2, and argv holds
    // "%s", then the value of .A.
    size_t numIn = nargs + (final ? 1 : 0);
    int minArgs = id.func ? id.func->minArgs : builtins::info(id.builtin).minArgs;
    int maxArgs = id.func ? id.func->maxArgs : builtins::info(id.builtin).maxArgs;
    auto n = static_cast<int>(numIn);
    if (n < minArgs || (maxArgs >= 0 && n > maxArgs)) {
      std::string want = maxArgs < 0 ? fmt::format("at least {}", minArgs)
                         : minArgs == maxArgs ? fmt::format("{}", minArgs)
                                              : fmt::format("{} to {}", minArgs, maxArgs);
      fail(at, fmt::format("wrong number of args for {}: want {} got {}", id.name, want, numIn));
    }
    if (!id.func && (id.builtin == builtins::kAnd || id.builtin == builtins::kOr)) {
      // Short-circuit: the deciding value is the result.
      bool isOr = id.builtin == builtins::kOr;
      Value v;
      for (size_t k = 1; k <= nargs; ++k) {
        v = evalArg(dot, *cmd->args[k]);
        // `or` stops at the first true value, `and` at the first false one: in `and false .A` the
        // field is not evaluated. If no argument decides, the piped value is the result, or the
        // last argument when nothing is piped in.
        if (v.truth() == isOr) return v;
      }
      if (final) v = *final;
      return v;
    }
    std::vector<Value> argv;
    argv.reserve(numIn);
    for (size_t k = 1; k <= nargs; ++k) argv.push_back(evalArg(dot, *cmd->args[k]));
    if (final) argv.push_back(*final);
    Result<Value> r = Value();
    if (id.func) {
      // Registered functions get a default Value in place of a missing one; built-ins receive the
      // missing value as it is.
      for (auto& a : argv) {
        if (a.isMissing()) a = Value();
      }
      r = id.func->call(argv);
    } else {
      // What is left of the byte budget goes along as the limit, since account sees a result only
      // after it has been built.
      r = builtins::call(id.builtin, argv, remainingBytes());
    }
    if (!r) fail(at, fmt::format("error calling {}: {}", id.name, r.error().message()));
    if (r->kind() == Value::Kind::String) account(at, r->asString().size());
    return std::move(*r);
  }
};

}  // namespace

Result<Template> Template::parse(std::string name, std::string_view text, FuncMap funcs) {
  auto set = detail::parseSet(std::move(name), text, std::move(funcs));
  if (!set) return set.error();
  return Template(std::move(*set));
}

Status Template::execute(std::string& out, const Value& data, const ExecOptions& opts) const {
  return executeTemplate(out, set_->name, data, opts);
}

// The buffer is declared before exec, which holds a reference to it; run empties it into the sink
// on success and on failure.
Status Template::execute(const Sink& sink, const Value& data, const ExecOptions& opts) const {
  std::string buffer;
  Exec exec(*set_, opts, buffer, &sink);
  return exec.run(set_->name, data);
}

Status Template::executeTemplate(std::string& out, std::string_view name, const Value& data,
                                 const ExecOptions& opts) const {
  // With no sink the text stays in out, added after what it already holds.
  Exec exec(*set_, opts, out, nullptr);
  return exec.run(name, data);
}

const std::string& Template::name() const { return set_->name; }

bool Template::hasTemplate(std::string_view name) const { return set_->find(name) != nullptr; }

}  // namespace qv::tmpl
