#pragma once

// The dialogue builds the entry that the configuration's writer takes.
#include "config/key_entry.h"

namespace keyloom::wizard {

using config::keyEntry;

}  // namespace keyloom::wizard
