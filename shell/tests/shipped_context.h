#pragma once
// The context produced from the data this test binary was linked with, made once.
#include <stdexcept>

#include "context/app_context.h"

namespace vyt::test {

inline const AppContext& shipped_context() {
  static const AppContext ctx = [] {
    auto produced = produce_context();
    if (!produced) throw std::runtime_error(produced.error());
    return std::move(produced).value();
  }();
  return ctx;
}

}  // namespace vyt::test
