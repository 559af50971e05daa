#pragma once
// What every command constructor is handed. Everything beyond the streams is
// made on demand, so a command that needs no network, config or git pays nothing.
#include "term/iostreams.h"

namespace qv {

struct Factory {
  IOStreams* io = nullptr;
};

}  // namespace qv
