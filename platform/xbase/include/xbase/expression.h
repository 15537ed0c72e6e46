// dBASE expressions, compiled once against a table and evaluated on its current row; named
// calculations are compiled expressions that other expressions call as NAME().
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::xbase {

class Table;
class Context;

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Field names bind to `table`; ALIAS->FIELD to the handle of that alias in the table's context;
  // NAME() to the context's named calculation. A refused expression is invalid, with error() set
  // (and the context's error too).
  static Expression parse(Table& table, std::string_view text);

  bool valid() const;
  int error() const;
  char type() const;  // 'C', 'N', 'D', 'L'; 0 when invalid
  const std::string& text() const;

  // The text literals, in the order written. A literal given another text makes the compiled
  // expression evaluate as if it had been written with that text, so that one compilation serves
  // many values, as a prepared statement does; text() stays as parsed.
  std::size_t literal_count() const;
  std::string_view literal(std::size_t i) const;
  int set_literal(std::size_t i, std::string_view text);  // 0, or kErrArgument past the last

  // Evaluates on the current rows; 0 or an error (a table it reads was closed).
  int evaluate();
  std::string as_text();
  double as_number();
  bool as_logical();

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  explicit Expression(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A named calculation, owned by its context (Context::create_calc, Context::delete_calc).
class Calculation {
 public:
  const std::string& name() const;
  Expression& expression();

  struct Impl;
  explicit Calculation(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::xbase
