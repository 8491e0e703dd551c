// The registration of both classes as the 32-bit COM runtime sees it,
// checked before anything is created: the InprocServer32 path, the file,
// its PE machine type, the ThreadingModel, and whether the DLL loads.
#pragma once

#include "Report.h"

void CheckRegistration(Report& report);
