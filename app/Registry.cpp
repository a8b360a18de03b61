#include "app/App.h"

namespace app {

// One line per module as modules arrive: each registers its own component types.
void RegisterAllComponents() {}

}  // namespace app
