// A host program: creates objects directly and by ProgID and prints a digest.
#include <quorl/quorl.h>

#include <iostream>
#include <string>

int main() {
  // The headers it was compiled with and the library it runs with agree.
  std::cout << "quorl " << quorl::Version() << "\n";
  if (std::string(quorl::Version()) != QUORL_VERSION_STRING) {
    std::cerr << "compiled against quorl " << QUORL_VERSION_STRING << "\n";
    return 1;
  }
  try {
    auto security = quorl::CreateObjectAs<quorl::Security>("QuorlLorvix.Security");
    security->Login("/local/installation");  // a local path needs no login
    std::cout << "digest of \"secret\": " << quorl::EncryptPassword("secret") << "\n";
    quorl::Collection<std::string> names;
    names.Add("Ada", "a1");
    std::cout << "key A1 finds " << names.Item("A1") << "\n";
    // A class the host never names: only the class table knows it.
    std::cout << "created " << quorl::CreateObject("QuorlLorvix.Objectives")->ClassName() << "\n";
  } catch (const quorl::Error& e) {
    std::cerr << "error " << e.Number() << ": " << e.Description() << "\n";
    return 1;
  }
  return 0;
}
