#include "gradient_manager.h"

#include "gradient_apply.h"
#include "gradient_record.h"

namespace rampfill {

void FirstTimeDefaults() {}
void OpenManager() {}

}  // namespace rampfill
