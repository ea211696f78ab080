// A host program: creates objects directly and by ProgID and prints a digest.
#include <quorl/quorl.h>

#include <iostream>

int main() {
  try {
    auto security = quorl::CreateObjectAs<quorl::Security>("QuorlLorvix.Security");
    security->Login("/local/installation");  // a local path needs no login
    std::cout << "digest of \"secret\": " << quorl::EncryptPassword("secret") << "\n";
    quorl::Collection<std::string> names;
    names.Add("Ada", "a1");
    std::cout << "key A1 finds " << names.Item("A1") << "\n";
  } catch (const quorl::Error& e) {
    std::cerr << "error " << e.Number() << ": " << e.Description() << "\n";
    return 1;
  }
  return 0;
}
