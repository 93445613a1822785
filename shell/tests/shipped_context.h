#pragma once
// The context produced once from the configuration this test binary was linked with. Its asset
// table is empty: only the tests under packed/ link the web build.
#include <stdexcept>

#include "assets/embedded_data.h"
#include "context/app_context.h"

namespace vyt::test {

// A context of its own, made from the shipped configuration, for a test that binds the permission
// set's folders (PermissionSet::bind_variables) to those of its made-up machine.
inline AppContext fresh_context() {
  auto produced = produce_context(EmbeddedData{{}, embedded_config()});
  if (!produced) throw std::runtime_error(produced.error());
  return std::move(produced).value();
}

inline const AppContext& shipped_context() {
  static const AppContext ctx = fresh_context();
  return ctx;
}

}  // namespace vyt::test
