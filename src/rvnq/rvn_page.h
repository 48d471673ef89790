#pragma once
// The boxes of the page "   Wireless receiver RVN-Q   " that the RVN-Q operations read while they
// run (and the few they clear), as values; src/app maps them to the page's controls.
#include <string>

namespace rvnq {

// The passes of a programming run, in the order they run.
enum class Pass { Activate = 1, SaveUnit, SaveKey, Delete };

// The group "   AES-128 Encryption key   ".
struct KeyInputs {
    bool oneKeyAll = false;  // "One key all"
    bool byAddress = false;  // "Address"
    bool byId = false;       // "Use ID"
    bool hex = true;         // "HEX" (else "ASCII")
    std::string text;        // Edit_encryption
};

class RvnPage {
public:
    virtual ~RvnPage() = default;
    // "Activate selected", "Save unit", "Save AES-128 key", "Delete selected".
    virtual bool ticked(Pass pass) const = 0;
    virtual void untick(Pass pass) = 0;
    // "Aux ID" rather than "Main ID" gives the ID of pass 1.
    virtual bool auxId() const = 0;
    virtual KeyInputs keyInputs() const = 0;
    virtual void clearOneKeyAll() = 0;
    // "Exclude identical" of the acquisition.
    virtual bool excludeIdentical() const = 0;
    // Label45's caption ("Address 5", "Address unknown").
    virtual std::string addressLabel() const = 0;
};

}  // namespace rvnq
