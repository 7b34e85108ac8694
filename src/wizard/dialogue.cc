#include "wizard/dialogue.h"

namespace keyloom::wizard {

// Placeholder until the dialogue lands.
Status runOnce(const std::string&) {
  return {};
}
int runDialogues(const std::string&) {
  return 0;
}

}  // namespace keyloom::wizard
