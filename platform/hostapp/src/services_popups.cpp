#include "bind.h"

namespace hostapp {

void BindPopups() {}

}  // namespace hostapp
