// ModuleBuilder::load, kept apart so that the resource compiler builds without the module table.
#include "kernel/module_data.h"
#include "resources/module_builder.h"

namespace qv::resources {

HMODULE ModuleBuilder::load(std::string name) const { return qv::kernel::load_data_module(to_bytes(), std::move(name)); }

}  // namespace qv::resources
