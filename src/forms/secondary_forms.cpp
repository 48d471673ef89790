/*
 * Fills in the about window's fixed texts, keeps it on top of other windows and lets its Close
 * button hide it.
 */
#include "forms/secondary_forms.h"

namespace forms {

AboutForm::AboutForm() : ui::Form("FAbout", "Tovik -> About") {
    stayOnTop = true;
    Label_product.setCaption("Tovikset");
    Label_version.setCaption("Version 1.0.0");
    Label_purpose.setCaption("The software is intended to make setting of m-bus devices easier.");
    Label_web.setCaption("www.tovikset.example");
    Label_mail.setCaption("support@tovikset.example");
    Butt_close.setCaption("Close");
    // Hiding leaves the object alive, so it can be shown again. The captured `this` stays valid
    // because the button is a member of the form.
    Butt_close.onClick = [this] { hide(); };
}

}  // namespace forms
