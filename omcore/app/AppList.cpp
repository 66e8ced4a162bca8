#include "omcore/app/AppList.h"
