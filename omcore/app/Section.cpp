#include "omcore/app/Section.h"
