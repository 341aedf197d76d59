// The rows of the tool's start table, in their fixed order.
#pragma once

#include <vector>

#include "app/StartTable.h"

namespace zarno::app {

class VirtualUILoader;

// TVXConst: ParseCommandLineParameters then InitTVXConst; the stop step releases its values.
StartRow TVXConstRow();
// tvxstr: no start or stop action.
StartRow TvxstrRow();

// The table in start order: the TVXDataHUB types (registered and unregistered by the steps
// of dataHubTypes), the VirtualUI SDK, TVXConst, tvxstr.
std::vector<StartRow> StandardStartRows(StartRow dataHubTypes, VirtualUILoader& virtualUI);

}  // namespace zarno::app
