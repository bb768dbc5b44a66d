#pragma once
// A core header that reaches up into the widgets: the layer check must refuse it.
#include "core/inventory/server_record.h"
#include "widgets/server_table.h"
