#include "modules/AccountServices.h"

namespace vantor {

namespace {
std::shared_ptr<AccountServices>& installed() {
  static std::shared_ptr<AccountServices> services = std::make_shared<AccountServices>();
  return services;
}
}  // namespace

AccountServices& accountServices() { return *installed(); }

void installAccountServices(std::shared_ptr<AccountServices> services) {
  installed() = services ? std::move(services) : std::make_shared<AccountServices>();
}

}  // namespace vantor
