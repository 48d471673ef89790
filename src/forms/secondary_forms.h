/*
 * Declares two small windows whose controls are members parented to the window itself. The key
 * entry window sets its texts and length limit inline, while the about box does so in its source
 * file.
 */
#pragma once
// Controls of the small windows that later operations fill with behaviour.
#include "forms/report_form.h"
#include "ui/ui.h"

namespace forms {

// Entry of a meter's AES-128 key.
class EnterAesForm : public ui::Form {
public:
    EnterAesForm() : ui::Form("EnterAES", "Enter AES-128 key ") {
        stayOnTop = true;
        Label_aesKey.setCaption("Enter AES-128 key for meter ");
        // Two hex digits make one byte, so 32 digits give the 16 bytes of an AES-128 key. This
        // caps the length only; a shorter entry or one with non-hex characters is still possible.
        Edit_enterKey.maxLength = 32;
        Label1.setCaption("Note: Key should be 32 symbols, entered in HEX, without spaces (3A91F0...)");
        Check_allAES.setCaption("Use this Key for all ");
        // Carries on the check box's caption, so the two texts must be changed together.
        Label2.setCaption("meters in the table");
        BitBtn1.setCaption("Done");
        BitBtn2.setCaption("Cancel");
    }
    // Member initialisers run before the constructor body, so the body above can already use these
    // controls.
    ui::Label Label_aesKey{this, "Label_aesKey"};
    ui::Edit Edit_enterKey{this, "Edit_enterKey"};
    ui::Label Label1{this, "Label1"};
    ui::CheckBox Check_allAES{this, "Check_allAES"};
    ui::Label Label2{this, "Label2"};
    ui::Button BitBtn1{this, "BitBtn1"};
    ui::Button BitBtn2{this, "BitBtn2"};
};

// The about box.
class AboutForm : public ui::Form {
public:
    AboutForm();
    ui::Label Label_product{this, "Label_product"};
    ui::Label Label_version{this, "Label_version"};
    ui::Label Label_purpose{this, "Label_purpose"};
    ui::Label Label_web{this, "Label_web"};
    ui::Label Label_mail{this, "Label_mail"};
    ui::Button Butt_close{this, "Butt_close"};
};

}  // namespace forms
