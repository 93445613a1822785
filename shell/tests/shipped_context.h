#pragma once
// The context produced once from the configuration this test binary was linked with. Its asset
// table is empty: only the tests under packed/ link the web build.
#include <stdexcept>

#include "assets/embedded_data.h"
#include "context/app_context.h"

namespace vyt::test {

inline const AppContext& shipped_context() {
  static const AppContext ctx = [] {
    auto produced = produce_context(EmbeddedData{{}, embedded_config()});
    if (!produced) throw std::runtime_error(produced.error());
    return std::move(produced).value();
  }();
  return ctx;
}

}  // namespace vyt::test
