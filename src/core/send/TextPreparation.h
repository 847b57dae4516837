#pragma once
// The text preparation both ways of sending apply for every recipient: the placeholders of
// the template with the honorific rule around [$ToName], and the normalisation that makes
// text representable in Japanese mail character sets.

#include <QString>

namespace pv::send {

// Replaces [$ToName] (the recipient's name, or the address when there is none), [$FrmName]
// and [$FrmAddress], case-insensitively. An honorific directly after a [$ToName] is
// dropped when the name already ends with an honorific, so 山田様 does not become 山田様様;
// no other text of the template is touched.
QString PersonaliseBody(const QString& templ, const QString& toName, const QString& toAddress,
                        const QString& fromName, const QString& fromAddress);

// Maps the characters Japanese mail sets lack to their usual stand-ins (full-width tilde to
// wave dash, 𠮟 to 叱, ...) and drops unpaired surrogates.
QString NormaliseMailText(const QString& text);

} // namespace pv::send
