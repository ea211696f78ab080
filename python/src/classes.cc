// The described classes of the library, bound to Python (binder.h).
#include "binder.h"

namespace quorl::python {

void BindClasses(py::module_& m) { Binder(m).Bind(); }

}  // namespace quorl::python
