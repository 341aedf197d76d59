#include "app/StartRows.h"

#include "app/VirtualUILoader.h"
#include "config/TVXConst.h"

namespace zarno::app {

StartRow TVXConstRow() {
  return {"TVXConst",
          [] {
            // The command line first, so a changed current directory is in force for the folders.
            config::ParseCommandLineParameters();
            config::InitTVXConst();
          },
          config::ReleaseTVXConst};
}

StartRow TvxstrRow() {
  return {"tvxstr", nullptr, nullptr};
}

std::vector<StartRow> StandardStartRows(StartRow dataHubTypes, VirtualUILoader& virtualUI) {
  if (dataHubTypes.module.empty()) dataHubTypes.module = "TVXDataHUB_Intf";
  return {std::move(dataHubTypes), VirtualUIRow(virtualUI), TVXConstRow(), TvxstrRow()};
}

}  // namespace zarno::app
