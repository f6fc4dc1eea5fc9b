#pragma once

// The command line's outputs are written as every front end writes its files (host/outputfile.h).
#include "host/outputfile.h"

namespace cli {
using host::OutputFile;
using host::refuseKeptOrInput;
}  // namespace cli
