// Contexts, compiled expressions over table handles and named calculations.
#include "xbase/context.h"

#include <algorithm>
#include <charconv>

#include "engine.h"
#include "kernel/paths.h"
#include "xbase/expression.h"
#include "xbase/table.h"

namespace qv::xbase {

using detail::Handle;

// ---- Context ----

Context::Context() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  // The environment keeps addresses inside Impl, not copies, so a later change of change_wait_ms
  // through settings() is seen. Impl must therefore stay where it is on the heap.
  impl_->env.bytes_read = &impl_->stats.bytes_read;
  impl_->env.wait_ms = &impl_->settings.change_wait_ms;
}

Context::~Context() {
  close_all();
  // The state of a calculation is shared and may outlive the context, so it is marked dead here
  // and not just released.
  for (auto& c : impl_->calcs) c->impl()->alive = false;
}

Settings& Context::settings() { return impl_->settings; }
const Settings& Context::settings() const { return impl_->settings; }
int Context::error() const { return impl_->error; }
void Context::clear_error() { impl_->error = 0; }
void Context::set_error(int code) { impl_->error = code; }
const Stats& Context::stats() const { return impl_->stats; }
// Assigned in place: the environment's bytes_read pointer goes on pointing at the same counter.
void Context::reset_stats() { impl_->stats = Stats{}; }

void Context::close_all() {
  // Takes the last handle afresh on each pass instead of iterating, and counts on close() taking
  // that handle off the list; otherwise the loop would not end.
  while (!impl_->handles.empty()) {
    Handle* h = impl_->handles.back();
    h->flush();
    h->close();
  }
  impl_->idle.clear();
}

void Context::inject_fault(Fault where, int result, int skip) {
  // There is one slot per kind of fault, so a second injection of a kind overwrites the first.
  auto& slot = impl_->faults[static_cast<int>(where)];
  slot.armed = true;
  slot.result = result;
  slot.skip = skip;
}

void Context::set_write_hook(std::function<int()> hook) { impl_->env.before_write = std::move(hook); }

namespace {
std::string upper(std::string_view s) {
  std::string out;
  // The cast keeps bytes above 0x7F from turning negative where char is signed.
  for (char c : s) out.push_back(char(qv::kernel::fold_upper(static_cast<unsigned char>(c))));
  return out;
}
}  // namespace

Calculation* Context::create_calc(std::string_view name, Expression expression) {
  std::string key = upper(name);
  // The name goes before the checks, so a refused expression also unnames the earlier calculation.
  // That one stays in calcs, and its handle usable, until delete_calc.
  impl_->names.erase(key);
  if (key.empty() || !expression.valid()) {
    // An empty name with a good expression gives kErrArgument; a refused expression gives
    // kErrCalc, which replaces the code that parsing may have left here.
    impl_->error = expression.valid() ? kErrArgument : kErrCalc;
    return nullptr;
  }
  auto state = std::make_shared<Calculation::Impl>();
  state->name = key;
  state->expression = std::move(expression);
  impl_->names[key] = state;
  // The list owns each Calculation through a pointer, so the handle given out stays valid while
  // the list grows.
  impl_->calcs.push_back(std::make_unique<Calculation>(state));
  return impl_->calcs.back().get();
}

Calculation* Context::find_calc(std::string_view name) const {
  auto it = impl_->names.find(upper(name));
  if (it == impl_->names.end()) return nullptr;
  // Matched by state, not by name: after a replacement two entries carry the same name, and only
  // the newer one is the state the name map holds.
  for (auto& c : impl_->calcs)
    if (c->impl().get() == it->second.get()) return c.get();
  return nullptr;
}

namespace {
// The calculation's entry in the list, or end(); its name is dropped when it still names it.
auto unname(Context::Impl& impl, Calculation* calc) {
  // Only addresses are compared and calc is not dereferenced, so a null or already deleted handle
  // is simply not found.
  auto it = std::find_if(impl.calcs.begin(), impl.calcs.end(), [&](const auto& c) { return c.get() == calc; });
  if (it == impl.calcs.end()) return it;
  const auto& state = (*it)->impl();
  auto named = impl.names.find(state->name);
  // If A was created twice and the first is removed, the name already belongs to the second and
  // must stay.
  if (named != impl.names.end() && named->second == state) impl.names.erase(named);
  return it;
}
}  // namespace

void Context::unname_calc(Calculation* calc) { unname(*impl_, calc); }

void Context::delete_calc(Calculation* calc) {
  auto it = unname(*impl_, calc);
  if (it == impl_->calcs.end()) return;
  (*it)->impl()->alive = false;
  // This destroys the Calculation, so the alive flag has to be cleared first; holders of the
  // shared state can still read it there.
  impl_->calcs.erase(it);
}

detail::Handle* Context::Impl::find_alias(std::string_view alias) const {
  for (Handle* h : handles)
    if (qv::kernel::equal_nocase(h->alias, alias)) return h;
  return nullptr;
}

// ---- Calculation ----

const std::string& Calculation::name() const { return impl_->name; }
Expression& Calculation::expression() { return impl_->expression; }

// ---- Expression ----

namespace detail {
namespace {

// Names in a query or calculation: fields of the base handle, ALIAS->FIELD of any handle of the
// context, calculations of the context.
class HandleBinder : public detail::Binder {
 public:
  explicit HandleBinder(std::shared_ptr<Handle> base) : base_(std::move(base)) {}

  int field(std::string_view alias, std::string_view name, std::unique_ptr<detail::Node>& out) override {
    std::shared_ptr<Handle> h = base_;
    // The base handle's own alias is settled without the context's list.
    if (!alias.empty() && !qv::kernel::equal_nocase(alias, base_->alias)) {
      Handle* other = base_->ctx ? base_->ctx->find_alias(alias) : nullptr;
      if (!other) return kErrField;
      // The context lists raw pointers, so a shared owner is obtained from the handle itself for
      // the node to be built.
      h = other->shared_from_this();
    }
    int i = h->file->layout.find(name);
    if (i < 0) return kErrField;
    const auto& f = h->file->layout.fields[std::size_t(i)];
    // Memo fields cannot take part in expressions, though the name is known: hence kErrType and
    // not kErrField.
    if (f.type == 'M') return kErrType;
    out = detail::make_handle_field(h, f, i);
    return 0;
  }
  int calc(std::string_view name, std::unique_ptr<detail::Node>& out) override {
    if (!base_->ctx) return kErrCalc;
    auto it = base_->ctx->names.find(upper(name));
    if (it == base_->ctx->names.end() || !it->second->alive) return kErrCalc;
    // The node is given the state, not the name, so creating another calculation of this name
    // later does not redirect expressions already compiled.
    out = detail::make_call(it->second);
    return 0;
  }
  // This and recno() take no alias and refer to the base handle.
  int deleted(std::unique_ptr<detail::Node>& out) override {
    out = detail::make_deleted(base_);
    return 0;
  }
  int recno(std::unique_ptr<detail::Node>& out) override {
    out = detail::make_recno(base_);
    return 0;
  }

 private:
  std::shared_ptr<Handle> base_;
};

}  // namespace
}  // namespace detail

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::Expression(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

}  // namespace qv::xbase

namespace qv::xbase::detail {

int compile_for(const std::shared_ptr<Handle>& base, std::string_view text, std::unique_ptr<Node>& root,
                std::vector<Node*>* literals) {
  root.reset();
  // This error is only returned, not left in a context, since there may be none to hold it.
  if (!base || !base->open || !base->ctx) return kErrState;
  int injected = 0;
  int rc = 0;
  if (take_fault(*base->ctx, Fault::Parse, injected)) {
    // An injected result of 0 becomes kErrExpr, so an armed fault cannot pass for success.
    rc = injected ? injected : kErrExpr;
  } else {
    HandleBinder binder(base);
    rc = compile(text, binder, root, literals);
  }
  // Success leaves an earlier error standing; only clear_error() or a newer error changes it.
  if (rc) base->ctx->error = rc;
  return rc;
}

}  // namespace qv::xbase::detail

namespace qv::xbase {

Expression Expression::parse(Table& table, std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->text = std::string(text);
  // The literals are plain pointers to nodes of the tree in root and live only as long as it does.
  // Moving an Expression moves just the pointer to Impl, so they stay valid.
  impl->error = detail::compile_for(table.handle(), text, impl->root, &impl->literals);
  return Expression(std::move(impl));
}

// Answers 0 for an invalid expression, so the range checks in literal() and set_literal() also
// cover a missing Impl.
std::size_t Expression::literal_count() const { return valid() ? impl_->literals.size() : 0; }

std::string_view Expression::literal(std::size_t i) const {
  if (i >= literal_count()) return {};
  detail::EvalEnv env;
  return impl_->literals[i]->eval(env).str;
}

int Expression::set_literal(std::size_t i, std::string_view text) {
  if (i >= literal_count()) return kErrArgument;
  detail::set_text_literal(*impl_->literals[i], text);
  return 0;
}

bool Expression::valid() const { return impl_ && impl_->root && !impl_->error; }
// A refused parse still has an Impl with its own code; a default-made or moved-from expression has
// none and answers kErrExpr.
int Expression::error() const { return impl_ ? impl_->error : kErrExpr; }
char Expression::type() const { return valid() ? impl_->root->type : 0; }

const std::string& Expression::text() const {
  static const std::string empty;
  return impl_ ? impl_->text : empty;
}

int Expression::evaluate() {
  if (!valid()) return error();
  // Cleared on each call, so an error from an earlier row does not stick.
  impl_->env.error = 0;
  impl_->root->eval(impl_->env);
  return impl_->env.error;
}

std::string Expression::as_text() {
  // The tree is evaluated twice: here for the error code, then below for the value.
  if (evaluate()) return std::string();
  detail::EvalEnv env;
  const detail::Value& v = impl_->root->eval(env);
  if (v.type == 'N') {
    char buf[64];
    // Writes the shortest digits that read back as the same number, so 2.50 gives "2.5". No
    // terminator is written; the length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v.num);
    return std::string(buf, r.ptr);
  }
  if (v.type == 'L') return v.log ? "T" : "F";
  return v.str;
}

double Expression::as_number() {
  if (!valid()) return 0;
  detail::EvalEnv env;
  const detail::Value& v = impl_->root->eval(env);
  // An error reads as 0, like a true zero; evaluate() tells them apart.
  return env.error ? 0 : v.num;
}

bool Expression::as_logical() {
  if (!valid()) return false;
  detail::EvalEnv env;
  const detail::Value& v = impl_->root->eval(env);
  return !env.error && v.log;
}

}  // namespace qv::xbase
