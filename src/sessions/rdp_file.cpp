#include "rdp_file.h"
