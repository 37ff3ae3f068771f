#include "tests/e2e/family.h"

namespace e2e {

std::vector<Family> &Families() {
  static std::vector<Family> families;
  return families;
}

bool AddFamily(const Family &family) {
  Families().push_back(family);
  return true;
}

}  // namespace e2e
