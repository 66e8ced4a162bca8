#pragma once
// Umbrella header for hosts: everything public in one include.

#include "omcore/platform/BuildInfo.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/URLError.h"
