#include "messages/ui/ValidateurTexteLarge.h"

#include "core/SuperString.h"
#include "core/Utf7.h"

#include <QLineEdit>

#include <algorithm>

ValidateurTexteLarge::ValidateurTexteLarge(QLineEdit* edit, int taille)
    : QValidator(edit), m_edit(edit), m_taille(taille), m_precedent(edit->text())
{
    // Told after a change is kept or undone: the text the next change starts from.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& texte) { m_precedent = texte; });
    edit->setValidator(this);
}

QValidator::State ValidateurTexteLarge::validate(QString& texte, int& position) const
{
    const qsizetype stockee = EncoderUtf7(texte).size();
    if (stockee <= m_taille)
        return Acceptable;
    // setText leaves the field unmodified while it checks: a text put in whole stays as it is.
    if (!m_edit->isModified() || stockee <= EncoderUtf7(m_precedent).size())
        return Intermediate;
    // Typed or pasted: what came in ends at the cursor and begins where the text first differs,
    // at most as far back as the text grew.
    const qsizetype fin = std::clamp<qsizetype>(position, 0, texte.size());
    qsizetype debut = 0;
    const qsizetype commun = std::min(texte.size(), m_precedent.size());
    while (debut < commun && texte.at(debut) == m_precedent.at(debut))
        ++debut;
    debut = std::clamp<qsizetype>(fin - (texte.size() - m_precedent.size()), 0, std::min(debut, fin));
    if (debut > 0 && texte.at(debut - 1).isHighSurrogate())
        --debut;
    const QString avant = texte.left(debut);
    const QString entre = texte.mid(debut, fin - debut);
    const QString apres = texte.mid(fin);
    // The most of what came in that fits, in characters, never half a surrogate pair.
    const auto tenant = [&](qsizetype nombre) {
        return avant + entre.left(FinCaracteres(entre, nombre)) + apres;
    };
    qsizetype bas = 0;
    qsizetype haut = NombreCaracteres(entre);
    while (bas < haut) {
        const qsizetype milieu = (bas + haut + 1) / 2;
        if (EncoderUtf7(tenant(milieu)).size() <= m_taille)
            bas = milieu;
        else
            haut = milieu - 1;
    }
    if (bas == 0 || EncoderUtf7(tenant(bas)).size() > m_taille)
        return Invalid;
    const qsizetype garde = FinCaracteres(entre, bas);
    texte = tenant(bas);
    position = static_cast<int>(debut + garde);
    return Acceptable;
}
