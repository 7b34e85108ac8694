#include "wizard/entry.h"

namespace keyloom::wizard {

int runMain(int, char**) {
  return 0;
}

}  // namespace keyloom::wizard
