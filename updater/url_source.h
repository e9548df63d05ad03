#pragma once
// The program's URL reads for the downloader.

#include <memory>

#include "updater/torvel_downloader.h"

namespace updater {

std::unique_ptr<UrlSource> makeUrlSource();

}  // namespace updater
