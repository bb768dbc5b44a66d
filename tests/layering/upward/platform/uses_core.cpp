// The platform layer reaching up into the core: refused as well.
#include "core/background_work.h"
