// The parts of the toolkit that views and editors use.
#pragma once

#include "cbuttonstate.h"
#include "ccolor.h"
#include "cdrawcontext.h"
#include "cfont.h"
#include "cframe.h"
#include "cgraphicspath.h"
#include "crect.h"
#include "cview.h"
#include "cviewcontainer.h"
