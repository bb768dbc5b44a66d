#pragma once
// The system's store of secrets: the Secret Service (through libsecret) on
// Linux, the Credential Manager's generic credentials on Windows. One secret
// per server and account of a service. Plain C++, every text UTF-8.
#include <string>

namespace platform {

struct SecretRef {
    std::string service;  // the program's id
    std::string server;   // "address:port"
    std::string account;
    std::string label;    // what a person sees in the store's viewer
};

// A store that does not answer (a keyring waiting behind an unlock prompt
// nobody sees, a service that hangs) is given up on after this long: every
// call returns NoAnswer by then.
inline constexpr int kSecretStoreTimeoutMs = 5000;

enum class SecretStatus { Found, Missing, Failed, NoAnswer };
enum class SecretCall { Done, Failed, NoAnswer };

// Stores `secret`, replacing the one of the same service, server and account.
SecretCall store_secret(const SecretRef& ref, const std::string& secret, std::string* error);

// Found with the secret in *secret; Missing when the store holds none;
// Failed with the store's reason (no store, locked and not unlocked, ...).
SecretStatus lookup_secret(const SecretRef& ref, std::string* secret, std::string* error);

// Removes it; a secret that is not there is no failure.
SecretCall clear_secret(const SecretRef& ref, std::string* error);

// The program is ending and has waited long enough: calls under way give up
// at once, and later ones give up before they start (NoAnswer). Any thread.
void give_up_on_secret_calls();

}  // namespace platform
