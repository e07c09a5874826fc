// The libobs declarations the module uses. The OBS headers need <windows.h> first
// under mingw.
#pragma once

#include <windows.h>

#include <obs-module.h>
#include <util/platform.h>
